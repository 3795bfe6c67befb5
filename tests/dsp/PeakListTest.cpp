#include "dsp/PeakList.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double FStart = 600;
constexpr double FStop = 800;
constexpr double Resol = 2000.0 / 8192; // exact in binary, so walked frequencies stay exact
constexpr int BandBins = 819;

struct Peak {
    double frequency, level, width, index;
};

Peak Record(const PeaksArrayType& p, int r)
{
    return {PeakField(p, r, PeakFrequency), PeakField(p, r, PeakLevel), PeakField(p, r, PeakWidth),
            PeakField(p, r, PeakIndex)};
}

double Freq(int bin)
{
    return FStart + bin * Resol;
}

// A noise level above every bin makes every width one bin, so the records stay in the order
// in which they were found.
constexpr double AboveAll = 1000;

TEST(PeakList, EqualMaximaTakeTheLowerFrequency)
{
    std::vector<double> s(BandBins, 0);
    s[200] = 10;
    s[20] = 10;
    const PeaksArrayType p = FindPeaks(s.data(), s.size(), AboveAll, FStart, FStop, Resol, 20);
    EXPECT_EQ(Record(p, 0).index, 20);
    EXPECT_DOUBLE_EQ(Record(p, 0).frequency, Freq(20));
    EXPECT_EQ(Record(p, 0).level, 10);
    EXPECT_EQ(Record(p, 1).index, 200);
    // Among the equal rest, the lowest bin far enough from both peaks: 41 bins is 10.01 Hz.
    EXPECT_EQ(Record(p, 2).index, 20 + 41);
}

TEST(PeakList, SpacingFollowsInterPeaksMin)
{
    // Bins 40 and 41 past the highest peak lie 9.77 Hz and 10.01 Hz from it.
    std::vector<double> s(BandBins, 0);
    s[100] = 30;
    s[140] = 25;
    s[141] = 20;
    s[700] = 5;
    const struct {
        double interPeaksMin;
        std::vector<int> firstIndexes;
    } cases[]{
        {20, {100, 141, 700, 0}},  // sensitivity 50: more than 10 Hz apart
        {0, {100, 140, 141, 700}}, // sensitivity 100: any distinct bin
        {1000, {100}},             // nothing is far enough: records 1 to 9 stay empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interPeaksMin);
        const PeaksArrayType p =
            FindPeaks(s.data(), s.size(), AboveAll, FStart, FStop, Resol, c.interPeaksMin);
        for (size_t r = 0; r < c.firstIndexes.size(); ++r) {
            EXPECT_EQ(Record(p, r).index, c.firstIndexes[r]) << "record " << r;
            EXPECT_EQ(Record(p, r).frequency, Freq(c.firstIndexes[r])) << "record " << r;
        }
    }
}

TEST(PeakList, EmptyRecordsHoldZerosAndOneBinOfWidth)
{
    std::vector<double> s{-3, -1, 4, 2, 0, -2, -5, -4};
    const PeaksArrayType p = FindPeaks(s.data(), s.size(), -2.5, FStart, FStop, Resol, 40);
    EXPECT_EQ(Record(p, 0).index, 2);
    for (int r = 1; r < PeakRecords; ++r) {
        const Peak e = Record(p, r);
        EXPECT_EQ(e.frequency, 0) << r;
        EXPECT_EQ(e.level, 0) << r;
        EXPECT_EQ(e.index, 0) << r;
        EXPECT_EQ(e.width, Resol) << r;
    }
}

TEST(PeakList, WidthCountsTheRunAtOrAboveTheNoiseAndOneBinEachSide)
{
    const struct {
        const char* name;
        std::vector<double> run; // levels placed from bin `first` on, over a floor of -10
        int first;
        double width;
    } cases[]{
        {"run of 6 bins, one of them exactly at the noise", {1, 2, 5, 9, 3, 0}, 300, 8 * Resol},
        {"single bin", {9}, 400, 3 * Resol},
        {"run reaching the lowest bins stops at bin 1", {5, 5, 5, 9, 5}, 0, 5 * Resol},
        {"run reaching the top bins stops at bin N - 4", {5, 5, 9, 5, 5, 5, 5}, BandBins - 7, 5 * Resol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> s(BandBins, -10);
        std::copy(c.run.begin(), c.run.end(), s.begin() + c.first);
        const PeaksArrayType p = FindPeaks(s.data(), s.size(), 0, FStart, FStop, Resol, 20);
        EXPECT_DOUBLE_EQ(Record(p, 0).level, 9);
        EXPECT_DOUBLE_EQ(Record(p, 0).width, c.width);
    }
}

TEST(PeakList, SortsByWidthKeepingEqualWidthsInOrder)
{
    std::vector<double> s(BandBins, -10);
    s[50] = 30;                                      // found first, 3 bins wide
    std::fill(s.begin() + 148, s.begin() + 153, 20); // found third, 7 bins wide
    s[250] = 25;                                     // found second, 3 bins wide
    const PeaksArrayType p = FindPeaks(s.data(), s.size(), 0, FStart, FStop, Resol, 20);
    EXPECT_EQ(Record(p, 0).index, 148);
    EXPECT_DOUBLE_EQ(Record(p, 0).width, 7 * Resol);
    EXPECT_EQ(Record(p, 1).index, 50);
    EXPECT_EQ(Record(p, 2).index, 250);
    // The records on the floor are one bin wide and follow in the order they were found,
    // lowest frequency first.
    double lastIndex = -1;
    for (int r = 3; r < PeakRecords; ++r) {
        EXPECT_DOUBLE_EQ(Record(p, r).width, Resol) << r;
        EXPECT_GT(Record(p, r).index, lastIndex) << r;
        lastIndex = Record(p, r).index;
    }
    EXPECT_EQ(Record(p, 3).index, 0);
}

// The records by their definition, a sweep over the band for each: record r is the first of the
// highest bins farther than InterPeaksMin / 2 from every earlier record.
std::vector<Peak> RecordsByDefinition(const std::vector<double>& s, double fStart, double resol,
                                      double interPeaksMin)
{
    std::vector<Peak> rec(PeakRecords, Peak{0, 0, 0, 0});
    for (int r = 0; r < PeakRecords; ++r) {
        bool found = false;
        for (size_t i = 0; i < s.size(); ++i) {
            const double f = static_cast<long long>(i) * resol + fStart;
            bool apart = true;
            for (int q = 0; q < r; ++q)
                apart = apart && std::fabs(f - rec[q].frequency) > interPeaksMin / 2;
            if (apart && (!found || s[i] > rec[r].level)) {
                rec[r] = {f, s[i], 0, static_cast<double>(i)};
                found = true;
            }
        }
    }
    return rec;
}

TEST(PeakList, FindsTheRecordsOfTheDefinitionInEveryKindOfBand)
{
    // Levels in quarter dB, so equal levels are common, over bands of several lengths and
    // spacings, with plateaus, a band edge peak and a band wholly covered by its first records.
    std::mt19937 gen(5);
    std::normal_distribution<double> level(-10, 6);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int bins;
        double fStart, resol, interPeaksMin;
    } bands[]{
        {BandBins, FStart, Resol, 20},  {BandBins, FStart, Resol, 0}, {BandBins, FStart, Resol, 40},
        {100, 300, 4000.0 / 16384, 20}, {33, 1000, 1.0 / 3, 2.5},     {5, FStart, Resol, 1000},
        {1, FStart, Resol, 20},         {BandBins, 0.1, 0.1, 7},
    };
    for (const auto& b : bands) {
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(testing::Message() << b.bins << " bins from " << b.fStart << " Hz, spacing "
                                            << b.interPeaksMin << ", trial " << trial);
            std::vector<double> s(static_cast<size_t>(b.bins));
            for (double& v : s)
                v = std::round(level(gen) * 4) / 4;
            if (trial % 3 == 1)
                std::fill(s.begin() + b.bins / 3, s.begin() + b.bins / 2, s[0] + 30); // a plateau
            if (trial % 3 == 2) {
                s.back() = 80;
                s[static_cast<size_t>(b.bins / 2)] = -inf;
                s[static_cast<size_t>(b.bins / 4)] = inf;
            }
            const PeaksArrayType p = FindPeaks(s.data(), s.size(), AboveAll, b.fStart,
                                               b.fStart + b.bins * b.resol, b.resol, b.interPeaksMin);
            const std::vector<Peak> want = RecordsByDefinition(s, b.fStart, b.resol, b.interPeaksMin);
            for (int r = 0; r < PeakRecords; ++r) {
                EXPECT_EQ(Record(p, r).index, want[r].index) << "record " << r;
                EXPECT_EQ(Record(p, r).frequency, want[r].frequency) << "record " << r;
                EXPECT_EQ(Record(p, r).level, want[r].level) << "record " << r;
            }
        }
    }
}

TEST(PeakList, ABandWithANaNLevelFindsTheRecordsAsTheSweepsDo)
{
    // No level compares with a NaN: it can only be taken as the first bin of a sweep, and then
    // nothing replaces it.
    std::vector<double> s(BandBins, 0);
    s[0] = std::numeric_limits<double>::quiet_NaN();
    s[300] = 10;
    s[500] = 5;
    const PeaksArrayType p = FindPeaks(s.data(), s.size(), AboveAll, FStart, FStop, Resol, 20);
    EXPECT_EQ(Record(p, 0).index, 0);
    EXPECT_TRUE(std::isnan(Record(p, 0).level));
    EXPECT_EQ(Record(p, 1).index, 300);
    EXPECT_EQ(Record(p, 2).index, 500);
}

} // namespace
