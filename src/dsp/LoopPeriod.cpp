#include "dsp/LoopPeriod.h"

#include <limits>
#include <stdexcept>

namespace {
// The loop period's mean is refreshed once the counter would pass this slot.
constexpr int HeldCounter = 28;
// A mean period in this range says the machine no longer keeps up with the 1.024 s buffers; a
// longer one comes from a pause of the capture (a stop, a restart, the hourly upload) instead.
constexpr double SlowLoopLowMs = 1300;
constexpr double SlowLoopHighMs = 2000;
} // namespace

void LoopPeriod::Reset()
{
    durations_.fill(0);
    counter_ = 0;
    mean_ = 0;
    stopwatch_.Reset();
}

bool LoopPeriod::Measure()
{
    stopwatch_.Stop();
    const qint64 e = stopwatch_.ElapsedMilliseconds();
    if (e < std::numeric_limits<qint32>::min() || e > std::numeric_limits<qint32>::max())
        throw std::runtime_error("loop period does not fit 32 bits");
    if (counter_ < 0 || counter_ >= Slots)
        throw std::runtime_error("loop period counter out of range");
    durations_[counter_] = static_cast<qint32>(e);
    ++counter_;
    bool slow = false;
    if (counter_ > HeldCounter) {
        for (int i = 1; i < Slots; ++i)
            durations_[i - 1] = durations_[i];
        // The stopwatch is stopped, so reading it again gives the same period.
        durations_[Slots - 1] = static_cast<qint32>(stopwatch_.ElapsedMilliseconds());
        counter_ = HeldCounter;
        qint64 sum = 0;
        for (qint32 d : durations_)
            sum += d;
        mean_ = static_cast<double>(sum) / Slots;
        slow = mean_ > SlowLoopLowMs && mean_ < SlowLoopHighMs;
    }
    stopwatch_.StartNew();
    return slow;
}
