#pragma once
// A complex number of two 80-bit extended reals, real part first, as the FFT works on it.
struct TksComplex {
    long double Re = 0.0L;
    long double Im = 0.0L;
};
