#pragma once
// The reference for the spectrum's arithmetic: the transform written as one stage per sweep,
// straight from its definition, and the band computed from a time window the plain way (divide,
// window, transform, the level of every bin, then the cut). Faster code in the program must give
// these very bits; the tests compare against them.

#include "dsp/ksMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace reference {

constexpr long double Pi = 3.141592653589793238462643383279502884L;

inline void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction)
{
    std::uint32_t j = 0;
    for (std::int32_t i = 0; i <= N - 2; ++i) {
        if (j > static_cast<std::uint32_t>(i))
            std::swap(Data[i], Data[j]);
        std::uint32_t k = static_cast<std::uint32_t>(N) >> 1;
        while (k >= 1 && j >= k) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    for (std::int32_t m = 1; m < N; m *= 2) {
        long double theta = Pi / m;
        if (Direction < 0)
            theta = -theta;
        const long double s = std::sin(theta / 2);
        const long double wpr = -2 * (s * s);
        const long double wpi = std::sin(theta);
        long double wr = 1;
        long double wi = 0;
        for (std::int32_t r = 0; r < m; ++r) {
            for (std::int32_t i = r; i < N; i += 2 * m) {
                TksComplex& a = Data[i];
                TksComplex& b = Data[i + m];
                const long double tr = wr * b.Re - wi * b.Im;
                const long double ti = wr * b.Im + wi * b.Re;
                b.Re = a.Re - tr;
                b.Im = a.Im - ti;
                a.Re = a.Re + tr;
                a.Im = a.Im + ti;
            }
            const long double w0 = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + w0 * wpi);
        }
    }
}

// The symmetric Hann window over n points, computed once as the program does.
inline std::vector<long double> Hann(std::int32_t n)
{
    std::vector<long double> w(n);
    for (std::int32_t k = 0; k < n; ++k)
        w[k] = 0.5L * (1 - std::cos(2 * Pi * k / (n - 1)));
    return w;
}

// The level of every bin of the lower half of the window's transform, through the Hann window
// `hann` of its length, in the caller's buffers (x as long as the window, levels half as long);
// false when a bin has zero power.
inline bool Levels(const std::vector<std::int32_t>& window, const std::vector<long double>& hann,
                   std::vector<TksComplex>& x, std::vector<double>& levels)
{
    const std::int32_t N = static_cast<std::int32_t>(window.size());
    for (std::int32_t k = 0; k < N; ++k) {
        x[k].Re = hann[k] * (window[k] / static_cast<long double>(N));
        x[k].Im = 0;
    }
    reference::FFTInPlace(x.data(), N, 0);
    for (std::int32_t k = 0; k < N / 2; ++k) {
        const long double p = x[k].Re * x[k].Re + x[k].Im * x[k].Im;
        if (!(p > 0))
            return false;
        levels[k] = static_cast<double>(10 * std::log10(p));
    }
    return true;
}

// The band [startBin, stopBin) of those levels; nothing when a bin has zero power.
inline std::optional<std::vector<double>>
Band(const std::vector<std::int32_t>& window, const std::vector<long double>& hann, int startBin, int stopBin)
{
    std::vector<TksComplex> x(window.size());
    std::vector<double> levels(window.size() / 2);
    if (!Levels(window, hann, x, levels))
        return std::nullopt;
    return std::vector<double>(levels.begin() + startBin, levels.begin() + stopBin);
}

// Equal to the bit; an extended real compares its 80 bits, not the padding after them.
inline bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}
inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace reference
