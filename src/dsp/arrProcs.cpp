#include "dsp/arrProcs.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// The arithmetic is that of the plain transform: one butterfly stage after another, every
// twiddle factor from the recurrence of its stage, each point through the same butterflies in
// the same order, so the result is the same to the bit. Only the loops and the storage differ,
// because what an extended-precision transform spends its time on is moving 80-bit values
// between the eight FPU registers and memory, not the arithmetic: two stages run per sweep over
// the array, between sweeps the points wait in split form, the input is read once in the first
// sweep and the output written once in the last, and the factors are worked out once per size
// and kept split.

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
class Twiddles {
public:
    Twiddles(std::int32_t m, std::int32_t Direction)
    {
        long double theta = Pi / m;
        if (Direction < 0)
            theta = -theta;
        const long double s = std::sin(theta / 2);
        wp_ = {-2 * (s * s), std::sin(theta)};
        w_ = {1, 0};
    }
    const TksComplex& factor() const { return w_; }
    void advance()
    {
        const long double wr = w_.Re, wi = w_.Im;
        w_.Re = wr + (wr * wp_.Re - wi * wp_.Im);
        w_.Im = wi + (wi * wp_.Re + wr * wp_.Im);
    }

private:
    TksComplex wp_, w_;
};

// The factors of every stage of an N-point transform, stage m's factor r at m - 1 + r, kept
// split, for each thread and direction the last size it transformed. Null when a factor would
// lose a bit split (which sines and cosines of these angles never do, being far from the
// smallest double).
const SplitComplex* SplitFactors(std::int32_t N, std::int32_t Direction)
{
    struct Table {
        std::int32_t N = 0;
        bool exact = false;
        std::vector<SplitComplex> factors;
    };
    thread_local Table tables[2];
    Table& t = tables[Direction < 0 ? 1 : 0];
    if (t.N != N) {
        t.N = N;
        t.factors.resize(static_cast<size_t>(N - 1));
        SplitExactness exact;
        for (std::int32_t m = 1; m < N; m *= 2) {
            Twiddles stage(m, Direction);
            for (std::int32_t r = 0; r < m; ++r) {
                Put(t.factors[m - 1 + r].Re, stage.factor().Re);
                Put(t.factors[m - 1 + r].Im, stage.factor().Im);
                stage.advance();
            }
        }
        t.exact = exact.ok();
    }
    return t.exact ? t.factors.data() : nullptr;
}

// The factors are read again from memory in every block: the compiler would keep them as
// 80-bit values, and with no register left for them they would go to the stack and back as
// 80-bit values too, the dearest move there is.
inline void Reload(SplitComplex& w1, SplitComplex& w2, SplitComplex& w3)
{
    asm volatile("" : "+m"(w1), "+m"(w2), "+m"(w3));
}
inline void Reload(SplitComplex& w)
{
    asm volatile("" : "+m"(w));
}
// Likewise the points that wait between two stages: read back from memory, not kept aside.
inline void Reload(TksComplex&, TksComplex&) {}
inline void Reload(SplitComplex& e1, SplitComplex& e3)
{
    asm volatile("" : "+m"(e1), "+m"(e3));
}

// Where split point k is kept. Points 128 apart (4 KB) would share a set of the data cache, and
// the strided sweeps touch dozens of such points at once, more than a set holds; moving the
// cache lines within each 4 KB by the higher bits of k spreads them over the sets. Neighbours k
// and k ^ 1 stay in one line, and for N of 256 and more every k < N stays below N.
inline std::int32_t Spread(std::int32_t k)
{
    return k ^ (((k >> 7) & 0x7F) << 1);
}

// The butterfly of a and b with the factor w, read from sa and sb and written to da and db (the
// same points, or other storage).
template <class Src, class Dst, class W>
inline void Butterfly(const Src& sa, const Src& sb, Dst& da, Dst& db, const W& w)
{
    const long double br = Get(sb.Re), bi = Get(sb.Im);
    const long double tr = Get(w.Re) * br - Get(w.Im) * bi;
    const long double ti = Get(w.Re) * bi + Get(w.Im) * br;
    const long double ar = Get(sa.Re), ai = Get(sa.Im);
    Put(db.Re, ar - tr);
    Put(db.Im, ai - ti);
    Put(da.Re, ar + tr);
    Put(da.Im, ai + ti);
}

// One stage of span m over the whole array (only the last one, when the count is odd).
void OneStage(TksComplex* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles stage(m, Direction);
    for (std::int32_t r = 0; r < m; ++r) {
        const TksComplex w = stage.factor();
        for (std::int32_t i = r; i < N; i += 2 * m)
            Butterfly(Data[i], Data[i + m], Data[i], Data[i + m], w);
        stage.advance();
    }
}

// The same from split points to the output, the factors from the table.
void OneStage(const SplitComplex* S, TksComplex* D, std::int32_t N, std::int32_t m, const SplitComplex* F)
{
    for (std::int32_t r = 0; r < m; ++r) {
        SplitComplex w = F[m - 1 + r];
        for (std::int32_t i = r; i < N; i += 2 * m) {
            Reload(w);
            Butterfly(S[Spread(i)], S[Spread(i + m)], D[i], D[i + m], w);
        }
    }
}

// Within a block of 4m points, the four points i, i + m, i + 2m and i + 3m meet only each other
// in the stages of span m and 2m: the first pairs (i, i + m) and (i + 2m, i + 3m) with its factor
// r, the second pairs (i, i + 2m) with its factor r and (i + m, i + 3m) with its factor r + m.
// The statements are ordered so that at most eight values are live at a time; the results of
// i + m and i + 3m wait in e1 and e3 for the second stage. The points are read from s0 .. s3 and
// written to d0 .. d3, which may be the same points or other storage: the sweep that reads the
// input in bit-reversed order and the one that delivers the output are the same butterflies.
// The first of the two stages: the sums of (i, i + m) and (i + 2m, i + 3m) come back in q0 and
// q2, their differences wait in e1 and e3.
template <class Src, class Wait, class W>
[[gnu::always_inline]] inline void
FirstOfTwoStages(const Src& s0, const Src& s1, const Src& s2, const Src& s3, Wait& e1, Wait& e3, const W& w1,
                 long double& q0r, long double& q0i, long double& q2r, long double& q2i)
{
    long double br = Get(s1.Re), bi = Get(s1.Im);
    const long double t1r = Get(w1.Re) * br - Get(w1.Im) * bi;
    const long double t1i = Get(w1.Re) * bi + Get(w1.Im) * br;
    br = Get(s3.Re);
    bi = Get(s3.Im);
    const long double t3r = Get(w1.Re) * br - Get(w1.Im) * bi;
    const long double t3i = Get(w1.Re) * bi + Get(w1.Im) * br;
    long double a = Get(s0.Re);
    Put(e1.Re, a - t1r);
    q0r = a + t1r;
    a = Get(s0.Im);
    Put(e1.Im, a - t1i);
    q0i = a + t1i;
    a = Get(s2.Re);
    Put(e3.Re, a - t3r);
    q2r = a + t3r;
    a = Get(s2.Im);
    Put(e3.Im, a - t3i);
    q2i = a + t3i;
}

template <class Src, class Dst, class Wait, class W>
inline void TwoButterflyStages(const Src& s0, const Src& s1, const Src& s2, const Src& s3, Dst& d0, Dst& d1,
                               Dst& d2, Dst& d3, Wait& e1, Wait& e3, const W& w1, const W& w2, const W& w3)
{
    long double q0r, q0i, q2r, q2i;
    FirstOfTwoStages(s0, s1, s2, s3, e1, e3, w1, q0r, q0i, q2r, q2i);

    const long double tr = Get(w2.Re) * q2r - Get(w2.Im) * q2i;
    const long double ti = Get(w2.Re) * q2i + Get(w2.Im) * q2r;
    Put(d2.Re, q0r - tr);
    Put(d0.Re, q0r + tr);
    Put(d2.Im, q0i - ti);
    Put(d0.Im, q0i + ti);

    Reload(e1, e3);
    Butterfly(e1, e3, d1, d3, w3);
}

// The stages of span m and 2m in one sweep over 80-bit points. The factors r + m of the second
// stage come from a copy of its recurrence run m steps ahead.
void TwoStages(TksComplex* Data, std::int32_t N, std::int32_t m, std::int32_t Direction)
{
    Twiddles first(m, Direction);
    Twiddles second(2 * m, Direction);
    Twiddles secondAhead = second;
    for (std::int32_t r = 0; r < m; ++r)
        secondAhead.advance();
    for (std::int32_t r = 0; r < m; ++r) {
        const TksComplex w1 = first.factor(), w2 = second.factor(), w3 = secondAhead.factor();
        for (std::int32_t i = r; i < N; i += 4 * m) {
            TksComplex* p = Data + i;
            TwoButterflyStages(p[0], p[m], p[2 * m], p[3 * m], p[0], p[m], p[2 * m], p[3 * m], p[m], p[3 * m],
                               w1, w2, w3);
        }
        first.advance();
        second.advance();
        secondAhead.advance();
    }
}

// The same on split points, in place. With the factors in a table the blocks go in the order of
// the array, each group of 4m points done while it is in the cache.
void TwoStages(SplitComplex* S, std::int32_t N, std::int32_t m, const SplitComplex* F)
{
    for (std::int32_t group = 0; group < N; group += 4 * m) {
        for (std::int32_t r = 0; r < m; ++r) {
            SplitComplex w1 = F[m - 1 + r], w2 = F[2 * m - 1 + r], w3 = F[3 * m - 1 + r];
            Reload(w1, w2, w3);
            const std::int32_t i = group + r;
            SplitComplex &p0 = S[Spread(i)], &p1 = S[Spread(i + m)], &p2 = S[Spread(i + 2 * m)],
                         &p3 = S[Spread(i + 3 * m)];
            TwoButterflyStages(p0, p1, p2, p3, p0, p1, p2, p3, p1, p3, w1, w2, w3);
        }
    }
}

// The same from split points to the output. The points that wait between the stages are kept
// apart and S stays as it was, so that the sweep can be run again.
void TwoStages(const SplitComplex* S, TksComplex* D, std::int32_t N, std::int32_t m, const SplitComplex* F)
{
    for (std::int32_t r = 0; r < m; ++r) {
        SplitComplex w1 = F[m - 1 + r], w2 = F[2 * m - 1 + r], w3 = F[3 * m - 1 + r];
        for (std::int32_t i = r; i < N; i += 4 * m) {
            Reload(w1, w2, w3);
            SplitComplex e1, e3;
            TwoButterflyStages(S[Spread(i)], S[Spread(i + m)], S[Spread(i + 2 * m)], S[Spread(i + 3 * m)],
                               D[i], D[i + m], D[i + 2 * m], D[i + 3 * m], e1, e3, w1, w2, w3);
        }
    }
}

// The transform on 80-bit points throughout, for input a split cannot hold.
void Transform(TksComplex* Data, std::int32_t N, std::int32_t Direction)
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

// Neither part an infinity or a NaN. In the x87 format those are the values with every bit of
// the exponent set, which the integer unit can tell without loading the value into the FPU.
inline bool Finite(const TksComplex& x)
{
#if defined(__i386__) || defined(__x86_64__)
    const auto exponentOf = [](const long double& v) {
        std::uint16_t e;
        std::memcpy(&e, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof e);
        return e & 0x7FFF;
    };
    return exponentOf(x.Re) != 0x7FFF && exponentOf(x.Im) != 0x7FFF;
#else
    return std::isfinite(x.Re) && std::isfinite(x.Im);
#endif
}

// The next j of a count in bit-reversed order over the bits of Q (a power of two).
inline void NextReversed(std::uint32_t& j, std::uint32_t Q)
{
    std::uint32_t k = Q >> 1;
    while (k >= 1 && j >= k) {
        j -= k;
        k >>= 1;
    }
    j += k;
}

// The first sweep of a transform, stages 1 and 2, reads the input in bit-reversed order: the
// block 4b .. 4b + 3 of the reordered array holds the points j, j + N/2, j + N/4 and j + 3N/4,
// where j reverses the bits of b. Returns false when a point is an infinity or a NaN, whose
// payload a split store would lose.
bool FirstSweep(const TksComplex* input, SplitComplex* D, std::int32_t N, const SplitComplex* F)
{
    const std::uint32_t Q = static_cast<std::uint32_t>(N) / 4;
    SplitComplex w1 = F[0], w2 = F[1], w3 = F[2];
    bool finite = true;
    std::uint32_t j = 0;
    for (std::uint32_t b = 0; b < Q; ++b) {
        const TksComplex &x0 = input[j], &x1 = input[j + 2 * Q], &x2 = input[j + Q], &x3 = input[j + 3 * Q];
        finite = finite && Finite(x0) && Finite(x1) && Finite(x2) && Finite(x3);
        const std::int32_t i = static_cast<std::int32_t>(4 * b);
        SplitComplex &p0 = D[Spread(i)], &p1 = D[Spread(i + 1)], &p2 = D[Spread(i + 2)],
                     &p3 = D[Spread(i + 3)];
        Reload(w1, w2, w3);
        TwoButterflyStages(x0, x1, x2, x3, p0, p1, p2, p3, p1, p3, w1, w2, w3);
        NextReversed(j, Q);
    }
    return finite;
}

// The first sweep on real points, whose imaginary parts are all +0. Then the factor 1 + 0i of
// the first stage, and of the first butterfly of the second, changes nothing: its products are
// the real part itself and a zero that leaves every sum as it was, signed zeros included, and
// every imaginary part stays +0. Only the butterfly with the second stage's other factor is
// worked out in full, on its zero imaginary parts.
void RealFirstSweep(const std::int32_t* samples, const long double* hann, long double scale, SplitComplex* D,
                    std::int32_t N, const SplitComplex* F)
{
    const std::uint32_t Q = static_cast<std::uint32_t>(N) / 4;
    SplitComplex w = F[2];
    const auto x = [&](std::uint32_t k) { return hann[k] * (samples[k] * scale); };
    std::uint32_t j = 0;
    for (std::uint32_t b = 0; b < Q; ++b) {
        const std::int32_t i = static_cast<std::int32_t>(4 * b);
        SplitComplex &p0 = D[Spread(i)], &p1 = D[Spread(i + 1)], &p2 = D[Spread(i + 2)],
                     &p3 = D[Spread(i + 3)];
        long double a = x(j), c = x(j + 2 * Q);
        const long double q1r = a - c;
        const long double q0r = a + c;
        a = x(j + Q);
        c = x(j + 3 * Q);
        Put(p3.Re, a - c);
        const long double q2r = a + c;
        Put(p2.Re, q0r - q2r);
        p2.Im = SplitReal{};
        Put(p0.Re, q0r + q2r);
        p0.Im = SplitReal{};

        Reload(w);
        const long double zero = 0;
        const long double br = Get(p3.Re);
        const long double tr = Get(w.Re) * br - Get(w.Im) * zero;
        const long double ti = Get(w.Re) * zero + Get(w.Im) * br;
        Put(p3.Re, q1r - tr);
        Put(p3.Im, zero - ti);
        Put(p1.Re, q1r + tr);
        Put(p1.Im, zero + ti);
        NextReversed(j, Q);
    }
}

// What the power spectrum reads of the last stage's result, bin k of the lower half.
struct LowerHalfPowers {
    std::int32_t firstBin, stopBin;
    long double* power;
    bool positive = true;
    void take(std::int32_t k, long double re, long double im)
    {
        const long double p = re * re + im * im;
        positive = positive && p > 0;
        if (k >= firstBin && k < stopBin)
            power[k - firstBin] = p;
    }
};

// The last two stages (span N/4 and N/2) for the lower half of the spectrum only: of each block
// of four points the sums of the second stage, bins r and r + N/4; the differences would be bins
// of the upper half.
void LastTwoStagesLowerHalf(const SplitComplex* S, std::int32_t N, const SplitComplex* F,
                            LowerHalfPowers& out)
{
    const std::int32_t m = N / 4;
    for (std::int32_t r = 0; r < m; ++r) {
        SplitComplex w1 = F[m - 1 + r], w2 = F[2 * m - 1 + r], w3 = F[3 * m - 1 + r];
        Reload(w1, w2, w3);
        const SplitComplex &s0 = S[Spread(r)], &s1 = S[Spread(r + m)], &s2 = S[Spread(r + 2 * m)],
                           &s3 = S[Spread(r + 3 * m)];
        SplitComplex e1, e3;
        long double q0r, q0i, q2r, q2i;
        FirstOfTwoStages(s0, s1, s2, s3, e1, e3, w1, q0r, q0i, q2r, q2i);

        long double tr = Get(w2.Re) * q2r - Get(w2.Im) * q2i;
        long double ti = Get(w2.Re) * q2i + Get(w2.Im) * q2r;
        out.take(r, q0r + tr, q0i + ti);

        Reload(e1, e3);
        const long double br = Get(e3.Re), bi = Get(e3.Im);
        tr = Get(w3.Re) * br - Get(w3.Im) * bi;
        ti = Get(w3.Re) * bi + Get(w3.Im) * br;
        out.take(r + m, Get(e1.Re) + tr, Get(e1.Im) + ti);
    }
}

// The last stage (span N/2) alone, when the count is odd: the sums, bins r.
void LastStageLowerHalf(const SplitComplex* S, std::int32_t N, const SplitComplex* F, LowerHalfPowers& out)
{
    const std::int32_t m = N / 2;
    for (std::int32_t r = 0; r < m; ++r) {
        SplitComplex w = F[m - 1 + r];
        Reload(w);
        const SplitComplex &a = S[Spread(r)], &b = S[Spread(r + m)];
        const long double br = Get(b.Re), bi = Get(b.Im);
        const long double tr = Get(w.Re) * br - Get(w.Im) * bi;
        const long double ti = Get(w.Re) * bi + Get(w.Im) * br;
        out.take(r, Get(a.Re) + tr, Get(a.Im) + ti);
    }
}

} // namespace

void FFTInPlaceExtended(TksComplex* Data, std::int32_t N, std::int32_t Direction)
{
    Transform(Data, N, Direction);
}

void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction)
{
    // The input is read once, in bit-reversed order, by the first sweep, and the output written
    // once by the last, each straight from the 80-bit points; the sweeps between keep them split.
    // The last sweep leaves the split points as they were, so that it can be run again on 80-bit
    // points when one of its own split stores lost a bit.
    const SplitComplex* F = N >= 16 ? SplitFactors(N, Direction) : nullptr;
    if (F) {
        thread_local std::vector<SplitComplex> split;
        split.resize(static_cast<size_t>(N));
        SplitExactness exact;
        if (FirstSweep(Data, split.data(), N, F)) {
            std::int32_t m = 4;
            for (; 8 * m <= N; m *= 4)
                TwoStages(split.data(), N, m, F);
            if (exact.ok()) {
                if (4 * m == N)
                    TwoStages(split.data(), Data, N, m, F);
                else
                    OneStage(split.data(), Data, N, m, F);
                if (exact.ok())
                    return;
                // A point waiting between the last two stages lost a bit.
                for (std::int32_t k = 0; k < N; ++k)
                    Data[k] = {Get(split[Spread(k)].Re), Get(split[Spread(k)].Im)};
                if (4 * m == N)
                    TwoStages(Data, N, m, Direction);
                else
                    OneStage(Data, N, m, Direction);
                return;
            }
        }
    }
    FFTInPlaceExtended(Data, N, Direction);
}

bool RealFFTPowers(const std::int32_t* samples, const long double* hann, long double scale, std::int32_t N,
                   SplitComplex* work, std::int32_t firstBin, std::int32_t stopBin, long double* power,
                   bool& exact)
{
    const SplitComplex* F = SplitFactors(N, 0);
    if (!F) {
        exact = false;
        return false;
    }
    SplitExactness split;
    RealFirstSweep(samples, hann, scale, work, N, F);
    std::int32_t m = 4;
    for (; 8 * m <= N; m *= 4)
        TwoStages(work, N, m, F);
    LowerHalfPowers out{firstBin, stopBin, power};
    if (4 * m == N)
        LastTwoStagesLowerHalf(work, N, F, out);
    else
        LastStageLowerHalf(work, N, F, out);
    exact = split.ok();
    return out.positive;
}
