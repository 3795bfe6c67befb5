#pragma once
// The UTC clock the program reads, and the timers of its windows, which are armed on that clock.
//
// In production the clock is the system clock and a timer is a QTimer. Tests and replays use a
// simulated clock: time moves only when its owner sets it, and every timer armed on it fires when
// the clock passes its deadline, in deadline order. So a 60 s timer fires after 60 s of recording
// at any replay speed, and a test can cross an hour without waiting for one.

#include "base/DateTime.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

class ClockTimer;

class UtcClock {
public:
    virtual ~UtcClock() = default;
    // Current UTC date and time, to the millisecond.
    virtual TDateTime now() const = 0;
    // True when the clock fires its timers itself (simulated time).
    virtual bool drivesTimers() const { return false; }

private:
    friend class ClockTimer;
    virtual void attach(ClockTimer*) {}
    virtual void detach(ClockTimer*) {}
};

class SystemClock final : public UtcClock {
public:
    TDateTime now() const override;
};

// Time that moves only when told. Setting it fires every enabled timer whose deadline it reaches.
class SimulatedClock final : public UtcClock {
public:
    explicit SimulatedClock(TDateTime start = 0.0);
    TDateTime now() const override;
    bool drivesTimers() const override { return true; }

    qint64 nowMs() const { return nowMs_; }
    void set(TDateTime t);
    void setMs(qint64 msSinceOrigin);
    void advanceMs(qint64 ms) { setMs(nowMs_ + ms); }

private:
    void attach(ClockTimer* t) override;
    void detach(ClockTimer* t) override;
    std::vector<ClockTimer*> timers_;
    qint64 nowMs_ = 0;
    bool firing_ = false;
};

// A window timer with the toolkit's rules: enabling a disabled timer starts its countdown,
// enabling an enabled one changes nothing, and a change of interval restarts the countdown (setting
// the interval it already has is no change).
class ClockTimer : public QObject {
    Q_OBJECT
public:
    ClockTimer(UtcClock& clock, int intervalMs, bool enabled, QObject* parent = nullptr);
    ~ClockTimer() override;

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Deadline on a simulated clock, in ms since the origin.
    qint64 deadlineMs() const { return deadlineMs_; }

Q_SIGNALS:
    void timeout();

private:
    friend class SimulatedClock;
    void restart();
    UtcClock& clock_;
    QTimer qtimer_;
    int interval_;
    bool enabled_ = false;
    qint64 deadlineMs_ = 0;
};
