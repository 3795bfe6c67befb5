#include "dsp/arrProcs.h"

#include "ReferenceSpectrum.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;

// e^(i 2 pi m / n), with m reduced first so that the angle stays small and exact.
TksComplex UnitRoot(long long m, long long n)
{
    const long double a = 2 * Pi * static_cast<long double>(((m % n) + n) % n) / n;
    return {std::cos(a), std::sin(a)};
}

std::vector<TksComplex> DirectTransform(const std::vector<TksComplex>& x, int direction)
{
    const long long n = static_cast<long long>(x.size());
    std::vector<TksComplex> out(x.size());
    for (long long k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (long long j = 0; j < n; ++j) {
            const TksComplex w = UnitRoot(direction < 0 ? -j * k : j * k, n);
            re += x[j].Re * w.Re - x[j].Im * w.Im;
            im += x[j].Re * w.Im + x[j].Im * w.Re;
        }
        out[k] = {re, im};
    }
    return out;
}

long double MaxDifference(const std::vector<TksComplex>& a, const std::vector<TksComplex>& b)
{
    long double worst = 0;
    for (size_t k = 0; k < a.size(); ++k)
        worst = std::max({worst, std::fabs(a[k].Re - b[k].Re), std::fabs(a[k].Im - b[k].Im)});
    return worst;
}

// Signals of the edge-case table, on N = 64 points unless they say otherwise.
using Signal = TksComplex (*)(int);
TksComplex Point(int)
{
    return {3.25L, -1.5L};
}
TksComplex Impulse(int n)
{
    return {n == 0 ? 1.0L : 0.0L, 0};
}
TksComplex One(int)
{
    return {1, 0};
}
TksComplex NAtBin0(int k)
{
    return {k == 0 ? 64.0L : 0.0L, 0};
}
TksComplex Rotating(int n)
{
    return UnitRoot(n, 64);
}
TksComplex NAtBinNMinus1(int k)
{
    return {k == 63 ? 64.0L : 0.0L, 0};
}
TksComplex NAtBin1(int k)
{
    return {k == 1 ? 64.0L : 0.0L, 0};
}
TksComplex Rotating3Of16(int n)
{
    return UnitRoot(3 * n, 16);
}
TksComplex SixteenAtBin13(int k)
{
    return {k == 13 ? 16.0L : 0.0L, 0};
}

TEST(FFTInPlace, EdgeCases)
{
    const struct {
        const char* name;
        int n, direction;
        Signal input, expected;
    } cases[]{
        {"one point is left as it is", 1, 0, Point, Point},
        {"impulse gives one in every bin", 64, 0, Impulse, One},
        {"impulse, negative direction", 64, -1, Impulse, One},
        {"constant one gives N in bin 0", 64, 0, One, NAtBin0},
        {"e^(+i 2 pi n / N), direction 0, lands in bin N - 1", 64, 0, Rotating, NAtBinNMinus1},
        {"e^(+i 2 pi n / N), direction -1, lands in bin 1", 64, -1, Rotating, NAtBin1},
        {"a positive direction counts as 0", 16, 5, Rotating3Of16, SixteenAtBin13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TksComplex> data(c.n);
        for (int i = 0; i < c.n; ++i)
            data[i] = c.input(i);
        FFTInPlace(data.data(), c.n, c.direction);
        for (int k = 0; k < c.n; ++k) {
            const TksComplex want = c.expected(k);
            EXPECT_NEAR(static_cast<double>(data[k].Re), static_cast<double>(want.Re), 1e-15) << "bin " << k;
            EXPECT_NEAR(static_cast<double>(data[k].Im), static_cast<double>(want.Im), 1e-15) << "bin " << k;
        }
    }
}

TEST(FFTInPlace, RealInputGivesConjugateBins)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 256;
    std::vector<TksComplex> x(n);
    for (auto& v : x)
        v = {u(gen), 0};
    for (int direction : {0, -1}) {
        SCOPED_TRACE(direction);
        std::vector<TksComplex> data = x;
        FFTInPlace(data.data(), n, direction);
        EXPECT_NEAR(static_cast<double>(data[0].Im), 0, 1e-17);
        EXPECT_NEAR(static_cast<double>(data[n / 2].Im), 0, 1e-17);
        for (int k = 1; k < n; ++k) {
            EXPECT_NEAR(static_cast<double>(data[k].Re - data[n - k].Re), 0, 1e-16) << k;
            EXPECT_NEAR(static_cast<double>(data[k].Im + data[n - k].Im), 0, 1e-16) << k;
        }
    }
}

// Agreement with the sum that defines the transform, close enough to show the extended
// precision: a transform carried in doubles misses by about 1e-14 at these sizes.
TEST(FFTInPlace, AgreesWithTheDirectSumInExtendedPrecision)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {2, 8, 64, 512}) {
        std::vector<TksComplex> x(n);
        for (auto& v : x)
            v = {static_cast<long double>(u(gen)) / 3, static_cast<long double>(u(gen)) / 7};
        for (int direction : {0, -1}) {
            SCOPED_TRACE(testing::Message() << "N = " << n << ", direction " << direction);
            std::vector<TksComplex> data = x;
            FFTInPlace(data.data(), n, direction);
            EXPECT_LT(static_cast<double>(MaxDifference(data, DirectTransform(x, direction))), 1e-16);
        }
    }
}

// The transform runs its stages two per sweep on values kept as pairs of doubles; every point
// must still see the butterflies and twiddle factors of the one-stage-per-sweep transform in the
// same order, so the results agree to the bit, for even and odd stage counts, both directions,
// and values a pair of doubles cannot hold.
TEST(FFTInPlace, SameBitsAsTheOneStagePerSweepTransform)
{
    std::mt19937 gen(13);
    std::normal_distribution<double> gauss(0, 0.3);
    const struct {
        const char* name;
        std::function<TksComplex(int, int)> x; // point n of N
    } inputs[]{
        {"noise",
         [&](int, int) {
             return TksComplex{gauss(gen), gauss(gen) / 5};
         }},
        {"two tones",
         [](int n, int N) {
             return TksComplex{std::sin(2 * Pi * 37.25L * n / N) + 0.25L * std::cos(2 * Pi * 5 * n / N), 0};
         }},
        {"silence", [](int, int) { return TksComplex{}; }},
        {"full scale",
         [](int n, int) {
             return TksComplex{n % 3 ? 1.99993896484375L : -2.0L, 0};
         }},
        // Values a pair of doubles cannot hold, which the transform must notice and still give.
        {"too small for a double",
         [&](int, int) {
             return TksComplex{gauss(gen) * 1e-300L, gauss(gen) * 1e-4000L};
         }},
        // Round values until the stages of span N/4 and N/2, which leave nothing a double can hold.
        {"too small for a double only in the last stages",
         [](int n, int) {
             return TksComplex{n == 2 ? 0x1p-1020L : 0.0L, n == 2 ? -0x3p-1021L : 0.0L};
         }},
        {"too large for a double",
         [&](int, int) {
             return TksComplex{gauss(gen) * 1e305L, 0};
         }},
        {"infinity",
         [](int n, int) {
             return TksComplex{n == 1 ? HUGE_VALL : 1.0L, 0};
         }},
        {"NaN with a payload",
         [](int n, int) {
             return TksComplex{1, n == 2 ? std::nanl("1") : 0.0L};
         }},
    };
    for (const auto& in : inputs) {
        for (int n : {2, 8, 64, 2048, 16384}) {
            for (int direction : {0, -1}) {
                SCOPED_TRACE(testing::Message() << in.name << ", N = " << n << ", direction " << direction);
                std::vector<TksComplex> x(n);
                for (int i = 0; i < n; ++i)
                    x[i] = in.x(i, n);
                std::vector<TksComplex> want = x;
                reference::FFTInPlace(want.data(), n, direction);
                FFTInPlace(x.data(), n, direction);
                int differing = 0;
                for (int k = 0; k < n; ++k)
                    differing += !reference::SameBits(x[k].Re, want[k].Re) ||
                                 !reference::SameBits(x[k].Im, want[k].Im);
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

TEST(FFTInPlace, TouchesOnlyTheFirstNPoints)
{
    std::vector<TksComplex> data(12, TksComplex{2, 1});
    FFTInPlace(data.data(), 8, 0);
    EXPECT_NEAR(static_cast<double>(data[0].Re), 16, 1e-15);
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(data[i].Re, 2.0L);
        EXPECT_EQ(data[i].Im, 1.0L);
    }
}

} // namespace
