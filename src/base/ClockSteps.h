#pragma once
// The live clock is the wall clock, which a time correction can step back. Detection times stay
// as the clock gives them; a step back of more than a few seconds is logged, once for each step,
// so that times out of order in the files have their reason in pelorus.log.

#include "base/DateTime.h"
#include "base/FailureLog.h"

#include <optional>

class BackwardClockSteps {
public:
    // Smaller steps back are the ordinary jitter of a corrected clock, not worth a line.
    static constexpr double ToleranceSeconds = 5.0;

    // `now`, unchanged; logged when it lies more than ToleranceSeconds before the reading before.
    TDateTime Seen(TDateTime now, FailureLog& log);

private:
    std::optional<TDateTime> previous_;
};
