/*
 * Checks how the hourly file's text becomes numbers, with in-memory lines and no file or clock.
 * LeadingInteger is tried alone first, since its leniency explains why a field without digits
 * counts as 0. ReportMatrix is then given whole files, header line included, and must file one
 * month's counts by day and hour and list the lines it leaves out. ParseColorgramLine is tried on
 * single lines, where a bad date or a missing TAB refuses the line instead of giving 0.
 */
#include "bulletin/HourlyCounts.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Leading blanks are skipped and a sign counts only directly before a digit, so "- 5" gives 0.
// Reading stops at the first other character: "12x" gives 12, "x12" gives 0. Values beyond the
// qint32 range stop at its nearest end instead of wrapping round.
TEST(LeadingInteger, ReadsTheDigitsAtTheStart)
{
    struct Case {
        const char* text;
        qint32 value;
    };
    for (const Case& c : std::vector<Case>{{"7", 7},
                                           {"  7", 7},
                                           {"07", 7},
                                           {"12x", 12},
                                           {"x12", 0},
                                           {"", 0},
                                           {"   ", 0},
                                           {"-5", -5},
                                           {"+5", 5},
                                           {"- 5", 0},
                                           {"99999999999", std::numeric_limits<qint32>::max()},
                                           {"-99999999999", std::numeric_limits<qint32>::min()}})
        EXPECT_EQ(LeadingInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

QStringList hourly(const QStringList& records)
{
    return QStringList{QStringLiteral("Date\tHour\tCount")} + records;
}

TEST(ReportMatrix, FilesTheReportedMonthOnly)
{
    std::vector<SkippedHourlyLine> skipped;
    // The two lines for January 1st, hour 0, must stay in this order: 3 is filed first, then 4
    // replaces it and is not added to it.
    const CountMatrix m = ReportMatrix(hourly({
                                           QStringLiteral("2023-12-31\t23\t 50"), // the month before
                                           QStringLiteral("2024-01-01\t00\t  3"),
                                           QStringLiteral("2024-01-01\t01\t  0"), // 0 is a record
                                           QStringLiteral("2024-01-01\t00\t  4"), // a later line wins
                                           QStringLiteral("2024-01-31\t23\t999"),
                                           QStringLiteral("2025-01-02\t05\t 60"), // the same month a year on
                                           QStringLiteral("2024-02-01\t00\t 70"), // the month after
                                       }),
                                       QStringLiteral("2024"), QStringLiteral("01"), &skipped);
    // Comparing whole matrices also catches a count of another month or year landing in any cell.
    CountMatrix expected;
    expected.at(1, 0) = 4;
    expected.at(1, 1) = 0;
    expected.at(31, 23) = 999;
    EXPECT_EQ(m, expected);
    // Lines of other months and the replaced line are not reported as skipped.
    EXPECT_TRUE(skipped.empty());
}

TEST(ReportMatrix, MalformedFieldsReadAsZeroAndOutOfRangeLinesAreLeftOut)
{
    std::vector<SkippedHourlyLine> skipped;
    const CountMatrix m = ReportMatrix(hourly({
                                           QStringLiteral("2024-01-02\tHH\t  5"),  // hour reads as 0
                                           QStringLiteral("2024-01-02\t03\tmany"), // count reads as 0
                                           QStringLiteral("2024-01-03\t04"),       // no count field: 0
                                           QStringLiteral("2024-01-32\t01\t  9"),  // day outside 1-31
                                           QStringLiteral("2024-01-00\t01\t  9"),
                                           QStringLiteral("2024-01-05\t24\t  9"), // hour outside 0-23
                                           QStringLiteral("2024-01-05\t-1\t  9"),
                                           QStringLiteral("2024-01-06\t05\t  6"), // read after them all
                                       }),
                                       QStringLiteral("2024"), QStringLiteral("01"), &skipped);
    // The hour "HH" became 0, so the count 5 stands at hour 0 of day 2.
    EXPECT_EQ(m.at(2, 0), 5);
    EXPECT_EQ(m.at(2, 3), 0);
    EXPECT_EQ(m.at(3, 4), 0);
    EXPECT_EQ(m.at(6, 5), 6);
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_EQ(skipped[0].lineNumber, 5);
    EXPECT_EQ(skipped[0].text, QStringLiteral("2024-01-32\t01\t  9"));
    EXPECT_EQ(skipped[3].lineNumber, 8);
    for (const SkippedHourlyLine& s : skipped)
        EXPECT_FALSE(s.why.isEmpty());
}

TEST(ReportMatrix, AHeaderOnlyOrEmptyFileGivesNoRecord)
{
    // The list of skipped lines may be omitted, and a file without even a header is accepted.
    EXPECT_EQ(ReportMatrix(hourly({}), QStringLiteral("2024"), QStringLiteral("01")), CountMatrix());
    EXPECT_EQ(ReportMatrix({}, QStringLiteral("2024"), QStringLiteral("01")), CountMatrix());
}

// The result and dateRead are separate answers: a line cut off after the hour is refused, yet its
// date has been read and can be used. A negative count is accepted here, so a caller that cannot
// use one must check for it.
TEST(ParseColorgramLine, ReadsByPosition)
{
    struct Case {
        const char* line;
        bool ok, dateRead;
        int year, month, day, hour, count;
    };
    for (const Case& c : std::vector<Case>{
             {"2024-01-05\t07\t  7", true, true, 2024, 1, 5, 7, 7},
             {"2024-01-05\t07\t1 2\r", true, true, 2024, 1, 5, 7, 12}, // blanks and CR in the count ignored
             {"2024-01-05\tHH\tx", true, true, 2024, 1, 5, 0, 0},      // no leading digits read as 0
             {"2024-01-05\t07\t -3", true, true, 2024, 1, 5, 7, -3},
             {"2024-01-05\t07", false, true, 2024, 1, 5, 0, 0}, // the hour is not followed by a TAB
             {"2024-01-32\t07\t  7", false, false, 0, 0, 0, 0, 0},
             {"2023-02-29\t07\t  7", false, false, 0, 0, 0, 0, 0},
             {"2024-1-5\t07\t  7", false, false, 0, 0, 0, 0, 0},
             {"", false, false, 0, 0, 0, 0, 0},
         }) {
        // A new record for each case keeps values of the previous line from passing a check.
        ColorgramRecord r;
        bool dateRead = false;
        EXPECT_EQ(ParseColorgramLine(QString::fromLatin1(c.line), r, &dateRead), c.ok) << c.line;
        EXPECT_EQ(dateRead, c.dateRead) << c.line;
        // The zeros listed for a refused date are never compared; likewise hour and count are
        // checked only for an accepted line.
        if (c.dateRead) {
            EXPECT_EQ(r.year, c.year) << c.line;
            EXPECT_EQ(r.month, c.month) << c.line;
            EXPECT_EQ(r.day, c.day) << c.line;
        }
        if (c.ok) {
            EXPECT_EQ(r.hour, c.hour) << c.line;
            EXPECT_EQ(r.count, c.count) << c.line;
        }
    }
}

} // namespace
