#pragma once
// The ten peak records the detector works on: the strongest bins of the band spectrum that lie
// apart from each other, each with the width over which it stands at or above the noise level,
// widest first. A plain function of the spectrum and the detector's figures, so it is tested
// and measured on its own.

#include <array>
#include <cstddef>

// Ten records of four doubles, record r in elements 4r .. 4r + 3: frequency (Hz), level (dB),
// width (Hz), band index. A record whose frequency is 0 is empty.
using PeaksArrayType = std::array<double, 40>;

constexpr int PeakRecords = 10;
constexpr int PeakFrequency = 0;
constexpr int PeakLevel = 1;
constexpr int PeakWidth = 2;
constexpr int PeakIndex = 3;

inline double& PeakField(PeaksArrayType& p, int record, int field)
{
    return p[4 * record + field];
}
inline double PeakField(const PeaksArrayType& p, int record, int field)
{
    return p[4 * record + field];
}

// S holds N levels, S[j] belonging to FStart + j * Resol. Record 0 is the highest bin; record r
// the highest bin farther than InterPeaksMin / 2 from every earlier record (empty when none is);
// the lowest frequency wins among equal levels. Each width is measured by walking from the peak
// to the first bin below Noise on either side; the records are then ordered by width, widest
// first, keeping the order of equal widths.
PeaksArrayType FindPeaks(const double* S, std::size_t N, double Noise, double FStart, double FStop,
                         double Resol, double InterPeaksMin);
