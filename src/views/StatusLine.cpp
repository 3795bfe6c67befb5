#include "views/StatusLine.h"

void StatusLine::Stopped(TDateTime at)
{
    paused_ = false;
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
    if (paused_) {
        // With nothing to choose, only Stop and Start get detection going again.
        if (pausedInputs_ == 0)
            return QStringLiteral("No audio input is there to choose from. Detection is paused; choose "
                                  "Detection > Stop, then Start, once an input is connected.");
        return QStringLiteral("Detection paused until an audio input is chosen from the list.");
    }
    // A stopped run is not retried, so its failure, if any, no longer matters.
    if (stopped_)
        return QStringLiteral("Detection stopped since ") + DateTimeToText(stoppedAt_) +
               QStringLiteral(" UTC; choose Detection > Start to resume.");
    if (failing_)
        return QStringLiteral("Audio capture failing since ") + DateTimeToText(failingSince_) +
               QStringLiteral(" UTC (") + failingWhy_ + QStringLiteral("); the watchdog is retrying...");
    return line_;
}
