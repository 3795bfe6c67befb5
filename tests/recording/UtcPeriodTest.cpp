/*
 * Checks that the period being recorded keeps its numbers and zero-padded texts in step, and that
 * its turn marks are independent flags. Start sets everything, TakeDateOf replaces only the date,
 * and marks stay until ended singly or cleared together.
 */
#include "recording/UtcPeriod.h"

#include <gtest/gtest.h>

namespace {

TEST(UtcPeriod, NumbersAndTextsMoveTogether)
{
    UtcPeriod p;
    p.Start(EncodeDateTime(2024, 3, 5, 7, 15, 30));
    EXPECT_DOUBLE_EQ(p.StartDateTime(), EncodeDateTime(2024, 3, 5, 7, 15, 30));
    EXPECT_EQ(p.CurrentYear(), 2024);
    EXPECT_EQ(p.CurrentMonth(), 3);
    EXPECT_EQ(p.CurrentDay(), 5);
    EXPECT_EQ(p.CurrentHour(), 7);
    EXPECT_EQ(p.CurrentYearStr(), "2024");
    EXPECT_EQ(p.CurrentMonthStr(), "03");
    EXPECT_EQ(p.CurrentDayStr(), "05");
    EXPECT_EQ(p.CurrentHourStr(), "07");
    EXPECT_EQ(p.DayTitle(), "2024-03-05");

    // A month turn takes the new date over and keeps the hour being gathered.
    p.TakeDateOf(EncodeDateTime(2024, 4, 1, 0, 0, 1));
    EXPECT_EQ(p.DayTitle(), "2024-04-01");
    EXPECT_EQ(p.CurrentHour(), 7);
    EXPECT_EQ(p.CurrentHourStr(), "07");
    EXPECT_DOUBLE_EQ(p.StartDateTime(), EncodeDateTime(2024, 3, 5, 7, 15, 30)) << "the start stays";
}

TEST(UtcPeriod, TurnsAreMarkedAndEndedOneByOne)
{
    UtcPeriod p;
    p.MarkTurn(PeriodTurn::Day);
    p.MarkTurn(PeriodTurn::Hour);
    // Marking the hour leaves the day's mark standing, and a day turn does not imply a month or
    // year turn.
    EXPECT_TRUE(p.NewHour() && p.Newday());
    EXPECT_FALSE(p.NewMonth() || p.NewYear());
    p.EndTurn(PeriodTurn::Hour);
    EXPECT_FALSE(p.NewHour());
    EXPECT_TRUE(p.Newday());
    p.ClearTurns();
    EXPECT_FALSE(p.Newday());
}

} // namespace
