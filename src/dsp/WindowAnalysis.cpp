#include "dsp/WindowAnalysis.h"

#include "dsp/arrProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

void SlideIntoWindow(qint32* window, qint32 N, qint32 Q, const qint16* samples, int count)
{
    std::memmove(window, window + Q, sizeof(qint32) * static_cast<size_t>(N - Q));
    std::fill(window + (N - Q), window + N, 0);
    for (int k = 0; k < count; ++k)
        window[N - Q + k] = samples[k];
}

bool AnalyseWindow(const qint32* window, qint32 N, const long double* hann, qint32 startBin, qint32 stopBin,
                   TksComplex* fft, double* levels)
{
    // Samples divided by N so that full scale is about 2, windowed, in extended precision. N is
    // a power of two, so multiplying by its inverse is the division to the bit.
    const long double inverseScale = 1.0L / N;
    for (qint32 k = 0; k < N; ++k) {
        fft[k].Re = hann[k] * (window[k] * inverseScale);
        fft[k].Im = 0;
    }
    FFTInPlace(fft, N, 0);

    // A bin of zero power has no level; the pass ends here, so digital silence draws and
    // detects nothing. Only the band's bins are turned into levels, as nothing reads the others.
    const qint32 bins = N / 2;
    const auto power = [fft](qint32 k) { return fft[k].Re * fft[k].Re + fft[k].Im * fft[k].Im; };
    for (qint32 k = 0; k < bins; ++k)
        if (!(power(k) > 0))
            return false;

    if (startBin < 0 || stopBin <= startBin || stopBin > bins)
        throw std::runtime_error("analysed band lies outside the spectrum");
    for (qint32 k = startBin; k < stopBin; ++k)
        levels[k] = static_cast<double>(10 * std::log10(power(k)));
    return true;
}
