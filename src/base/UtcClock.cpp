#include "base/UtcClock.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

TDateTime SystemClock::now() const
{
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

SimulatedClock::SimulatedClock(TDateTime start) : nowMs_(std::llround(start * MillisecondsPerDay)) {}

TDateTime SimulatedClock::now() const
{
    return static_cast<double>(nowMs_) / MillisecondsPerDay;
}

void SimulatedClock::set(TDateTime t)
{
    setMs(std::llround(t * MillisecondsPerDay));
}

void SimulatedClock::setMs(qint64 ms)
{
    nowMs_ = ms;
    if (firing_)
        return; // a handler that moves the clock gets its timers on the outer sweep
    firing_ = true;
    for (;;) {
        ClockTimer* due = nullptr;
        for (ClockTimer* t : timers_)
            if (t->enabled_ && t->deadlineMs_ <= nowMs_ && (!due || t->deadlineMs_ < due->deadlineMs_))
                due = t;
        if (!due)
            break;
        // Keep the cadence of periodic timers; a jump over several periods fires once.
        due->deadlineMs_ += std::max(1, due->interval_);
        if (due->deadlineMs_ <= nowMs_)
            due->deadlineMs_ = nowMs_ + std::max(1, due->interval_);
        QPointer<ClockTimer> guard(due);
        Q_EMIT due->timeout();
    }
    firing_ = false;
}

void SimulatedClock::attach(ClockTimer* t)
{
    timers_.push_back(t);
}

void SimulatedClock::detach(ClockTimer* t)
{
    timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

ClockTimer::ClockTimer(UtcClock& clock, int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), clock_(clock), interval_(intervalMs)
{
    clock_.attach(this);
    connect(&qtimer_, &QTimer::timeout, this, &ClockTimer::timeout);
    setEnabled(enabled);
}

ClockTimer::~ClockTimer()
{
    clock_.detach(this);
}

void ClockTimer::setInterval(int ms)
{
    // Setting the interval it already has is no change: the start-up steps that the hot restart
    // runs again set Timer1 anew, and its ten-minute picture must keep its pace.
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_)
        restart();
}

void ClockTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        restart();
    else
        qtimer_.stop();
}

void ClockTimer::restart()
{
    if (clock_.drivesTimers()) {
        const auto& sim = static_cast<const SimulatedClock&>(clock_);
        deadlineMs_ = sim.nowMs() + std::max(1, interval_);
    } else {
        qtimer_.start(std::max(1, interval_));
    }
}
