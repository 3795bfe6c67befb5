#pragma once
// pelorus.log: the record of every failure the program swallows so that detection goes on.
// One line per failure (UTC time, what failed, why), at most once a minute for the same cause,
// so a failure that repeats every pass cannot fill the disk. Writing it never throws.

#include "base/UtcClock.h"

#include <QHash>
#include <QString>

class FailureLog {
public:
    explicit FailureLog(const UtcClock& clock) : clock_(clock) {}
    void setFileName(const QString& path) { fileName_ = path; }
    const QString& fileName() const { return fileName_; }

    // `cause` groups repeats of the same failure; returns whether a line was written.
    bool write(const QString& cause, const QString& what, const QString& why);

private:
    const UtcClock& clock_;
    QString fileName_;
    QHash<QString, qint64> lastWrittenMs_;
};
