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

// Sorts the lowest `m` values of `v` into ascending order in v[0 .. m - 1], for finite values
// whose span is finite and above 0. The values are dealt into as many buckets as there are
// values, by a key that never falls as the value rises, so no value of a bucket is below a value
// of an earlier one; what is left is a nearly sorted run up to the end of the m-th value's
// bucket, which an insertion sort finishes in as many moves as the buckets' pairs at most
// (the library's sort takes it when that is many). Equal levels are equal doubles, and the two
// zeros add alike, so the sum over this order is the sum over a full sort's.
struct LowestSort {
    std::vector<double> dealt;
    std::vector<unsigned> starts, keys;

    void operator()(std::vector<double>& v, double lo, double hi, size_t m)
    {
        const size_t n = v.size();
        const double scale = static_cast<double>(n) / (hi - lo);
        starts.assign(n + 1, 0);
        keys.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const auto key = static_cast<unsigned>(std::min(static_cast<size_t>((v[i] - lo) * scale), n - 1));
            keys[i] = key;
            ++starts[key + 1];
        }
        // The end of the bucket that holds the m-th value, and the pairs the buckets before it hold.
        size_t end = 0, pairs = 0;
        for (size_t b = 0; b < n; ++b) {
            const size_t size = starts[b + 1];
            starts[b + 1] += starts[b];
            if (end < m) {
                end = starts[b + 1];
                pairs += size * (size - (size > 0 ? 1 : 0)) / 2;
            }
        }
        dealt.resize(n);
        for (size_t i = 0; i < n; ++i)
            dealt[starts[keys[i]]++] = v[i];
        if (pairs > 8 * n) {
            std::sort(dealt.begin(), dealt.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            for (size_t i = 1; i < end; ++i) {
                const double x = dealt[i];
                size_t j = i;
                for (; j > 0 && dealt[j - 1] > x; --j)
                    dealt[j] = dealt[j - 1];
                dealt[j] = x;
            }
        }
        v.swap(dealt);
    }
};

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
    thread_local std::vector<double> sorted;
    thread_local LowestSort sortLowest;
    sorted.assign(Spectrum.begin(), Spectrum.end());
    double lo = sorted[0], hi = sorted[0];
    bool ordered = true; // no NaN, which no order puts in a place of its own
    for (double x : sorted) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        ordered = ordered && x == x;
    }
    if (ordered && std::isfinite(hi - lo) && hi > lo)
        sortLowest(sorted, lo, hi, static_cast<size_t>(m));
    else if (!(ordered && hi == lo))
        std::sort(sorted.begin(), sorted.end()); // the library's sort: the same order as SortAscending
    double sum = 0;
    for (long long i = 0; i < m; ++i)
        sum += sorted[static_cast<size_t>(i)];
    Level = sum / static_cast<double>(m);
}
