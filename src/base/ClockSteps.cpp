/*
 * Compares each reading with the one before, which it then replaces, so a step is logged once
 * though later readings still lie behind the old time.
 */
#include "base/ClockSteps.h"

TDateTime BackwardClockSteps::Seen(TDateTime now, FailureLog& log)
{
    // Days become seconds; the first reading has no predecessor and counts as 0.
    const double back = previous_ ? (*previous_ - now) * MillisecondsPerDay / 1000.0 : 0.0;
    if (back > ToleranceSeconds)
        log.write(
            QStringLiteral("clock stepped back"), QStringLiteral("reading the clock"),
            QStringLiteral("the clock stepped back %1 s, from %2 to %3 UTC; times are kept as it gives them")
                .arg(back, 0, 'f', 1)
                .arg(DateTimeToText(*previous_), DateTimeToText(now)));
    previous_ = now;
    return now;
}
