#pragma once
// The loop period: the time from the end of one analysed pass to the end of the next, kept for
// the latest 30 passes with their mean.
//
// The rule callers rely on: Measure is called once at the end of every analysed pass; it says
// when the mean shows a machine that no longer keeps up, and the caller decides what to do.

#include "base/Stopwatch.h"

#include <QtGlobal>
#include <array>

class LoopPeriod {
public:
    static constexpr int Slots = 30;

    // Empties the slots, the counter and the mean, and forgets when the last pass ended: the
    // next pass measures a period of 0, so a pause of the capture (a stop, a stalled device)
    // never counts as a loop period.
    void Reset();
    // The counter alone, as a new capture starts counting afresh.
    void ResetCounter() { counter_ = 0; }
    // Records the period of this pass and restarts the stopwatch. True when the mean of the
    // latest slots, refreshed in this pass, says the machine is too slow for the buffers.
    bool Measure();
    // The tick source of the stopwatch, for driving the rules without real time.
    void UseStopwatch(TStopwatch stopwatch) { stopwatch_ = std::move(stopwatch); }

    const std::array<qint32, Slots>& MainLoopDurationArray() const { return durations_; }
    qint32 MainLoopCounter() const { return counter_; }
    double MainLoopMeanDuration() const { return mean_; }

private:
    std::array<qint32, Slots> durations_{};
    qint32 counter_ = 0;
    double mean_ = 0;
    TStopwatch stopwatch_; // loop period: end of one detection to the next
};
