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
void CheckBand(qint32 N, qint32 startBin, qint32 stopBin)
{
    if (startBin < 0 || stopBin <= startBin || stopBin > N / 2)
        throw std::runtime_error("analysed band lies outside the spectrum");
}

// The zero-power test over the lower half and the band's levels, from the 80-bit transform.
bool Levels(const TksComplex* fft, qint32 N, qint32 startBin, qint32 stopBin, double* levels)
{
    // A bin of zero power has no level; the pass ends here, so digital silence draws and
    // detects nothing. Only the band's bins are turned into levels, as nothing reads the others.
    const qint32 bins = N / 2;
    const auto power = [&fft](qint32 k) { return fft[k].Re * fft[k].Re + fft[k].Im * fft[k].Im; };
    for (qint32 k = 0; k < bins; ++k)
        if (!(power(k) > 0))
            return false;

    CheckBand(N, startBin, stopBin);
    for (qint32 k = startBin; k < stopBin; ++k)
        levels[k] = static_cast<double>(10 * std::log10(power(k)));
    return true;
}
} // namespace

bool AnalyseWindow(const qint32* window, qint32 N, const long double* hann, qint32 startBin, qint32 stopBin,
                   SplitComplex* fft, double* levels)
{
    // Samples divided by N so that full scale is about 2, windowed, in extended precision. N is
    // a power of two, so multiplying by its inverse is the division to the bit.
    const long double inverseScale = 1.0L / N;
    const qint32 bins = N / 2;
    if (N >= 16) {
        // The transform of the real window, as far as the lower half's powers go; the band's
        // powers wait as 80-bit values until silence and the band have been ruled on.
        thread_local std::vector<long double> bandPower;
        const qint32 from = std::clamp(startBin, 0, bins), to = std::clamp(stopBin, from, bins);
        bandPower.resize(static_cast<size_t>(to - from));
        bool exact = false;
        const bool positive =
            RealFFTPowers(window, hann, inverseScale, N, fft, from, to, bandPower.data(), exact);
        if (exact) {
            if (!positive)
                return false;
            CheckBand(N, startBin, stopBin);
            for (qint32 k = startBin; k < stopBin; ++k)
                levels[k] = static_cast<double>(10 * std::log10(bandPower[static_cast<size_t>(k - from)]));
            return true;
        }
    }
    // A value on the way was too small to be kept split, or the window too short for the sweeps
    // above: the transform on 80-bit points.
    const auto point = [&](qint32 k) { return hann[k] * (window[k] * inverseScale); };
    std::vector<TksComplex> x(static_cast<size_t>(N));
    for (qint32 k = 0; k < N; ++k)
        x[k].Re = point(k);
    FFTInPlaceExtended(x.data(), N, 0);
    return Levels(x.data(), N, startBin, stopBin, levels);
}
