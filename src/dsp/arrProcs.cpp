#include "dsp/arrProcs.h"

#include <cmath>
#include <utility>

// The arithmetic is that of the plain transform: one butterfly stage after another, every
// twiddle factor from the recurrence of its stage, each point through the same butterflies in
// the same order, so the result is the same to the bit. Only the loops differ, because what an
// extended-precision transform spends its time on is moving 80-bit values between the eight FPU
// registers and memory, not the arithmetic: two stages run per sweep over the array.

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;

// The factors of one stage, taken in order from the first: the recurrence of the stage's two
// sines makes every factor from the one before it.
class Twiddles {
public:
    Twiddles(std::int32_t m, std::int32_t Direction)
    {
        long double theta = Pi / m;
        if (Direction < 0)
            theta = -theta;
        const long double s = std::sin(theta / 2);
        wpr = -2 * (s * s);
        wpi = std::sin(theta);
    }
    TksComplex factor() const { return {wr, wi}; }
    void advance()
    {
        const long double w0 = wr;
        wr = wr + (wr * wpr - wi * wpi);
        wi = wi + (wi * wpr + w0 * wpi);
    }

private:
    long double wpr = 0, wpi = 0;
    long double wr = 1, wi = 0;
};

inline void Butterfly(TksComplex& a, TksComplex& b, const TksComplex w)
{
    const long double tr = w.Re * b.Re - w.Im * b.Im;
    const long double ti = w.Re * b.Im + w.Im * b.Re;
    b.Re = a.Re - tr;
    b.Im = a.Im - ti;
    a.Re = a.Re + tr;
    a.Im = a.Im + ti;
}

// One stage of span m over the whole array (only the last one, when the count is odd).
void OneStage(TksComplex* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles stage(m, Direction);
    for (std::int32_t r = 0; r < m; ++r) {
        const TksComplex w = stage.factor();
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
inline void TwoButterflyStages(TksComplex* p0, std::int32_t m, const TksComplex& w1, const TksComplex& w2,
                               const TksComplex& w3)
{
    TksComplex* p1 = p0 + m;
    TksComplex* p2 = p1 + m;
    TksComplex* p3 = p2 + m;
    long double br = p1->Re, bi = p1->Im;
    const long double t1r = w1.Re * br - w1.Im * bi;
    const long double t1i = w1.Re * bi + w1.Im * br;
    br = p3->Re;
    bi = p3->Im;
    const long double t3r = w1.Re * br - w1.Im * bi;
    const long double t3i = w1.Re * bi + w1.Im * br;
    long double a = p0->Re;
    p1->Re = a - t1r;
    const long double q0r = a + t1r;
    a = p0->Im;
    p1->Im = a - t1i;
    const long double q0i = a + t1i;
    a = p2->Re;
    p3->Re = a - t3r;
    const long double q2r = a + t3r;
    a = p2->Im;
    p3->Im = a - t3i;
    const long double q2i = a + t3i;

    const long double tr = w2.Re * q2r - w2.Im * q2i;
    const long double ti = w2.Re * q2i + w2.Im * q2r;
    p2->Re = q0r - tr;
    p0->Re = q0r + tr;
    p2->Im = q0i - ti;
    p0->Im = q0i + ti;

    Butterfly(*p1, *p3, w3);
}

// The stages of span m and 2m in one sweep. The factors r + m of the second stage come from a
// copy of its recurrence run m steps ahead.
void TwoStages(TksComplex* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles first(m, Direction);
    Twiddles second(2 * m, Direction);
    Twiddles secondAhead = second;
    for (std::int32_t r = 0; r < m; ++r)
        secondAhead.advance();
    for (std::int32_t r = 0; r < m; ++r) {
        const TksComplex w1 = first.factor(), w2 = second.factor(), w3 = secondAhead.factor();
        for (std::int32_t i = r; i < N; i += 4 * m)
            TwoButterflyStages(Data + i, m, w1, w2, w3);
        first.advance();
        second.advance();
        secondAhead.advance();
    }
}
} // namespace

void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction)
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
