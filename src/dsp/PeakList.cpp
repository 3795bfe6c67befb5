#include "dsp/PeakList.h"

#include "base/Numbers.h"

#include <cmath>
#include <utility>

namespace {

struct Record {
    double frequency = 0;
    double level = 0;
    double width = 0;
    double index = 0;
};

// The run of bins at or above the noise level around the peak, plus one bin on each side.
// The walk stays off the first two and the last four bins of the band and stops at its edges.
double PeakWidthAt(const double* S, long long N, double Noise, double FStart, double FStop, double Resol,
                   double frequency)
{
    auto idx = [&](double x) { return rnd((x - FStart) / Resol); };
    double lo = frequency;
    double hi = frequency;
    while (lo > FStart && lo > 0 && idx(lo) >= 2 && S[idx(lo)] >= Noise)
        lo -= Resol;
    while (hi < FStop && hi > 0 && idx(hi) < N - 4 && S[idx(hi)] >= Noise)
        hi += Resol;
    return hi - lo + Resol;
}

} // namespace

PeaksArrayType FindPeaks(const double* S, std::size_t count, double Noise, double FStart, double FStop,
                         double Resol, double InterPeaksMin)
{
    const long long N = static_cast<long long>(count);
    std::array<Record, PeakRecords> rec{};

    if (N > 0) {
        long long b = 0;
        for (long long i = 1; i < N; ++i)
            if (S[i] > S[b])
                b = i;
        rec[0] = {b * Resol + FStart, S[b], 0, static_cast<double>(b)};
    }

    const double spacing = InterPeaksMin / 2;
    for (int r = 1; r < PeakRecords; ++r) {
        Record& cur = rec[r];
        for (long long i = 0; i < N; ++i) {
            const double f = i * Resol + FStart;
            if (cur.frequency != 0 && !(S[i] > cur.level))
                continue;
            bool apart = true;
            for (int q = 0; q < r && apart; ++q)
                apart = std::fabs(f - rec[q].frequency) > spacing;
            if (apart)
                cur = {f, S[i], 0, static_cast<double>(i)};
        }
    }

    for (Record& r : rec)
        r.width = PeakWidthAt(S, N, Noise, FStart, FStop, Resol, r.frequency);

    // Ten sweeps of neighbour exchanges: a wider record moves up, equal widths keep their order.
    for (int sweep = 0; sweep < PeakRecords; ++sweep)
        for (int r = 0; r + 1 < PeakRecords; ++r)
            if (rec[r + 1].width > rec[r].width)
                std::swap(rec[r], rec[r + 1]);

    PeaksArrayType peaks{};
    for (int r = 0; r < PeakRecords; ++r) {
        PeakField(peaks, r, PeakFrequency) = rec[r].frequency;
        PeakField(peaks, r, PeakLevel) = rec[r].level;
        PeakField(peaks, r, PeakWidth) = rec[r].width;
        PeakField(peaks, r, PeakIndex) = rec[r].index;
    }
    return peaks;
}
