#include "views/SpectrogramMath.h"
#include "views/BurstZone.h"
#include "views/Palette.h"
#include "views/TraceReduction.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace {

TEST(Palette, HoldsTheDesignedColoursFromNearBlackToNearWhite)
{
    // The first entry of every row of the table, and the entries where the ramp turns.
    const std::vector<std::pair<int, QRgb>> entries{
        {0, 0x040409},   {8, 0x04041B},   {15, 0x03032A},  {47, 0x030361},  {48, 0x000362},  {54, 0x030366},
        {64, 0x19036A},  {111, 0x700665}, {128, 0x8C2752}, {168, 0xD4810D}, {192, 0xFEA804}, {197, 0xFFB304},
        {226, 0xFCE200}, {240, 0xFCF67B}, {248, 0xFFFBDC}, {255, 0xFDFEFE}};
    for (auto [i, rgb] : entries)
        EXPECT_EQ(ColorPalette[static_cast<size_t>(i)], 0xff000000u | rgb) << i;
    for (QRgb c : ColorPalette)
        EXPECT_EQ(qAlpha(c), 255);
}

TEST(SpectrogramLevel, MapsTheColourRangeOntoThePalette)
{
    struct Case {
        double v;
        int min, max, level;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{
             {0, 0, 40, 0},        // at the minimum
             {40, 0, 40, 255},     // at the maximum
             {-3, 0, 40, 0},       // below: held at the first colour
             {95, 0, 40, 255},     // above: held at the last colour
             {20, 0, 40, 128},     // 127.5 rounds to the even 128
             {-60, -70, -50, 128}, // 10/20 x 255 = 127.5
             {-62, -70, -50, 102}, // 8/20 x 255 = 102
             {-inf, 0, 40, 0},
             {inf, 0, 40, 255},
             {std::nan(""), 0, 40, 0},
             {30, 30, 30, 0},     // a scale of no width: at the minimum
             {30.5, 30, 30, 255}, // and above it
             {10, 40, 0, 191},    // an inverted scale stays a scale
         })
        EXPECT_EQ(SpectrogramLevel(c.v, c.min, c.max), c.level) << c.v << " on " << c.min << ".." << c.max;
}

// Every value in exactly one row, in order, and every pixel of the column in exactly one row.
void expectFullCover(int n, int h)
{
    const auto rows = SpectrogramRows(n, h);
    ASSERT_EQ(rows.size(), static_cast<size_t>(std::min(n, h)));
    int nextValue = 0;
    int nextY = h - 1;
    for (const SpectrogramRow& r : rows) {
        EXPECT_EQ(r.lo, nextValue);
        EXPECT_GE(r.hi, r.lo);
        EXPECT_EQ(r.yFrom, nextY);
        EXPECT_LT(r.yTo, r.yFrom);
        nextValue = r.hi + 1;
        nextY = r.yTo;
    }
    EXPECT_EQ(nextValue, n);
    EXPECT_EQ(nextY, -1) << "the last row reaches y = 0";
}

TEST(SpectrogramRows, CoverTheColumnFromTheBottomToTheTopWithoutGap)
{
    for (auto [n, h] :
         {std::pair{819, 300}, {100, 300}, {300, 300}, {301, 300}, {1, 300}, {7, 3}, {1640, 300}})
        expectFullCover(n, h);
}

TEST(SpectrogramRows, EightHundredNineteenValuesOnThreeHundredRows)
{
    const auto rows = SpectrogramRows(819, 300);
    // Row i takes i x 2.73 rounded up to (i + 1) x 2.73 rounded, minus 1.
    const std::vector<std::array<int, 3>> expected{{0, 0, 2},  {1, 3, 4},    {2, 5, 7},
                                                   {3, 8, 10}, {10, 27, 29}, {299, 816, 818}};
    for (auto [i, lo, hi] : expected) {
        EXPECT_EQ(rows[static_cast<size_t>(i)].lo, lo) << i;
        EXPECT_EQ(rows[static_cast<size_t>(i)].hi, hi) << i;
        EXPECT_EQ(rows[static_cast<size_t>(i)].yFrom, 299 - i) << "one pixel per row";
    }
}

TEST(SpectrogramRows, FewerValuesThanPixelsGiveTallerRows)
{
    const auto rows = SpectrogramRows(100, 300);
    ASSERT_EQ(rows.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        const SpectrogramRow& r = rows[static_cast<size_t>(i)];
        EXPECT_EQ(r.lo, i);
        EXPECT_EQ(r.hi, i);
        EXPECT_EQ(r.yFrom, 299 - 3 * i);
        EXPECT_EQ(r.yFrom - r.yTo, 3);
    }
}

TEST(SpectrogramRows, NoRowsForAnEmptyBand)
{
    EXPECT_TRUE(SpectrogramRows(0, 300).empty());
    EXPECT_TRUE(SpectrogramRows(-5, 300).empty());
    EXPECT_TRUE(SpectrogramRows(819, 0).empty());
}

// Kept from one column to the next, and made again when the band or the height changes.
TEST(SpectrogramRows, TheMapFollowsTheBand)
{
    const auto same = [](const std::vector<SpectrogramRow>& a, const std::vector<SpectrogramRow>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const SpectrogramRow& x, const SpectrogramRow& y) {
                              return x.lo == y.lo && x.hi == y.hi && x.yFrom == y.yFrom && x.yTo == y.yTo;
                          });
    };
    SpectrogramRowMap map;
    for (auto [n, h] : {std::pair{819, 300}, {819, 300}, {100, 300}, {819, 250}, {0, 300}, {819, 300}})
        EXPECT_TRUE(same(map.rows(n, h), SpectrogramRows(n, h))) << n << " values on " << h << " pixels";
}

TEST(BurstZone, TwoSecondBurstAt700HzInTheDefaultBand)
{
    // 587 x 300 over 600 s, band 600 to 800 Hz, peak at 700 Hz, span 66 Hz, 2 s long.
    const BurstZone z = ComputeBurstZone(587, 300, 600, 600, 800, 700, 66, 120, 2.0);
    EXPECT_EQ(z.x0, 469);
    EXPECT_EQ(z.x1, 586);
    EXPECT_EQ(z.y0, 101);
    EXPECT_EQ(z.y1, 199);
    EXPECT_EQ(z.width(), 117);
    EXPECT_EQ(z.height(), 98);
    EXPECT_EQ(z.enlargedWidth(), 176); // 175.5 rounds to the even 176
    EXPECT_EQ(z.enlargedHeight(), 147);
}

TEST(BurstZone, APeakNearTheTopEdgeIsCutAtTheTopRow)
{
    const BurstZone z = ComputeBurstZone(587, 300, 600, 600, 800, 795, 66, 120, 2.0);
    EXPECT_EQ(z.y0, 0);
    EXPECT_EQ(z.y1, 57); // yc = 8, half of h = 49
    EXPECT_LT(z.enlargedHeight(), 147);

    const BurstZone bottom = ComputeBurstZone(587, 300, 600, 600, 800, 601, 66, 120, 2.0);
    EXPECT_EQ(bottom.y1, 300);
}

TEST(BurstZone, ValuesNoDetectionGivesStillCutAPixelInside)
{
    struct Case {
        double fMin, fMax, fPeak, duration;
    };
    for (const Case& c : std::vector<Case>{{700, 700, 700, 2},    // band of no width
                                           {600, 800, 950, 2},    // peak above the band
                                           {600, 800, 700, 3000}, // longer than the picture
                                           {600, 800, 700, -50}}) {
        const BurstZone z = ComputeBurstZone(587, 300, 600, c.fMin, c.fMax, c.fPeak, 66, 120, c.duration);
        EXPECT_GE(z.x0, 0);
        EXPECT_LE(z.x1, 587);
        EXPECT_GE(z.y0, 0);
        EXPECT_LE(z.y1, 300);
        EXPECT_GE(z.width(), 1);
        EXPECT_GE(z.height(), 1);
    }
    const BurstZone flat = ComputeBurstZone(587, 300, 600, 700, 700, 700, 66, 120, 2);
    EXPECT_EQ(flat.height(), 300) << "no band: the whole height";
}

TEST(TraceReduction, KeepsTheFirstLowestHighestAndLastSampleOfEveryPixelColumn)
{
    std::vector<qint32> y(16384);
    for (size_t k = 0; k < y.size(); ++k)
        y[k] = static_cast<qint32>(
            std::lround(9000 * std::sin(k * 0.013) + 3000 * std::sin(k * 1.7) + (k == 7777 ? 20000 : 0)));
    const int n = static_cast<int>(y.size());
    const double left = 7.26, perSample = 312.48 / n; // a plot from x = 7.26, 312.48 pixels wide
    const QList<QPointF> pts = ReduceTrace(y.data(), n, 1 / 4000.0, left, perSample);
    EXPECT_LE(pts.size(), 4 * 314);
    for (qsizetype i = 1; i < pts.size(); ++i)
        ASSERT_LT(pts[i - 1].x(), pts[i].x()) << "in sample order";

    // Group the samples by pixel column and compare with the points kept in that column.
    auto column = [&](double k) { return static_cast<int>(std::floor(left + k * perSample)); };
    for (int k = 0; k < n;) {
        int end = k;
        while (end < n && column(end) == column(k))
            ++end;
        const auto [mn, mx] = std::minmax_element(y.begin() + k, y.begin() + end);
        std::vector<QPointF> kept;
        for (const QPointF& p : pts)
            if (column(std::lround(p.x() * 4000)) == column(k))
                kept.push_back(p);
        ASSERT_FALSE(kept.empty()) << k;
        EXPECT_DOUBLE_EQ(kept.front().x(), k / 4000.0);
        EXPECT_DOUBLE_EQ(kept.back().x(), (end - 1) / 4000.0);
        const auto [lo, hi] =
            std::minmax_element(kept.begin(), kept.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
        EXPECT_EQ(lo->y(), *mn) << "column " << column(k);
        EXPECT_EQ(hi->y(), *mx) << "column " << column(k);
        k = end;
    }
    EXPECT_EQ(ReduceTrace(y.data(), 100, 1.0, 0, 0).size(), 100) << "no plot width: every sample";
}

} // namespace
