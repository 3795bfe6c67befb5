/*
 * Multiplies the kernel's count of resident pages by the page size, giving 0 when either cannot be
 * had.
 */
#include "platform/ProcessMemory.h"

#include <QFile>
#include <QList>
#include <unistd.h>

qint64 ResidentBytes()
{
    // Linux: the second field of statm counts resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // With 1200 pages of 4096 bytes this gives 4915200.
    return ok && pageSize > 0 ? pages * pageSize : 0;
}
