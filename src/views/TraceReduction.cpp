/*
 * Walks the samples once, gathering each run that shares a pixel column and appending up to four
 * of its points in index order.
 */
#include "views/TraceReduction.h"

#include <array>
#include <cmath>

QList<QPointF> ReduceTrace(const qint32* y, int n, double dx, double firstPixel, double pixelsPerSample)
{
    QList<QPointF> points;
    if (n <= 0)
        return points;
    // Negated so that a NaN scale also keeps every sample.
    if (!(pixelsPerSample > 0) || pixelsPerSample >= 1) {
        points.reserve(n);
        for (int k = 0; k < n; ++k)
            points.append(QPointF(k * dx, y[k]));
        return points;
    }
    points.reserve(static_cast<qsizetype>(4 * (n * pixelsPerSample + 2)));
    auto column = [&](int k) { return static_cast<long long>(std::floor(firstPixel + k * pixelsPerSample)); };
    int k = 0;
    while (k < n) {
        // Samples k .. end - 1 fall in one pixel column.
        const long long c = column(k);
        int end = k + 1;
        int lo = k, hi = k;
        for (; end < n && column(end) == c; ++end) {
            if (y[end] < y[lo])
                lo = end;
            if (y[end] > y[hi])
                hi = end;
        }
        const std::array<int, 4> keep{k, lo < hi ? lo : hi, lo < hi ? hi : lo, end - 1};
        int last = -1;
        // The indices never fall, so this drops repeats: samples 5 to 8 with the highest at 5 and
        // the lowest at 8 give 5, 5, 8, 8, and only 5 and 8 are appended.
        for (int j : keep)
            if (j > last) {
                points.append(QPointF(j * dx, y[j]));
                last = j;
            }
        k = end;
    }
    return points;
}
