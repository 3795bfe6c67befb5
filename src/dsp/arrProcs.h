#pragma once
// The radix-2 FFT the buffer pass runs on every analysis window, in 80-bit extended precision.

#include "dsp/ksMath.h"

#include <cstdint>

// Replaces Data[0 .. N-1] by its discrete Fourier transform, without scaling. Direction < 0
// takes the exponent e^(-2 pi i n k / N), Direction >= 0 takes e^(+2 pi i n k / N) (the pass
// uses 0). N must be a power of two and Data must hold at least N points; neither is checked,
// so a caller that breaks either gets a wrong result or reads past the array.
void FFTInPlace(TksComplex* Data, std::int32_t N, std::int32_t Direction);
