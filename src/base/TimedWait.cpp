/*
 * Counts from the first call, which starts the one shared timer.
 */
#include "base/TimedWait.h"

#include <QElapsedTimer>

quint32 TickCount32()
{
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(since.elapsed());
}
