/*
 * Pins the tab-separated text of the station's data files to the character: headers, hourly,
 * detection and debug lines, and file names. The writers are compared with literal strings, so
 * padding, rounding and column order are all part of the contract. The parser is first given
 * hand-written good and broken lines, then a line from the detection writer, which ties the two
 * together. The tests work on strings alone and share no state.
 */
#include "recording/DataFileFormats.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(DataFileFormats, HeaderLines)
{
    EXPECT_EQ(DetectionHeaderLine(),
              "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]");
    EXPECT_EQ(HourlyHeaderLine(), "Date\tHour\tMeteors");
    const QStringList debug = DebugHeaderLine().split('\t');
    // One time field, three fields for each of ten peaks and two alert flags: 1 + 3 * 10 + 2 = 33.
    // The tenth peak therefore starts at field 1 + 3 * 9 = 28.
    ASSERT_EQ(debug.size(), 33);
    EXPECT_EQ(debug.mid(0, 4), (QStringList{"UTC", "FMax1", "SNMax1", "PW1"}));
    EXPECT_EQ(debug.mid(28), (QStringList{"FMax10", "SNMax10", "PW10", "Prealert2", "Alert2"}));
}

struct HourlyCase {
    qint32 count;
    const char* field;
};

TEST(DataFileFormats, HourlyLineRightAlignsTheCountInThree)
{
    // Three is a minimum width, not a limit: 1234 widens the field rather than losing a digit.
    const HourlyCase cases[] = {{0, "  0"}, {7, "  7"}, {42, " 42"}, {999, "999"}, {1234, "1234"}};
    for (const auto& c : cases)
        EXPECT_EQ(HourlyLine("2024", "03", "05", "07", c.count), QString("2024-03-05\t07\t") + c.field)
            << c.count;
}

TEST(DataFileFormats, DetectionLine)
{
    // Three passes of 4096 samples at 4000 Hz last 3.072 s.
    const double three = DetectionDurationSeconds(3, 32768, 4000);
    // A pass is an eighth of the 32768 handed over: 3 * 4096 / 4000 = 3.072, which the line below
    // rounds to 3.07.
    EXPECT_DOUBLE_EQ(three, 3.072);
    EXPECT_EQ(DetectionLine(EncodeDateTime(2024, 3, 5, 13, 4, 59), three, 812.34, 25.43, 21.0),
              "2024-03-05 13:04:59\t  3.07\t812.3\t 25.4\t21.0");
    // At exactly midnight the time is left out; long numbers are written in full, never cut.
    EXPECT_EQ(DetectionLine(EncodeDateTime(2024, 3, 5), 1234.5678, 12345.67, -3.25, 123.45),
              "2024-03-05\t1234.57\t12345.7\t -3.2\t123.5");
}

TEST(DataFileFormats, DebugLineHasThirtyThreeFields)
{
    std::array<double, 40> peaks{};
    for (int r = 0; r < 10; ++r) {
        peaks[4 * r + 0] = 600 + r;   // frequency
        peaks[4 * r + 1] = 10.25 + r; // level
        peaks[4 * r + 2] = 1.5;       // width
        peaks[4 * r + 3] = 2458 + r;  // band index: not written
    }
    const QString line = DebugLine(EncodeDateTime(2024, 3, 5, 7, 15, 1), peaks, true, false);
    const QStringList fields = line.split('\t');
    ASSERT_EQ(fields.size(), 33);
    EXPECT_EQ(fields[0], "2024-03-05 07:15:01");
    // 10.25 lies exactly between two tenths and is written as 10.2; 19.25 in the tenth peak
    // likewise gives 19.2.
    EXPECT_EQ(fields.mid(1, 3), (QStringList{"600.0", " 10.2", "  1.5"}));
    EXPECT_EQ(fields.mid(28, 3), (QStringList{"609.0", " 19.2", "  1.5"}));
    EXPECT_EQ(fields[31], "TRUE");
    EXPECT_EQ(fields[32], "FALSE");
    EXPECT_FALSE(line.contains("2458"));
}

TEST(DataFileFormats, ParsesDetectionLines)
{
    // Four fields are enough: the line without a peak width parses, the one ending after the
    // frequency does not. A carriage return left at the end does no harm, and a date alone is a
    // valid start.
    struct Case {
        const char* line;
        bool ok;
        double freq;
    } cases[] = {
        {"2024-03-05 09:12:30\t  3.07\t700.5\t 12.3\t21.0", true, 700.5},
        {"2024-03-05\t  3.07\t650.0\t  9.8\t15.5\r", true, 650.0},
        {"2024-03-05 09:12:30\t  3.07\t700.5\t 12.3", true, 700.5},
        {"2024-03-05 09:12:30\t  3.07\t700.5", false, 0},
        {"2024-03-05 09:12:30\t  3.07\tabc\t 12.3\t21.0", false, 0},
        {"05/03/2024 09:12\t  3.07\t700.5\t 12.3\t21.0", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto d = ParseDetectionLine(c.line);
        EXPECT_EQ(d.has_value(), c.ok) << c.line;
        if (d) {
            EXPECT_DOUBLE_EQ(d->frequency, c.freq);
        }
    }
}

TEST(DataFileFormats, DetectionLinesReadBackAsWritten)
{
    // A start on a whole second survives the text exactly; the other values come back only as
    // precisely as their columns hold them.
    const TDateTime start = EncodeDateTime(2024, 3, 5, 23, 59, 58);
    const auto d = ParseDetectionLine(DetectionLine(start, 4.1, 812.34, 25.43, 21));
    ASSERT_TRUE(d.has_value());
    EXPECT_DOUBLE_EQ(d->start, start);
    EXPECT_DOUBLE_EQ(d->frequency, 812.3) << "as the line holds it, to a tenth";
    EXPECT_DOUBLE_EQ(d->durationSeconds, 4.1);
    EXPECT_DOUBLE_EQ(d->signalToNoise, 25.4);
    EXPECT_DOUBLE_EQ(d->peakWidth, 21.0);
}

TEST(DataFileFormats, FileNamesOfThePeriod)
{
    const DetectionFileNames n = DetectionFileNamesIn("station/data/", "2024", "03", "05");
    EXPECT_EQ(n.yearly, "station/data/2024.dat");
    EXPECT_EQ(n.monthly, "station/data/202403.dat");
    EXPECT_EQ(n.daily, "station/data/20240305.dat");
    EXPECT_EQ(HourlyFileNameIn("station/data/"), "station/data/Hourly.dat");
}

} // namespace
