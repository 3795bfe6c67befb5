#include "bulletin/Colorgram.h"

#include <gtest/gtest.h>

namespace {

// A table whose red channel is the entry's own index, so a pixel tells which entry painted it.
ColorTable indexTable()
{
    ColorTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = qRgb(i, 255 - i, 7);
    return t;
}

const QRgb Silver = qRgb(192, 192, 192);
const QRgb Grid = qRgb(160, 160, 164);

// The inner pixel of the cell of day d, hour h (the grid lines frame it).
QRgb cell(const Bitmap& b, int day, int hour)
{
    return b.pixel(26 + 8 * (day - 1) + 4, 24 + 8 * hour + 4);
}

int entryOf(QRgb c)
{
    return qBlue(c) == 7 && qGreen(c) == 255 - qRed(c) ? qRed(c) : -1;
}

// Whether the bitmap shows `text` at (x, y) in the chart's label font on the face colour.
bool showsText(const Bitmap& b, int x, int y, const QString& text)
{
    Bitmap ref(b.width(), b.height());
    ref.font = b.font;
    ref.font.face = QStringLiteral("Segoe UI Semibold");
    ref.font.setPoints(8);
    ref.font.color = Qt::black;
    ref.brush = CanvasBrush{FaceColor(), BrushStyle::Solid};
    ref.textOut(x, y, text);
    for (int yy = y; yy < y + ref.textHeight(text); ++yy)
        for (int xx = x; xx < x + ref.textWidth(text); ++xx)
            if (ref.pixel(xx, yy) != b.pixel(xx, yy))
                return false;
    return true;
}

struct Drawn {
    Bitmap bitmap;
    ColorgramDrawing result;
};

Drawn draw(const QStringList& records, int year = 2024, int month = 1, bool withHeader = true)
{
    Drawn d;
    DrawEmptyRMOBColoredChart(d.bitmap, year, month);
    const QStringList lines =
        withHeader ? QStringList{QStringLiteral("Date\tHour\tCount")} + records : records;
    d.result = DrawRMOBColoredChart(
        d.bitmap, &lines, QStringLiteral("data/%1%2.dat").arg(year).arg(month, 2, 10, QLatin1Char('0')), year,
        month, indexTable());
    return d;
}

// The texts at fixed places end before what comes right of them, with the installed face that
// stands in for the designed one: the title before "Color scale", the rest inside the picture.
TEST(Colorgram, TheFixedTextsFitTheirPlaces)
{
    Bitmap b(ColorgramWidth, ColorgramHeight);
    b.font.face = QStringLiteral("Segoe UI Semibold");
    b.font.setPoints(10);
    EXPECT_LT(50 + b.textWidth(QStringLiteral("Hourly meteor rate (this month)")), 268);
    b.font.setPoints(8);
    EXPECT_LE(268 + b.textWidth(QStringLiteral("Color scale")), ColorgramWidth - 1);
    EXPECT_LE(282 + b.textWidth(QStringLiteral("[Met./hr]")), ColorgramWidth - 1);
    EXPECT_LE(300 + b.textWidth(QStringLiteral(">=999")), ColorgramWidth - 1);
}

TEST(Colorgram, AHeaderOnlyFileDrawsTheCurrentMonthsFrameWithoutCells)
{
    const Drawn d = draw({}, 2024, 3);
    EXPECT_EQ(d.bitmap.width(), 332);
    EXPECT_EQ(d.bitmap.height(), 249);
    EXPECT_EQ(d.result.MaxColor, 0);
    EXPECT_TRUE(d.result.failure.isEmpty());
    for (int day = 1; day <= 31; ++day)
        for (int hour = 0; hour < 24; ++hour)
            ASSERT_EQ(cell(d.bitmap, day, hour), Silver) << day << " " << hour;
    EXPECT_EQ(d.bitmap.pixel(26 + 8 * 31, 100), Grid); // the last day's right edge
    EXPECT_EQ(d.bitmap.pixel(0, 0), Grid);
    EXPECT_EQ(d.bitmap.pixel(331, 248), Grid);
    EXPECT_TRUE(showsText(d.bitmap, 300, 22, QStringLiteral(">=0")));
    EXPECT_TRUE(showsText(d.bitmap, 300, 206, QStringLiteral("0")));
    EXPECT_TRUE(showsText(d.bitmap, 282, 221, QStringLiteral("[Met./hr]")));
}

TEST(Colorgram, CellsAreScaledToTheBusiestHourOfTheMonth)
{
    const Drawn d = draw({QStringLiteral("2023-12-31\t23\t500"), // other months change nothing
                          QStringLiteral("2024-01-02\t00\t 10"), QStringLiteral("2024-01-02\t01\t  0"),
                          QStringLiteral("2024-01-02\t02\t  5"), QStringLiteral("2024-01-31\t23\t  1"),
                          QStringLiteral("2024-02-01\t00\t900")});
    EXPECT_EQ(d.result.MaxColor, 10);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 0)), 255);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 1)), 0);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 2)), 128); // 127.5 goes to the even neighbour
    EXPECT_EQ(entryOf(cell(d.bitmap, 31, 23)), 26);
    EXPECT_EQ(cell(d.bitmap, 31, 22), Silver);
    EXPECT_EQ(cell(d.bitmap, 1, 0), Silver); // the cell of February 1st's line is not painted
    // Each cell shows 7 x 7 of its colour inside the grey grid; hour 23 is the bottom row.
    for (int x = 26 + 8; x <= 26 + 16; ++x)
        for (int y = 24; y <= 32; ++y) {
            const bool onGrid = x == 26 + 8 || x == 26 + 16 || y == 24 || y == 32;
            EXPECT_EQ(d.bitmap.pixel(x, y), onGrid ? Grid : qRgb(255, 0, 7)) << x << " " << y;
        }
    EXPECT_EQ(entryOf(d.bitmap.pixel(26 + 8 * 30 + 1, 215)), 26);
    EXPECT_EQ(d.bitmap.pixel(26 + 8 * 30 + 1, 216), Grid);
    // The grid follows the month of the last line read: February 2024 has 29 days.
    EXPECT_EQ(d.bitmap.pixel(26 + 8 * 29, 100), Grid);
    EXPECT_TRUE(showsText(d.bitmap, 300, 22, QStringLiteral(">=10")));
}

TEST(Colorgram, FebruaryOfACommonYearHas28Columns)
{
    const Drawn d = draw({QStringLiteral("2023-02-28\t12\t  4")}, 2023, 2);
    EXPECT_EQ(d.bitmap.pixel(250, 100), Grid);                     // the last vertical line
    EXPECT_EQ(d.bitmap.pixel(249, 101), Silver);                   // inside the 28th column
    EXPECT_EQ(d.bitmap.pixel(251, 101), d.bitmap.pixel(270, 101)); // face colour beyond it
    EXPECT_NE(d.bitmap.pixel(251, 101), Silver);
    EXPECT_EQ(entryOf(cell(d.bitmap, 28, 12)), 255);
}

TEST(Colorgram, TheScaleRunsFromTheLastEntryAtTheTopToTheFirstAtTheBottom)
{
    const Drawn d = draw({});
    const std::vector<int> entries{255, 244, 233, 222, 211, 200, 188, 177, 166, 155, 144, 133,
                                   122, 111, 100, 89,  78,  67,  55,  44,  33,  22,  11,  0};
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(entryOf(d.bitmap.pixel(290, 28 + 8 * i)), entries[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(d.bitmap.pixel(282, 28 + 8 * i), Grid);
        EXPECT_EQ(d.bitmap.pixel(298, 28 + 8 * i), Grid);
    }
}

TEST(Colorgram, ALineThatCannotBeReadIsLeftOutAndTheRestOfTheMonthPainted)
{
    // A negative count, a date that is no date, an hour outside the day: each line is left out,
    // the lines after it are painted, and the first is named.
    for (const QString& bad : {QStringLiteral("2024-01-02\t01\t -5"), QStringLiteral("2024-01-32\t01\t 40"),
                               QStringLiteral("2024-01-02\t24\t 40"), QStringLiteral("2024-01-02 01  3")}) {
        const Drawn d =
            draw({QStringLiteral("2024-01-02\t00\t 10"), bad, QStringLiteral("2024-01-02\t02\t  5")});
        EXPECT_EQ(d.result.MaxColor, 10) << bad.toStdString();
        EXPECT_EQ(entryOf(cell(d.bitmap, 2, 0)), 255) << bad.toStdString();
        EXPECT_EQ(cell(d.bitmap, 2, 1), Silver) << bad.toStdString();
        EXPECT_EQ(entryOf(cell(d.bitmap, 2, 2)), 128) << bad.toStdString();
        EXPECT_TRUE(d.result.failure.contains("line 3")) << d.result.failure.toStdString();
        EXPECT_EQ(d.bitmap.pixel(26, 100), Grid); // the grid is still drawn
    }
    // Nothing is painted below the last hour's row.
    const Drawn late = draw({QStringLiteral("2024-01-02\t24\t 40")});
    EXPECT_EQ(late.bitmap.image(), draw({}).bitmap.image());
    // An unreadable file: no cell, frame and scale as for an empty month.
    Bitmap b;
    DrawEmptyRMOBColoredChart(b, 2024, 1);
    const ColorgramDrawing r =
        DrawRMOBColoredChart(b, nullptr, QStringLiteral("202401.dat"), 2024, 1, indexTable());
    EXPECT_FALSE(r.failure.isEmpty());
    EXPECT_EQ(b.image(), draw({}).bitmap.image());
}

TEST(Colorgram, AMonthOfZerosPaintsNoCell)
{
    const Drawn d = draw({QStringLiteral("2024-01-02\t00\t  0")});
    EXPECT_EQ(d.result.MaxColor, 0);
    EXPECT_TRUE(d.result.failure.isEmpty());
    EXPECT_EQ(cell(d.bitmap, 2, 0), Silver);
}

TEST(Colorgram, ARedrawWithANewMaximumDarkensTheMonth)
{
    Drawn d = draw({QStringLiteral("2024-01-02\t00\t 10"), QStringLiteral("2024-01-02\t01\t  5")});
    const QStringList more{QStringLiteral("Date\tHour\tCount"), QStringLiteral("2024-01-02\t00\t 10"),
                           QStringLiteral("2024-01-02\t01\t  5"), QStringLiteral("2024-01-02\t02\t 20")};
    const ColorgramDrawing r =
        DrawRMOBColoredChart(d.bitmap, &more, QStringLiteral("images/202401.dat"), 2024, 1, indexTable());
    EXPECT_EQ(r.MaxColor, 20);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 0)), 128);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 1)), 64);
    EXPECT_EQ(entryOf(cell(d.bitmap, 2, 2)), 255);
    EXPECT_TRUE(showsText(d.bitmap, 300, 22, QStringLiteral(">=20")));
}

} // namespace
