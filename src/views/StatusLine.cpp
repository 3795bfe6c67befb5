#include "views/StatusLine.h"

void StatusLine::Stopped(TDateTime at)
{
    if (!stopped_)
        stoppedAt_ = at;
    stopped_ = true;
}

void StatusLine::CaptureFailing(TDateTime at, const QString& why)
{
    if (!failing_)
        failingSince_ = at;
    failing_ = true;
    failingWhy_ = why;
}

QString StatusLine::text() const
{
    // A stopped run is not retried, so its failure, if any, no longer matters.
    if (stopped_)
        return QStringLiteral("Detection stopped since ") + DateTimeToText(stoppedAt_) +
               QStringLiteral(" UTC; choose Detection > Start to resume.");
    if (failing_)
        return QStringLiteral("Audio capture failing since ") + DateTimeToText(failingSince_) +
               QStringLiteral(" UTC (") + failingWhy_ + QStringLiteral("); the watchdog is retrying...");
    return line_;
}
