/*
 * Checks the conversions between calendar dates, day numbers and text, and the helpers that round,
 * format and parse numbers. A point in time is a double counting days from 1899-12-30, with the
 * time of day as its fraction. The first test ties that scale to known values; many later ones
 * build their input with EncodeDateTime and so rest on it.
 */
#include "base/DateTime.h"
#include "base/Numbers.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
    // Time fields left out of a case mean midnight.
    DateTimeParts parts;
    double value;
};

TEST(DateTime, EncodesAndDecodesKnownDays)
{
    // Before the zero day the fraction still runs forward: 06:00 on 1899-12-29 is -1 + 0.25 =
    // -0.75, not -1.25. Decoding must therefore round the day down, not toward zero.
    const EncodeCase cases[] = {
        {{1899, 12, 30}, 0.0},
        {{1899, 12, 31}, 1.0},
        {{1899, 12, 29}, -1.0},
        {{1800, 1, 1}, -36522.0},
        {{1900, 1, 1}, 2.0},
        {{1900, 3, 1}, 61.0}, // 1900 is not a leap year in the Gregorian calendar
        {{2000, 2, 29}, 36585.0},
        {{2000, 3, 1}, 36586.0},
        {{2024, 2, 29}, 45351.0},
        {{2024, 3, 5, 12, 0, 0, 0}, 45356.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeToText(c.value).toStdString());
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value);
        EXPECT_EQ(DecodeDateTime(c.value), c.parts);
    }
}

TEST(DateTime, RoundTripsToTheMillisecond)
{
    const DateTimeParts parts[] = {
        {2024, 3, 5, 23, 59, 59, 999}, {2024, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 0, 0, 0, 1},
        {1900, 2, 28, 13, 14, 15, 16}, {1601, 1, 1, 0, 0, 0, 0},        {2099, 7, 4, 7, 8, 9, 500},
    };
    for (const auto& p : parts) {
        // A millisecond is about 1.16e-8 of a day and seldom exact in binary, so decoding has to
        // round to the nearest one; cutting off could give 998 for 999.
        const double v = EncodeDateTime(p);
        EXPECT_EQ(DecodeDateTime(v), p) << v;
    }
    // The last millisecond of a day stays in that day.
    const double last = EncodeDateTime(2024, 3, 5, 23, 59, 59, 999);
    EXPECT_LT(last, EncodeDateTime(2024, 3, 6));
    EXPECT_EQ(DecodeDateTime(last).day, 5);
}

TEST(DateTime, LeapYearsAndMonthLengths)
{
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
}

TEST(DateTime, TextLeavesTheTimeOutAtMidnightOnly)
{
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 13, 4, 59)), "2024-03-05 13:04:59");
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5)), "2024-03-05");
    // One millisecond past midnight is enough to show the time, though the text itself drops the
    // milliseconds.
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 0, 0, 0, 1)), "2024-03-05 00:00:00");
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 0, 0, 1)), "2024-03-05 00:00:01");
}

TEST(DateTime, ParsesBothTextForms)
{
    double v = -1;
    ASSERT_TRUE(TextToDateTime("2024-03-05 13:04:59", v));
    EXPECT_DOUBLE_EQ(v, EncodeDateTime(2024, 3, 5, 13, 4, 59));
    ASSERT_TRUE(TextToDateTime("2024-03-05", v));
    EXPECT_DOUBLE_EQ(v, EncodeDateTime(2024, 3, 5));
    for (const char* bad : {"", "2024-03-05 13:04", "2024-13-05", "2023-02-29", "2024-03-05T13:04:59",
                            "2024-03-05 24:00:00", "abcd-ef-gh", "2024-03-05 13:04:5x"}) {
        // A failed parse must leave the output alone, so a caller can preset a default and keep
        // it.
        double untouched = 7;
        EXPECT_FALSE(TextToDateTime(bad, untouched)) << bad;
        EXPECT_EQ(untouched, 7) << bad;
    }
}

TEST(DateTime, FormatsPatterns)
{
    const double t = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    // The letters mm mean the month here but minutes after hh, while nn means minutes in the
    // patterns below. Three y's still give the full year.
    EXPECT_EQ(FormatDateTime("yyy-mm-dd hh:mm:ss", t), "2024-03-05 07:08:09");
    EXPECT_EQ(FormatDateTime("hh:mm", t), "07:08");
    EXPECT_EQ(FormatDateTime("yyyymmddhhnn", t), "202403050708");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", t), "07:08:09.045");
}

TEST(Numbers, RndRoundsHalvesToEven)
{
    const std::pair<double, long long> cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},
                                                  {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
    for (auto [x, r] : cases)
        EXPECT_EQ(rnd(x), r) << x;
}

TEST(Numbers, FixedTextRoundsAlignsAndNeverCuts)
{
    // The width is a minimum: 1234.5 in width 4 keeps its six characters. Exact halves go to the
    // even digit, so -3.25 gives -3.2 and 0.125 gives 0.12. A value that rounds to zero loses its
    // minus sign.
    struct Case {
        double v;
        int w, d;
        const char* text;
    } cases[] = {
        {3.072, 6, 2, "  3.07"}, {812.34, 5, 1, "812.3"},  {21.0, 4, 1, "21.0"},     {5.2, 5, 1, "  5.2"},
        {-87.46, 5, 1, "-87.5"}, {1234.5, 4, 1, "1234.5"}, {-3.25, 7, 1, "   -3.2"}, {0.125, 5, 2, " 0.12"},
        {-0.04, 4, 1, " 0.0"},   {7, 3, 0, "  7"},         {1234, 3, 0, "1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedText(c.v, c.w, c.d), c.text) << c.v;
    EXPECT_EQ(IntText(7, 3), "  7");
    EXPECT_EQ(IntText(1234, 3), "1234");
}

TEST(Numbers, SwitchesAndTwoDigits)
{
    // The match is exact, case included; any other spelling tested counts as off.
    EXPECT_TRUE(IsOn("True"));
    EXPECT_FALSE(IsOn("true"));
    EXPECT_FALSE(IsOn("TRUE"));
    EXPECT_FALSE(IsOn(""));
    EXPECT_EQ(TwoDigits(3), "03");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(12), "12");
    double v = 0;
    // Surrounding blanks are accepted. A comma is refused both as decimal sign and as grouping,
    // and so are nan and -inf, so no such value gets into later arithmetic.
    EXPECT_TRUE(TextToDouble(" 700.5 ", v));
    EXPECT_DOUBLE_EQ(v, 700.5);
    EXPECT_FALSE(TextToDouble("700,5", v));
    EXPECT_FALSE(TextToDouble("", v));
    EXPECT_FALSE(TextToDouble("1,000", v));
    EXPECT_FALSE(TextToDouble("nan", v));
    EXPECT_FALSE(TextToDouble("-inf", v));
    EXPECT_TRUE(TextToDouble("-1.5e2", v));
    EXPECT_DOUBLE_EQ(v, -150);
}

TEST(DateTime, FileStampsOfPictureNames)
{
    EXPECT_EQ(FileStampOf("2024-03-05 13:04:59"), "20240305_130459");
    // DateTimeToText leaves the time out at midnight, so the stamp ends at the underscore.
    EXPECT_EQ(FileStampOf(DateTimeToText(EncodeDateTime(2024, 3, 5))), "20240305_") << "midnight has no time";
}

} // namespace
