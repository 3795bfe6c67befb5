#include "base/FailureLog.h"

#include <QFile>
#include <cmath>
#include <cstdio>

bool FailureLog::write(const QString& cause, const QString& what, const QString& why)
{
    const TDateTime now = clock_.now();
    const qint64 nowMs = std::llround(now * MillisecondsPerDay);
    auto it = lastWrittenMs_.find(cause);
    if (it != lastWrittenMs_.end() && nowMs - it.value() < 60000 && nowMs >= it.value())
        return false;
    lastWrittenMs_.insert(cause, nowMs);
    if (fileName_.isEmpty())
        return false;
    // One failure, one line of three fields, whatever the texts hold: a line break or TAB in a
    // library's message would otherwise start a line that reads as a failure of its own.
    auto field = [](QString text) {
        for (QChar& c : text)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        return text;
    };
    const QString line = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), now) + QLatin1Char('\t') +
                         field(what) + QLatin1Char('\t') + field(why) + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    QFile f(fileName_);
    bool logged = false;
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const qint64 before = f.size();
        logged = f.write(bytes) == bytes.size();
        // A torn line is cut back off, so the next line the file does take starts on its own.
        if (!logged)
            f.resize(before);
    }
    if (!logged) {
        std::fprintf(stderr, "pelorus.log: %s", bytes.constData());
        std::fflush(stderr);
    }
    return true;
}
