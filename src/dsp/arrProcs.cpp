#include "dsp/arrProcs.h"

#include <cmath>
#include <utility>
#include <vector>

// The arithmetic is that of the plain transform: one butterfly stage after another, every
// twiddle factor from the recurrence of its stage, each point through the same butterflies in
// the same order, so the result is the same to the bit. Only the loops and the storage differ,
// because what an extended-precision transform spends its time on is moving 80-bit values
// between the eight FPU registers and memory, not the arithmetic: two stages run per sweep over
// the array, and between sweeps the points wait in split form.

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;

// The two ways a real waits in memory between butterflies; the arithmetic sees only the values.
inline long double Get(const long double& x)
{
    return x;
}
inline void Put(long double& x, long double v)
{
    x = v;
}
using ::Get;
using ::Put;

// The factors of one stage, taken in order from the first: the recurrence of the stage's two
// sines makes every factor from the one before it.
template <class Point> class Twiddles {
public:
    Twiddles(std::int32_t m, std::int32_t Direction)
    {
        long double theta = Pi / m;
        if (Direction < 0)
            theta = -theta;
        const long double s = std::sin(theta / 2);
        Put(wp_.Re, -2 * (s * s));
        Put(wp_.Im, std::sin(theta));
        Put(w_.Re, 1);
        Put(w_.Im, 0);
    }
    const Point& factor() const { return w_; }
    void advance()
    {
        const long double wr = Get(w_.Re), wi = Get(w_.Im);
        const long double wpr = Get(wp_.Re), wpi = Get(wp_.Im);
        Put(w_.Re, wr + (wr * wpr - wi * wpi));
        Put(w_.Im, wi + (wi * wpr + wr * wpi));
    }

private:
    Point wp_, w_;
};

// The factors are read again from memory in every block: the compiler would keep them as
// 80-bit values, and with no register left for them they would go to the stack and back as
// 80-bit values too, the dearest move there is.
inline void Reload(TksComplex&, TksComplex&, TksComplex&) {}
inline void Reload(SplitComplex& w1, SplitComplex& w2, SplitComplex& w3)
{
    asm volatile("" : "+m"(w1), "+m"(w2), "+m"(w3));
}

template <class Point> inline void Butterfly(Point& a, Point& b, const Point& w)
{
    const long double br = Get(b.Re), bi = Get(b.Im);
    const long double tr = Get(w.Re) * br - Get(w.Im) * bi;
    const long double ti = Get(w.Re) * bi + Get(w.Im) * br;
    const long double ar = Get(a.Re), ai = Get(a.Im);
    Put(b.Re, ar - tr);
    Put(b.Im, ai - ti);
    Put(a.Re, ar + tr);
    Put(a.Im, ai + ti);
}

// One stage of span m over the whole array (only the last one, when the count is odd).
template <class Point> void OneStage(Point* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles<Point> stage(m, Direction);
    for (std::int32_t r = 0; r < m; ++r) {
        const Point w = stage.factor();
        for (std::int32_t i = r; i < N; i += 2 * m)
            Butterfly(Data[i], Data[i + m], w);
        stage.advance();
    }
}

// Within a block of 4m points, the four points i, i + m, i + 2m and i + 3m meet only each other
// in the stages of span m and 2m: the first pairs (i, i + m) and (i + 2m, i + 3m) with its factor
// r, the second pairs (i, i + 2m) with its factor r and (i + m, i + 3m) with its factor r + m.
// The statements are ordered so that at most eight values are live at a time; the results of
// i + m and i + 3m wait in the array for the second stage.
template <class Point>
inline void TwoButterflyStages(Point* p0, std::int32_t m, const Point& w1, const Point& w2, const Point& w3)
{
    Point* p1 = p0 + m;
    Point* p2 = p1 + m;
    Point* p3 = p2 + m;
    long double br = Get(p1->Re), bi = Get(p1->Im);
    const long double t1r = Get(w1.Re) * br - Get(w1.Im) * bi;
    const long double t1i = Get(w1.Re) * bi + Get(w1.Im) * br;
    br = Get(p3->Re);
    bi = Get(p3->Im);
    const long double t3r = Get(w1.Re) * br - Get(w1.Im) * bi;
    const long double t3i = Get(w1.Re) * bi + Get(w1.Im) * br;
    long double a = Get(p0->Re);
    Put(p1->Re, a - t1r);
    const long double q0r = a + t1r;
    a = Get(p0->Im);
    Put(p1->Im, a - t1i);
    const long double q0i = a + t1i;
    a = Get(p2->Re);
    Put(p3->Re, a - t3r);
    const long double q2r = a + t3r;
    a = Get(p2->Im);
    Put(p3->Im, a - t3i);
    const long double q2i = a + t3i;

    const long double tr = Get(w2.Re) * q2r - Get(w2.Im) * q2i;
    const long double ti = Get(w2.Re) * q2i + Get(w2.Im) * q2r;
    Put(p2->Re, q0r - tr);
    Put(p0->Re, q0r + tr);
    Put(p2->Im, q0i - ti);
    Put(p0->Im, q0i + ti);

    Butterfly(*p1, *p3, w3);
}

// The stages of span m and 2m in one sweep. The factors r + m of the second stage come from a
// copy of its recurrence run m steps ahead.
template <class Point> void TwoStages(Point* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles<Point> first(m, Direction);
    Twiddles<Point> second(2 * m, Direction);
    Twiddles<Point> secondAhead = second;
    for (std::int32_t r = 0; r < m; ++r)
        secondAhead.advance();
    for (std::int32_t r = 0; r < m; ++r) {
        Point w1 = first.factor(), w2 = second.factor(), w3 = secondAhead.factor();
        for (std::int32_t i = r; i < N; i += 4 * m) {
            Reload(w1, w2, w3);
            TwoButterflyStages(Data + i, m, w1, w2, w3);
        }
        first.advance();
        second.advance();
        secondAhead.advance();
    }
}

template <class Point> void Transform(Point* Data, std::int32_t N, std::int32_t Direction)
{
    // Bit-reversal reordering. j counts in bit-reversed order; the halving is an unsigned shift.
    std::uint32_t j = 0;
    for (std::int32_t i = 0; i <= N - 2; ++i) {
        if (j > static_cast<std::uint32_t>(i))
            std::swap(Data[i], Data[j]);
        std::uint32_t k = static_cast<std::uint32_t>(N) >> 1;
        while (k >= 1 && j >= k) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }

    // Butterfly stages of span 1, 2, 4, ..., N / 2, two at a time; an odd count ends with one.
    std::int32_t m = 1;
    for (; 2 * m < N; m *= 4)
        TwoStages(Data, N, m, Direction);
    if (m < N)
        OneStage(Data, N, m, Direction);
}

} // namespace

void FFTInPlaceSplit(SplitComplex* Data, std::int32_t N, std::int32_t Direction)
{
    Transform(Data, N, Direction);
}

void FFTInPlaceExtended(TksComplex* Data, std::int32_t N, std::int32_t Direction)
{
    Transform(Data, N, Direction);
}

void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction)
{
    // A NaN's payload would not survive a split store, so such input takes the 80-bit way.
    bool finite = true;
    for (std::int32_t k = 0; k < N && finite; ++k)
        finite = std::isfinite(Data[k].Re) && std::isfinite(Data[k].Im);
    if (finite && N > 1) {
        thread_local std::vector<SplitComplex> split;
        split.resize(static_cast<size_t>(N));
        SplitExactness exact;
        for (std::int32_t k = 0; k < N; ++k) {
            Put(split[k].Re, Data[k].Re);
            Put(split[k].Im, Data[k].Im);
        }
        Transform(split.data(), N, Direction);
        if (exact.ok()) {
            for (std::int32_t k = 0; k < N; ++k)
                Data[k] = {Get(split[k].Re), Get(split[k].Im)};
            return;
        }
    }
    FFTInPlaceExtended(Data, N, Direction);
}
