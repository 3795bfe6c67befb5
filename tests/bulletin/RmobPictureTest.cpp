/*
 * Checks the month's picture by reading single pixels back at places worked out from its fixed 700
 * x 220 layout. The tests fill a CountMatrix, draw it with DrawRMOBPicture for 5 June 2024 and
 * look at the month's cells, the colour scale and today's bars. Many expected colours are
 * themselves computed with Colorg, so the test that ties Colorg to literal values carries the
 * others. The last test saves a picture, walks the JPEG's segments to prove its quality and loads
 * it again to compare colours.
 */
#include "bulletin/RmobPicture.h"

#include "TestSupport.h"
#include "platform/ImageFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The rows stand on both sides of the changes at 7/8 and 15/16 of 23. Up to 7 blue is full and
// green rises, from 8 green is full while red replaces blue, and from 16 red is full and green
// falls to 0. Only -1 is black; a count above the maximum takes the top colour.
TEST(Colorg, RunsFromBlueThroughGreenToRed)
{
    struct Case {
        qint32 lec, lecmax;
        int r, g, b;
    };
    for (const Case& c : std::vector<Case>{{0, 23, 0, 67, 255},
                                           {7, 23, 0, 227, 255},
                                           {8, 23, 71, 255, 241},
                                           {15, 23, 241, 255, 71},
                                           {16, 23, 255, 227, 0},
                                           {22, 23, 255, 80, 0},
                                           {23, 23, 255, 0, 0},
                                           {24, 23, 255, 0, 0}, // above the maximum
                                           {-1, 23, 0, 0, 0},   // no record
                                           {-2, 23, 255, 0, 0}, // any other negative value
                                           {0, 1, 0, 67, 255},
                                           {1, 1, 255, 0, 0}})
        EXPECT_EQ(Colorg(c.lec, c.lecmax), QColor(c.r, c.g, c.b)) << c.lec << " of " << c.lecmax;
}

TEST(RmobPicture, ScaleLabels)
{
    struct Case {
        qint32 M;
        const char *top, *middle;
    };
    // The middle label is half the maximum, with a half rounded to the even number: 2.5 gives 2,
    // but 3.5 gives 4. Ordinary rounding up would fail for 1 and 5.
    for (const Case& c : std::vector<Case>{{1, "1", "0"}, {5, "5", "2"}, {7, "7", "4"}, {10, "10", "5"}}) {
        const std::array<QString, 3> labels = ScaleLabels(c.M);
        EXPECT_EQ(labels[0], QLatin1String(c.top)) << c.M;
        EXPECT_EQ(labels[1], QLatin1String(c.middle)) << c.M;
        EXPECT_EQ(labels[2], QStringLiteral("0"));
    }
    // A month whose only count is 0 has the maximum 1 and not 0, so its scale is labelled as in
    // the first row above.
    CountMatrix quiet;
    quiet.at(3, 4) = 0;
    EXPECT_EQ(MonthMaximum(quiet), 1);
    quiet.at(30, 23) = 9;
    EXPECT_EQ(MonthMaximum(quiet), 9);
}

// June has 30 days, which leaves the last column of the month table to be checked as empty. Day 5
// is the one whose hours are drawn as bars.
const BulletinPeriod june5{QStringLiteral("2024"), QStringLiteral("06"), QStringLiteral("05"), 5};

// Days run to the right from 1 and hours downwards from 0, in steps of 8 pixels from (415, 15).
// The 3 added leads to the middle of a 7 x 7 square: day 5, hour 7 is read at (450, 74).
QRgb cell(const Bitmap& b, int day, int hour)
{
    return b.pixel(415 + 8 * (day - 1) + 3, 15 + 8 * hour + 3);
}

// right() and bottom() of a QRect are its last column and row, so the loops include them:
// QRect(130, 119, 50, 1) covers x = 130 to 179 in one row.
bool anyPixel(const Bitmap& b, QRect r, QRgb c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (b.pixel(x, y) == c)
                return true;
    return false;
}

TEST(RmobPicture, CellsAndScaleAreColouredByCount)
{
    CountMatrix m;
    // A recorded 0 must get the lowest blue and not the black of an hour without a record.
    m.at(1, 0) = 0;
    m.at(5, 7) = 40; // the busiest hour of the month
    m.at(5, 8) = 20;
    m.at(30, 23) = 3;
    const Bitmap b = DrawRMOBPicture(m, june5, ObserverDetails{});
    EXPECT_EQ(b.width(), 700);
    EXPECT_EQ(b.height(), 220);
    EXPECT_EQ(cell(b, 1, 0), Colorg(0, 40).rgb());
    EXPECT_EQ(cell(b, 1, 0), qRgb(0, 67, 255));
    EXPECT_EQ(cell(b, 5, 7), qRgb(255, 0, 0));
    EXPECT_EQ(cell(b, 5, 8), Colorg(20, 40).rgb());
    EXPECT_EQ(cell(b, 30, 23), Colorg(3, 40).rgb());
    for (int hour = 0; hour < 24; ++hour)
        EXPECT_EQ(cell(b, 31, hour), qRgb(0, 0, 0)) << hour; // June has no 31st
    // 7 x 7 squares with black gaps between them.
    EXPECT_EQ(b.pixel(415 + 8 * 4 + 6, 15 + 8 * 7 + 6), qRgb(255, 0, 0));
    EXPECT_EQ(b.pixel(415 + 8 * 4 + 7, 15 + 8 * 7 + 3), qRgb(0, 0, 0));
    EXPECT_EQ(b.pixel(415 + 8 * 4 + 3, 15 + 8 * 7 + 7), qRgb(0, 0, 0));
    // The scale has 24 fixed steps, from y = 202 at the bottom up to 202 - 184 = 18. They are
    // coloured out of 23 whatever the month's maximum, which is 40 here.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(b.pixel(669, 202 - 8 * i), Colorg(i, 23).rgb()) << i;
    EXPECT_EQ(b.pixel(665, 100), qRgb(0, 0, 0));
    EXPECT_EQ(b.pixel(0, 219), qRgb(255, 255, 255));
}

TEST(RmobPicture, TodaysBarsAndTheGuideLineToTheLaterOfTwoEqualHours)
{
    CountMatrix m;
    m.at(5, 3) = 10;
    m.at(5, 9) = 10;
    m.at(5, 12) = 5;
    m.at(5, 13) = 0;
    m.at(4, 20) = 99; // another day's count does not scale today's bars
    const Bitmap b = DrawRMOBPicture(m, june5, ObserverDetails{});
    // Each hour has a slot 10 pixels wide starting at x = 90 + 10 * hour, and 94 + 10 * hour lies
    // within its bar: 124 is hour 3 and 214 is hour 12.
    const QRgb blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
    // Full bars are 86 pixels high: blue from y = 120 to 203 inside the dotted outline.
    EXPECT_EQ(b.pixel(94 + 30, 120), blue);
    EXPECT_EQ(b.pixel(94 + 30, 203), blue);
    EXPECT_NE(b.pixel(94 + 30, 118), blue);
    // Half the maximum: rnd(0.5 x 85.5) = 43 pixels.
    EXPECT_EQ(b.pixel(94 + 120, 205 - 42), blue);
    EXPECT_NE(b.pixel(94 + 120, 205 - 45), blue);
    EXPECT_FALSE(anyPixel(b, QRect(90 + 130, 111, 9, 94), blue)); // a count of 0
    EXPECT_FALSE(anyPixel(b, QRect(90 + 140, 111, 9, 94), blue)); // no record
    // The dotted guide line at the maximum's height runs to hour 9, not hour 3.
    EXPECT_TRUE(anyPixel(b, QRect(130, 119, 50, 1), black));
    // Hour 3's slot ends at x = 129 and hour 9's covers 180 to 189. The stretch checked above lies
    // between the two, and this one starts just after hour 9, where the line must have ended.
    EXPECT_FALSE(anyPixel(b, QRect(190, 119, 120, 1), black));
}

TEST(RmobPicture, ADayWithoutRecordsDrawsNoBar)
{
    // The month does have a count, on the 6th, but today, the 5th, has none. The area searched
    // spans the slots of the 24 hours.
    CountMatrix m;
    m.at(6, 10) = 12;
    const Bitmap b = DrawRMOBPicture(m, june5, ObserverDetails{});
    EXPECT_FALSE(anyPixel(b, QRect(90, 111, 239, 94), qRgb(0, 0, 255)));
    // Nothing of the day's chart below its frame but the hour ticks and their labels.
    EXPECT_EQ(b.pixel(95, 205), qRgb(0, 0, 0));
}

TEST(RmobPicture, ADayOutsideTheMonthTableFails)
{
    BulletinPeriod bad = june5;
    // Only the number is changed, while the day's text still says "05", so it is the number that
    // has to be checked against the table.
    bad.CurrentDay = 32;
    EXPECT_THROW(DrawRMOBPicture(CountMatrix(), bad, ObserverDetails{}), std::out_of_range);
}

// The quantisation tables of a JPEG file, every value of each; empty when there is none.
std::vector<std::vector<int>> quantTables(const QByteArray& jpeg)
{
    std::vector<std::vector<int>> tables;
    // Starts after the two bytes that open a JPEG and goes from segment to segment. The bound
    // keeps the four header bytes read below within the data.
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        if (static_cast<unsigned char>(jpeg[i]) != 0xFF)
            break;
        const int marker = static_cast<unsigned char>(jpeg[i + 1]);
        // The length is two bytes, high byte first, and counts itself but not the marker, hence
        // the step of 2 + length to the next segment. The casts matter because a plain char may be
        // signed, and 0xFF would then read as -1.
        const int length =
            (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        // One segment can hold several tables, each one byte of precision and number followed by
        // 64 values. A length of 67 is 2 + 65, one table; 132 is two. The step of 65 holds only
        // for 8-bit values.
        if (marker == 0xDB)
            for (qsizetype p = i + 4; p < i + 2 + length; p += 65) {
                std::vector<int> t;
                for (int k = 1; k <= 64; ++k)
                    t.push_back(static_cast<unsigned char>(jpeg[p + k]));
                tables.push_back(t);
            }
        // Compressed picture data follows this segment, without lengths to step by, so the walk
        // has to end here.
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return tables;
}

TEST(RmobPicture, IsSavedAsABaselineJpegOfQuality100)
{
    QTemporaryDir dir;
    CountMatrix m;
    m.at(2, 5) = 8;
    m.at(2, 6) = 2;
    const QString path = dir.path() + QStringLiteral("/X_062024.jpg");
    WriteAll(path, QByteArray(100000, 'x')); // replaced whole
    SaveRMOBPicture(DrawRMOBPicture(m, june5, ObserverDetails{}), path);
    const QByteArray bytes = ReadAll(path);
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(bytes.contains("\xFF\xC0")); // baseline frame
    EXPECT_FALSE(bytes.contains("\xFF\xC2"));
    const auto tables = quantTables(bytes);
    // Without this the loop below would pass with nothing compared.
    ASSERT_FALSE(tables.empty());
    for (const auto& t : tables)
        EXPECT_EQ(t, std::vector<int>(64, 1));
    const QImage image = LoadJpeg(path);
    ASSERT_EQ(image.size(), QSize(700, 220));
    // Even with divisors of 1 a JPEG does not give back the exact colours, because of the
    // conversion and rounding on the way. Each channel may therefore be off by up to 12.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
               std::abs(qBlue(a) - qBlue(b)) <= 12;
    };
    EXPECT_TRUE(near(image.pixel(415 + 8 + 3, 15 + 40 + 3), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(415 + 8 + 3, 15 + 48 + 3), Colorg(2, 8).rgb()));
    EXPECT_THROW(SaveRMOBPicture(Bitmap(700, 220), dir.path() + QStringLiteral("/no/such/folder/x.jpg")),
                 std::runtime_error);
}

} // namespace
