/*
 * Maps levels to palette indices and splits a column's values and pixels into rows, keeping no
 * state of its own.
 */
#include "views/SpectrogramMath.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>

int SpectrogramLevel(double v, int amplitudeMin, int amplitudeMax)
{
    if (std::isnan(v))
        return 0;
    if (amplitudeMax == amplitudeMin)
        return v > amplitudeMin ? 255 : 0;
    // Widening one end to double first keeps the difference of two far-apart ints from
    // overflowing.
    const double scaled = (v - amplitudeMin) / (static_cast<double>(amplitudeMax) - amplitudeMin) * 255.0;
    // Clamp before rounding: an infinite level has no integer.
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<int>(std::clamp<long long>(rnd(scaled), 0, 255));
}

std::vector<SpectrogramRow> SpectrogramRows(int n, int h)
{
    std::vector<SpectrogramRow> rows;
    if (n <= 0 || h <= 0)
        return rows;
    const int count = std::min(h, n);
    // The bin quotient and the row height are real numbers, as the drawing was designed with.
    const long double perRow = static_cast<long double>(n) / count;
    const long double pixelHeight = static_cast<long double>(h) / count;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SpectrogramRow r;
        // A row's end rounds the same product as the next row's start, so no value is skipped or
        // doubled: with n = 5 and h = 2, perRow is 2.5 and the rows take 0..1 and 2..4.
        r.lo = static_cast<int>(rnd(i * perRow));
        r.hi = static_cast<int>(rnd((i + 1) * perRow)) - 1;
        r.yFrom = h - 1 - static_cast<int>(rnd(i * pixelHeight));
        r.yTo = h - 1 - static_cast<int>(rnd((i + 1) * pixelHeight));
        rows.push_back(r);
    }
    return rows;
}
