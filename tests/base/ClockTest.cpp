/*
 * Moves a simulated clock by hand and counts the timeouts of the timers bound to it, then compares
 * the system clock with Qt's UTC time. Timers fire from within advanceMs, so a test can check the
 * count right after the call, with no waiting. Each case stops 1 ms short of a deadline or steps
 * past it to pin down when a countdown restarts.
 */
#include "base/UtcClock.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(SimulatedClock, FiresTimersInDeadlineOrderWhenPassed)
{
    SimulatedClock clock(EncodeDateTime(2024, 3, 5, 7));
    ClockTimer a(clock, 5000, true), b(clock, 2000, true), off(clock, 1000, false);
    std::vector<char> fired;
    QObject::connect(&a, &ClockTimer::timeout, [&] { fired.push_back('a'); });
    QObject::connect(&b, &ClockTimer::timeout, [&] { fired.push_back('b'); });
    QObject::connect(&off, &ClockTimer::timeout, [&] { fired.push_back('x'); });
    clock.advanceMs(1999);
    EXPECT_TRUE(fired.empty());
    clock.advanceMs(1);
    EXPECT_EQ(fired, (std::vector<char>{'b'}));
    clock.advanceMs(3000); // b at 4000, a at 5000
    EXPECT_EQ(fired, (std::vector<char>{'b', 'b', 'a'}));
}

TEST(SimulatedClock, ReenablingRestartsTheCountdownButEnablingTwiceDoesNot)
{
    SimulatedClock clock(0);
    ClockTimer t(clock, 5000, true);
    int count = 0;
    QObject::connect(&t, &ClockTimer::timeout, [&] { ++count; });
    clock.advanceMs(4000);
    t.setEnabled(true); // already enabled: countdown goes on
    clock.advanceMs(1000);
    EXPECT_EQ(count, 1);
    clock.advanceMs(4000);
    t.setEnabled(false);
    t.setEnabled(true); // restarted at 9000
    // The restart at 9000 moves the deadline from 10000 to 14000, so at 13999 the count is
    // unchanged.
    clock.advanceMs(4999);
    EXPECT_EQ(count, 1);
    clock.advanceMs(1);
    EXPECT_EQ(count, 2);
}

TEST(SimulatedClock, ANewIntervalRestartsTheCountdownTheSameOneDoesNot)
{
    SimulatedClock clock(0);
    ClockTimer t(clock, 5000, true);
    int count = 0;
    QObject::connect(&t, &ClockTimer::timeout, [&] { ++count; });
    clock.advanceMs(4000);
    t.setInterval(5000); // as the hot restart's InitTimers does: the pace is kept
    clock.advanceMs(1000);
    EXPECT_EQ(count, 1);
    clock.advanceMs(1000);
    t.setInterval(3000); // restarted at 6000, not kept to the old deadline of 10000
    // The clock now stands at 8999, 1 ms before the new deadline of 9000.
    clock.advanceMs(2999);
    EXPECT_EQ(count, 1);
    clock.advanceMs(1);
    EXPECT_EQ(count, 2);
}

TEST(SimulatedClock, AJumpOverManyPeriodsFiresOnce)
{
    SimulatedClock clock(0);
    ClockTimer t(clock, 1000, true);
    int count = 0;
    QObject::connect(&t, &ClockTimer::timeout, [&] { ++count; });
    clock.advanceMs(10500);
    EXPECT_EQ(count, 1);
    // Ten periods went by in one jump with a single timeout; the missed ones are not made up here
    // either.
    clock.advanceMs(1000);
    EXPECT_EQ(count, 2);
}

TEST(SystemClock, ReadsUtcWhateverTheTimeZone)
{
    // The test program runs under a time zone far from UTC (see tests/CMakeLists.txt).
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const DateTimeParts p = DecodeDateTime(SystemClock().now());
    const QDateTime read(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.millisecond),
                         Qt::UTC);
    // The two seconds allow for the time between both readings; a local time taken for UTC would
    // be off by far more.
    EXPECT_LE(std::llabs(read.msecsTo(utc)), 2000);
}

} // namespace
