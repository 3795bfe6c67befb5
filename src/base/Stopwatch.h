#pragma once
// The stopwatch of the loop period: elapsed whole milliseconds on a monotonic clock, and a
// running flag. One that was never started reads 0. Its tick source can be replaced, so the
// loop-period rules can be driven without waiting for real time.

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <utility>

class TStopwatch {
public:
    using Ticks = std::function<qint64()>; // a monotonic time in ms

    TStopwatch() : ticks_(monotonicMs) {}
    explicit TStopwatch(Ticks ticks) : ticks_(std::move(ticks)) {}

    // Zero and running.
    void StartNew()
    {
        startMs_ = ticks_();
        stoppedElapsedMs_ = 0;
        running_ = true;
    }
    void Stop()
    {
        if (running_)
            stoppedElapsedMs_ = ticks_() - startMs_;
        running_ = false;
    }
    // Back to never started: reads 0 until the next StartNew.
    void Reset()
    {
        stoppedElapsedMs_ = 0;
        running_ = false;
    }
    bool IsRunning() const { return running_; }
    qint64 ElapsedMilliseconds() const { return running_ ? ticks_() - startMs_ : stoppedElapsedMs_; }

private:
    static qint64 monotonicMs()
    {
        using namespace std::chrono;
        return steady_clock::now().time_since_epoch() / milliseconds(1);
    }
    Ticks ticks_;
    qint64 startMs_ = 0;
    qint64 stoppedElapsedMs_ = 0;
    bool running_ = false;
};
