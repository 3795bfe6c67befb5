#pragma once
// pelorus.log: the record of every failure the program swallows so that detection goes on.
// One line per failure (UTC time, what failed, why), at most once a minute for the same cause,
// so a failure that repeats every pass cannot fill the disk. Writing it never throws, and a line
// the file does not take (a full disk, a read-only folder) goes to standard error instead of
// nowhere.

#include "base/UtcClock.h"

#include <QHash>
#include <QString>

class FailureLog {
public:
    explicit FailureLog(const UtcClock& clock) : clock_(clock) {}
    void setFileName(const QString& path) { fileName_ = path; }
    const QString& fileName() const { return fileName_; }
    // The clock that stamps the lines; whoever logs through this log shares its time.
    const UtcClock& clock() const { return clock_; }

    // `cause` groups repeats of the same failure; returns whether a line was written (to the file,
    // or to standard error when the file refused it).
    bool write(const QString& cause, const QString& what, const QString& why);

private:
    const UtcClock& clock_;
    QString fileName_;
    QHash<QString, qint64> lastWrittenMs_;
};
