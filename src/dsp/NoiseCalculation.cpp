#include "dsp/NoiseCalculation.h"

#include "base/Numbers.h"

#include <algorithm>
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

void NoiseLevel(const std::vector<double>& Spectrum, double& Level)
{
    // The copy is sorted with the library's sort: the same ascending order as SortAscending
    // (equal levels are equal doubles, so their order cannot change the sum), in a fraction of
    // the quadratic sort's time, which was a third of a whole pass.
    std::vector<double> sorted = Spectrum;
    std::sort(sorted.begin(), sorted.end());
    const long long count = static_cast<long long>(sorted.size());
    long long m = rnd(0.9 * static_cast<double>(count)) + 1;
    if (m > count)
        m = count;
    if (m == 0) {
        Level = 0;
        return;
    }
    double sum = 0;
    for (long long i = 0; i < m; ++i)
        sum += sorted[i];
    Level = sum / static_cast<double>(m);
}
