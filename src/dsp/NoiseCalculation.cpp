#include "dsp/NoiseCalculation.h"

#include "app/Numbers.h"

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
    std::vector<double> sorted = Spectrum;
    SortAscending(sorted);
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
