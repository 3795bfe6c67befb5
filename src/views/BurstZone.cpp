/*
 * Turns a burst's times and frequencies into a pixel rectangle of the spectrogram, then forces
 * that rectangle inside the picture.
 */
#include "views/BurstZone.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>

int BurstZone::enlargedWidth() const
{
    return static_cast<int>(rnd(width() * 1.5));
}

int BurstZone::enlargedHeight() const
{
    return static_cast<int>(rnd(height() * 1.5));
}

namespace {

// Rounds a value that may be infinite or NaN into the int range.
long long safeRnd(double v)
{
    // NaN is tested first because clamp would let it through to the rounding.
    if (std::isnan(v))
        return 0;
    return rnd(std::clamp(v, -1e9, 1e9));
}

// Holds [a, b) inside [0, limit) and at least one pixel wide.
void keepInside(long long& a, long long& b, int limit)
{
    // a goes first, since b's lower bound is a + 1. With limit 100, a = b = 100 becomes 99 and
    // 100.
    a = std::clamp<long long>(a, 0, std::max(0, limit - 1));
    b = std::clamp<long long>(b, a + 1, std::max(1, limit));
}

} // namespace

BurstZone ComputeBurstZone(int width, int height, double widthDuration, double fMin, double fMax,
                           double fPeak, double span, double waitTime, double duration)
{
    // With 1000 columns for 10 s, a wait of 3 s and a duration of 1 s, half is 50, x0 is 650 and
    // x1 is 950.
    const long long half = safeRnd(width * (duration / 2 / widthDuration));
    long long x0 = safeRnd((1 - waitTime / widthDuration) * width) - half;
    long long x1 = width - half;
    x0 = std::max<long long>(x0, 0);
    x1 = std::min<long long>(x1, width);

    long long y0 = 0;
    long long y1 = height;
    const double band = fMax - fMin;
    // Without a positive band nothing can be divided by it, so all rows stay.
    if (band > 0) {
        const long long yc = safeRnd(height * (fMax - fPeak) / band);
        const long long h = safeRnd(height * (span / band));
        y0 = std::max<long long>(yc - h / 2, 0);
        y1 = std::min<long long>(yc + h / 2, height);
    }
    keepInside(x0, x1, width);
    keepInside(y0, y1, height);
    return {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1)};
}
