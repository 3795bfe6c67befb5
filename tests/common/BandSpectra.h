#pragma once
// Hand-made band spectra of the default 600 to 800 Hz band, for feeding the detector directly.

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bands {

constexpr double FStart = 600;
constexpr double FStop = 800;
constexpr double Resol = 2000.0 / 8192;
constexpr int BandBins = 819;

inline double Freq(int bin)
{
    return FStart + bin * Resol;
}

// A noise floor near -10 dB whose every other bin lies 1 dB above the noise level: those bins
// make narrow records, one bin above the noise.
inline std::vector<double> Floor()
{
    std::vector<double> s(BandBins);
    for (int i = 0; i < BandBins; ++i)
        s[i] = -10 + (i % 2 ? 1 : -1);
    return s;
}

// A peak of `level` at `center`, falling by 0.05 dB a bin to `halfWidth` bins either side, with a
// low floor bin at each end: a run of 2 halfWidth + 1 bins above the noise, so its width is
// (2 halfWidth + 3) bins.
inline std::vector<double> Tone(std::vector<double> s, int center, double level, int halfWidth)
{
    for (int d = -halfWidth; d <= halfWidth; ++d)
        s[center + d] = std::max(s[center + d], level - 0.05 * std::abs(d));
    for (int edge : {center - halfWidth - 1, center + halfWidth + 1})
        if (edge >= 0 && edge < static_cast<int>(s.size()))
            s[edge] = std::min(s[edge], -11.0);
    return s;
}
inline std::vector<double> Tone(int center, double level, int halfWidth)
{
    return Tone(Floor(), center, level, halfWidth);
}

// Levels 10 dB over a floor of -10 dB stand about 20 dB above the estimated noise.
constexpr double EchoLevel = 10;
constexpr int EchoCenter = 400;
constexpr int EchoHalfWidth = 50; // 25.1 Hz wide, above the 20 Hz of sensitivity 50

} // namespace bands
