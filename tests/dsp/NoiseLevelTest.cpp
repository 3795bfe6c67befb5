/*
 * Checks the noise level of a band spectrum, which is the mean of its m lowest levels, m being the
 * smaller of N and rnd(0.9 N) + 1. SortAscending is first held against std::sort and then serves
 * as the reference: the later tests sort a copy with it, add the lowest m levels from the lowest
 * up and compare without tolerance. Hand-made cases pin down m and its rounding, random and
 * lopsided bands the exact sum.
 */
#include "base/Numbers.h"
#include "dsp/NoiseCalculation.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<double> Ramp(int from, int to)
{
    // Both ends are included, so Ramp(1, 19) has 19 values; `to` must not lie more than one below
    // `from`, or the size goes negative.
    std::vector<double> v(to - from + 1);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(SortAscending, Sorts)
{
    const std::vector<std::vector<double>> cases{
        {}, {4}, {2, 1}, {3, -1, 3, 0.5, -7, 3}, {1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1},
    };
    for (std::vector<double> v : cases) {
        std::vector<double> want = v;
        std::sort(want.begin(), want.end());
        SortAscending(v);
        EXPECT_EQ(v, want);
    }
}

TEST(NoiseLevel, TrimmedMean)
{
    std::vector<double> with100 = Ramp(1, 19);
    with100.push_back(100);
    std::vector<double> band = Ramp(1, 819);
    // Falling levels put the 738 lowest at the end: averaging the first 738 as they stand would
    // give 450.5, not 369.5.
    std::reverse(band.begin(), band.end());
    // Halves go to the even neighbour: 0.9 * 25 = 22.5 gives 22 and m = 23, while 0.9 * 15 = 13.5
    // gives 14 and m = 15.
    const struct {
        const char* name;
        std::vector<double> spectrum;
        double level;
    } cases[]{
        {"1..19 and 100: m = 19 leaves the outlier out", with100, 10},
        {"N = 5: m = rnd(4.5) + 1 = 5 averages all", {2, 9, 4, 1, 9}, 5},
        {"N = 15 averages all", Ramp(1, 15), 8},
        {"N = 16: m = 15", Ramp(1, 16), 8},
        {"N = 25: m = rnd(22.5) + 1 = 23", Ramp(1, 25), 12},
        {"819 bins: m = 738", band, 369.5},
        {"one value", {-42.5}, -42.5},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so the 0 for an empty spectrum has to be written by the call.
        double level = -1;
        NoiseLevel(c.spectrum, level);
        EXPECT_DOUBLE_EQ(level, c.level);
    }
}

TEST(NoiseLevel, LeavesTheSpectrumAsItIs)
{
    const std::vector<double> original{5, -3, 8, 8, 0, 2.5, -1};
    std::vector<double> spectrum = original;
    double level = 0;
    NoiseLevel(spectrum, level);
    EXPECT_EQ(spectrum, original);
}

TEST(NoiseLevel, GivesExactlyTheTrimmedMeanOfTheBubbleSortedLevels)
{
    // Band spectra with ties and signed zeros: the estimate must not depend on how it sorts.
    std::mt19937 gen(7);
    std::normal_distribution<double> level(-20, 6);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> s(819);
        for (double& v : s)
            v = std::round(level(gen) * 4) / 4;
        s[3] = 0.0;
        s[5] = -0.0;
        std::vector<double> sorted = s;
        SortAscending(sorted);
        // 0.9 * 819 = 737.1 rounds to 737, plus 1. Levels in quarter dB add up exactly in a
        // double, so here the order of adding cannot change the sum.
        const long long m = 738;
        double sum = 0;
        for (long long i = 0; i < m; ++i)
            sum += sorted[static_cast<size_t>(i)];
        double estimate = 1;
        NoiseLevel(s, estimate);
        EXPECT_EQ(estimate, sum / m) << "trial " << trial; // bit for bit
    }
}

} // namespace

namespace {

double BubbleSortedTrimmedMean(std::vector<double> s)
{
    // `s` is a copy, so the caller's spectrum keeps its order. It must not be empty: m would be 0
    // and the result 0 / 0, a NaN.
    SortAscending(s);
    const long long count = static_cast<long long>(s.size());
    const long long m = std::min(count, rnd(0.9 * static_cast<double>(count)) + 1);
    double sum = 0;
    for (long long i = 0; i < m; ++i)
        sum += s[static_cast<size_t>(i)];
    return sum / m;
}

TEST(NoiseLevel, IsBitForBitTheSortedSumWhateverTheBandLooksLike)
{
    // Shapes that put the levels unevenly over their range: most of them in a few places, far
    // outliers at either end, all equal, infinite ones.
    std::mt19937 gen(11);
    std::exponential_distribution<double> power(1);
    auto noise = [&](int n) {
        std::vector<double> s(static_cast<size_t>(n));
        for (double& v : s)
            v = 10 * std::log10(power(gen));
        return s;
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<const char*, std::vector<double>>> cases;
    cases.emplace_back("band noise in dB", noise(819));
    std::vector<double> carrier = noise(819);
    // These 20 bins are among the 81 highest of 819 levels, which the mean leaves out.
    std::fill(carrier.begin() + 400, carrier.begin() + 420, 60.0);
    cases.emplace_back("a carrier far above the noise", carrier);
    std::vector<double> deep = noise(819);
    deep[17] = -300;
    deep[600] = 1e6;
    cases.emplace_back("one bin far below and one far above: the rest share a few buckets", deep);
    std::vector<double> clustered(819);
    for (size_t i = 0; i < clustered.size(); ++i)
        clustered[i] = 1 + 1e-9 * static_cast<double>((i * 7919) % 101);
    clustered[0] = -1e12;
    clustered[1] = 1e12;
    cases.emplace_back("almost all in one bucket", clustered);
    cases.emplace_back("all equal", std::vector<double>(819, -12.25));
    std::vector<double> zeros(64, 0.0);
    for (size_t i = 0; i < zeros.size(); i += 3)
        zeros[i] = -0.0;
    zeros[10] = 1e-300;
    cases.emplace_back("signed zeros", zeros);
    // Of 100 levels the lowest 91 count: -inf is among them and inf is not, so the mean is -inf
    // and not a NaN.
    std::vector<double> infinite = noise(100);
    infinite[3] = -inf;
    infinite[50] = inf;
    cases.emplace_back("infinite levels", infinite);
    cases.emplace_back("two levels", std::vector<double>{3.5, -2});
    // All four count. From the lowest up, 0.25 and 0.5 vanish beside -1.7e308 and the sum is 0;
    // adding the two extremes first would leave 0.75. The range itself, 3.4e308, overflows a
    // double.
    cases.emplace_back("extremes of the doubles", std::vector<double>{-1.7e308, 1.7e308, 0.5, 0.25});
    for (const auto& [name, spectrum] : cases) {
        SCOPED_TRACE(name);
        double level = 7;
        NoiseLevel(spectrum, level);
        const double want = BubbleSortedTrimmedMean(spectrum);
        // A NaN is unequal even to itself, so EXPECT_EQ could not confirm one.
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(level));
        else
            EXPECT_EQ(level, want);
    }
}

} // namespace
