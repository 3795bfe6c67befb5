#include "dsp/PeakList.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The records as the definition finds them, one sweep over the band for each record, every bin
// tested against every earlier record.
void FindRecordsBySweeps(std::array<Record, PeakRecords>& rec, const double* S, long long N, double FStart,
                         double Resol, double spacing)
{
    if (N > 0) {
        long long b = 0;
        for (long long i = 1; i < N; ++i)
            if (S[i] > S[b])
                b = i;
        rec[0] = {b * Resol + FStart, S[b], 0, static_cast<double>(b)};
    }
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
}

// The same records from one reading of the band, for the usual case: no NaN among the levels,
// positive frequencies rising with the bin, a spacing of zero or more. Then a sweep takes the
// first of the highest bins not too close to an earlier record; the bins too close to a record
// are one run around it (the distance only grows away from it), marked once the record is found.
// A block of bins with none marked is passed by its highest bin, found in the one reading.
class BlockedBand {
public:
    static constexpr long long Block = 32;

    BlockedBand(const double* S, long long N) : S_(S), N_(N)
    {
        const long long blocks = (N + Block - 1) / Block;
        top_.resize(static_cast<size_t>(blocks));
        marked_.assign(static_cast<size_t>(blocks), 0);
        close_.assign(static_cast<size_t>(N), 0);
        for (long long k = 0; k < blocks; ++k) {
            long long b = k * Block;
            const long long end = std::min(N, b + Block);
            for (long long i = b; i < end; ++i) {
                nan_ = nan_ || S[i] != S[i];
                if (S[i] > S[b])
                    b = i;
            }
            top_[static_cast<size_t>(k)] = b;
        }
    }
    bool hasNaN() const { return nan_; }

    // The first of the highest unmarked bins; -1 when every bin is marked.
    long long highestUnmarked() const
    {
        long long best = -1;
        auto consider = [&](long long i) {
            if (best < 0 || S_[i] > S_[best])
                best = i;
        };
        for (size_t k = 0; k < top_.size(); ++k) {
            const long long b = static_cast<long long>(k) * Block;
            const long long end = std::min(N_, b + Block);
            if (marked_[k] == 0) {
                consider(top_[k]);
            } else if (marked_[k] < end - b) {
                for (long long i = b; i < end; ++i)
                    if (!close_[static_cast<size_t>(i)])
                        consider(i);
            }
        }
        return best;
    }

    // Marks the bins whose distance `far` says are not apart from bin `at`, walking out from it.
    template <class Far> void markAround(long long at, Far far)
    {
        for (long long i = at; i >= 0 && !far(i); --i)
            mark(i);
        for (long long i = at + 1; i < N_ && !far(i); ++i)
            mark(i);
    }

private:
    void mark(long long i)
    {
        if (!close_[static_cast<size_t>(i)]) {
            close_[static_cast<size_t>(i)] = 1;
            ++marked_[static_cast<size_t>(i / Block)];
        }
    }

    const double* S_;
    long long N_;
    bool nan_ = false;
    std::vector<long long> top_;
    std::vector<long long> marked_;
    std::vector<char> close_;
};

bool FindRecordsInOneReading(std::array<Record, PeakRecords>& rec, const double* S, long long N,
                             double FStart, double Resol, double spacing)
{
    if (N <= 0 || !(FStart > 0) || !(Resol > 0) || !(spacing >= 0) ||
        !std::isfinite((N - 1) * Resol + FStart))
        return false;
    BlockedBand band(S, N);
    if (band.hasNaN())
        return false;
    for (int r = 0; r < PeakRecords; ++r) {
        const long long i = band.highestUnmarked();
        if (i < 0)
            break; // no bin is apart from the records found: the rest stay empty
        const double f = i * Resol + FStart;
        rec[static_cast<size_t>(r)] = {f, S[i], 0, static_cast<double>(i)};
        band.markAround(i, [&](long long j) { return std::fabs((j * Resol + FStart) - f) > spacing; });
    }
    return true;
}

} // namespace

PeaksArrayType FindPeaks(const double* S, std::size_t count, double Noise, double FStart, double FStop,
                         double Resol, double InterPeaksMin)
{
    const long long N = static_cast<long long>(count);
    std::array<Record, PeakRecords> rec{};
    const double spacing = InterPeaksMin / 2;
    if (!FindRecordsInOneReading(rec, S, N, FStart, Resol, spacing))
        FindRecordsBySweeps(rec, S, N, FStart, Resol, spacing);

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
