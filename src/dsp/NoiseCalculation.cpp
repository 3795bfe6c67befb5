#include "dsp/NoiseCalculation.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

void SortAscending(std::vector<double>& A)
{
    long long n = static_cast<long long>(A.size()) - 1;
    bool swapped;
    do {
        swapped = false;
        for (long long i = 0; i < n; ++i) {
            if (A[i] > A[i + 1]) {
                std::swap(A[i], A[i + 1]);
                swapped = true;
            }
        }
        --n;
    } while (swapped);
}

namespace {

// The lowest `m` values of `v` in ascending order, in v[0 .. m - 1], for finite values whose
// span is finite. The values are dealt into as many buckets as there are values, by a key that
// never falls as the value rises, so every bucket holds only values that no value of a later
// bucket is below; then the buckets up to the m-th value are sorted, each on its own. Equal
// levels are equal doubles, and the two zeros add alike, so the sum over this order is the sum
// over a full sort's.
void SortLowest(std::vector<double>& v, std::vector<double>& dealt, std::vector<unsigned>& starts, double lo,
                double hi, size_t m)
{
    const size_t n = v.size();
    const double scale = static_cast<double>(n) / (hi - lo);
    auto bucket = [&](double x) { return std::min(static_cast<size_t>((x - lo) * scale), n - 1); };
    starts.assign(n + 1, 0);
    for (double x : v)
        ++starts[bucket(x) + 1];
    for (size_t b = 0; b < n; ++b)
        starts[b + 1] += starts[b];
    dealt.resize(n);
    // starts[b] is the next free place of bucket b while dealing, and its end afterwards.
    for (double x : v)
        dealt[starts[bucket(x)]++] = x;
    size_t begin = 0;
    for (size_t b = 0; b < n && begin < m; ++b) {
        const size_t end = starts[b];
        if (end - begin > 24) {
            std::sort(dealt.begin() + static_cast<std::ptrdiff_t>(begin),
                      dealt.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            for (size_t i = begin + 1; i < end; ++i) {
                const double x = dealt[i];
                size_t j = i;
                for (; j > begin && dealt[j - 1] > x; --j)
                    dealt[j] = dealt[j - 1];
                dealt[j] = x;
            }
        }
        begin = end;
    }
    v.swap(dealt);
}

} // namespace

void NoiseLevel(const std::vector<double>& Spectrum, double& Level)
{
    const long long count = static_cast<long long>(Spectrum.size());
    long long m = rnd(0.9 * static_cast<double>(count)) + 1;
    if (m > count)
        m = count;
    if (m == 0) {
        Level = 0;
        return;
    }
    // Every pass sorts a band of several hundred levels: the buffers are kept from pass to pass.
    thread_local std::vector<double> sorted, dealt;
    thread_local std::vector<unsigned> starts;
    sorted.assign(Spectrum.begin(), Spectrum.end());
    double lo = sorted[0], hi = sorted[0];
    bool ordered = true; // no NaN, which no order puts in a place of its own
    for (double x : sorted) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        ordered = ordered && x == x;
    }
    if (ordered && std::isfinite(hi - lo) && hi > lo)
        SortLowest(sorted, dealt, starts, lo, hi, static_cast<size_t>(m));
    else if (!(ordered && hi == lo))
        std::sort(sorted.begin(), sorted.end()); // the library's sort: the same order as SortAscending
    double sum = 0;
    for (long long i = 0; i < m; ++i)
        sum += sorted[static_cast<size_t>(i)];
    Level = sum / static_cast<double>(m);
}
