#pragma once
// The radix-2 FFT the buffer pass runs on every analysis window, in 80-bit extended precision.

#include "dsp/ksMath.h"

#include <cfenv>
#include <cstdint>
#include <limits>

// Replaces Data[0 .. N-1] by its discrete Fourier transform, without scaling. Direction < 0
// takes the exponent e^(-2 pi i n k / N), Direction >= 0 takes e^(+2 pi i n k / N) (the pass
// uses 0). N must be a power of two and Data must hold at least N points; neither is checked,
// so a caller that breaks either gets a wrong result or reads past the array.
void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction);

// An extended real kept in memory as two doubles, head - rest, where head is the value rounded
// to a double and rest what that rounding added. Both move between the FPU and memory several
// times faster than the 80-bit value itself, and the difference gives the 80-bit value back to
// the bit, as long as it is zero or lies between about 1e-304 and 1e308 in size: then rest, a
// number of at most 12 significant bits, is a double too. Outside that range a store loses bits,
// and the FPU raises its underflow, overflow or invalid flag, which SplitExactness watches.
struct SplitReal {
    double head = 0;
    double rest = 0;
};
struct SplitComplex {
    SplitReal Re, Im;
};

inline long double Get(const SplitReal& x)
{
    return static_cast<long double>(x.head) - x.rest;
}

inline void Put(SplitReal& x, long double v)
{
#if defined(__i386__) || defined(__x86_64__)
    // The rounding to a double has to happen: the compiler may otherwise keep the unrounded
    // value in a register and find a rest of zero.
    asm("fstl %0" : "=m"(x.head) : "t"(v));
#else
    const volatile double head = static_cast<double>(v);
    x.head = head;
#endif
    x.rest = static_cast<double>(x.head - v);
}

// Watches the FPU over a stretch of split stores and transforms: ok() is false when one of them
// may have lost a bit, and the work must be done again on 80-bit values. The caller's exception
// flags are back as they were when it goes.
class SplitExactness {
public:
    SplitExactness()
    {
        fegetexceptflag(&saved_, FE_ALL_EXCEPT);
        feclearexcept(Lossy);
    }
    ~SplitExactness() { fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
    SplitExactness(const SplitExactness&) = delete;
    SplitExactness& operator=(const SplitExactness&) = delete;
    bool ok() const { return Holds && fetestexcept(Lossy) == 0; }

private:
    // Where a long double has more than 64 bits of mantissa, rest would not fit in a double.
    static constexpr bool Holds = std::numeric_limits<long double>::digits <= 64;
    static constexpr int Lossy = FE_UNDERFLOW | FE_OVERFLOW | FE_INVALID;
    fexcept_t saved_{};
};

// FFTInPlace on the 80-bit points themselves, for a caller whose split transform lost a bit.
void FFTInPlaceExtended(TksComplex* Data, std::int32_t N, std::int32_t Direction);

// The transform FFTInPlace(x, N, 0) of the N real points x[k] = hann[k] * (samples[k] * scale),
// reduced to what a power spectrum of its lower half reads, with the same arithmetic for every
// value it delivers, so the same bits: power[k - firstBin] receives re * re + im * im of bin k
// for firstBin <= k < stopBin (a range within 0 .. N/2 - 1). True when every bin of the lower
// half has a power above zero. N is a power of two of at least 16, and work holds N points for
// the stages between. All of it holds only if exact comes back true; false means a value on the
// way could not be kept split, and the work must be done again on 80-bit values.
bool RealFFTPowers(const std::int32_t* samples, const long double* hann, long double scale, std::int32_t N,
                   SplitComplex* work, std::int32_t firstBin, std::int32_t stopBin, long double* power,
                   bool& exact);
