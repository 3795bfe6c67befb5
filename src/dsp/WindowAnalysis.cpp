#include "dsp/WindowAnalysis.h"

#include "dsp/arrProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

void SlideIntoWindow(qint32* window, qint32 N, qint32 Q, const qint16* samples, int count)
{
    std::memmove(window, window + Q, sizeof(qint32) * static_cast<size_t>(N - Q));
    std::fill(window + (N - Q), window + N, 0);
    for (int k = 0; k < count; ++k)
        window[N - Q + k] = samples[k];
}

namespace {
// The zero-power test over the lower half and the band's levels, from the transform however it
// was kept.
template <class Points>
bool Levels(const Points& fft, qint32 N, qint32 startBin, qint32 stopBin, double* levels)
{
    // A bin of zero power has no level; the pass ends here, so digital silence draws and
    // detects nothing. Only the band's bins are turned into levels, as nothing reads the others.
    const qint32 bins = N / 2;
    const auto power = [&fft](qint32 k) {
        const long double re = fft.re(k), im = fft.im(k);
        return re * re + im * im;
    };
    for (qint32 k = 0; k < bins; ++k)
        if (!(power(k) > 0))
            return false;

    if (startBin < 0 || stopBin <= startBin || stopBin > bins)
        throw std::runtime_error("analysed band lies outside the spectrum");
    for (qint32 k = startBin; k < stopBin; ++k)
        levels[k] = static_cast<double>(10 * std::log10(power(k)));
    return true;
}

struct SplitPoints {
    const SplitComplex* p;
    long double re(qint32 k) const { return Get(p[k].Re); }
    long double im(qint32 k) const { return Get(p[k].Im); }
};
struct ExtendedPoints {
    const TksComplex* p;
    long double re(qint32 k) const { return p[k].Re; }
    long double im(qint32 k) const { return p[k].Im; }
};
} // namespace

bool AnalyseWindow(const qint32* window, qint32 N, const long double* hann, qint32 startBin, qint32 stopBin,
                   SplitComplex* fft, double* levels)
{
    // Samples divided by N so that full scale is about 2, windowed, in extended precision. N is
    // a power of two, so multiplying by its inverse is the division to the bit.
    const long double inverseScale = 1.0L / N;
    const auto point = [&](qint32 k) { return hann[k] * (window[k] * inverseScale); };
    {
        SplitExactness exact;
        for (qint32 k = 0; k < N; ++k) {
            Put(fft[k].Re, point(k));
            fft[k].Im = SplitReal{};
        }
        FFTInPlaceSplit(fft, N, 0);
        if (exact.ok())
            return Levels(SplitPoints{fft}, N, startBin, stopBin, levels);
    }
    // A value on the way was too small to be kept split; the transform on 80-bit points.
    std::vector<TksComplex> x(static_cast<size_t>(N));
    for (qint32 k = 0; k < N; ++k)
        x[k].Re = point(k);
    FFTInPlaceExtended(x.data(), N, 0);
    return Levels(ExtendedPoints{x.data()}, N, startBin, stopBin, levels);
}
