#include "dsp/arrProcs.h"

#include <cmath>
#include <utility>

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;
}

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

    // Butterfly stages. The twiddle factor advances by the recurrence of the two sines, which
    // keeps the trigonometric work at two sine evaluations per stage.
    for (std::int32_t m = 1; m < N; m *= 2) {
        long double theta = Pi / m;
        if (Direction < 0)
            theta = -theta;
        const long double s = std::sin(theta / 2);
        const long double wpr = -2 * (s * s);
        const long double wpi = std::sin(theta);
        long double wr = 1;
        long double wi = 0;
        for (std::int32_t r = 0; r < m; ++r) {
            for (std::int32_t i = r; i < N; i += 2 * m) {
                TksComplex& a = Data[i];
                TksComplex& b = Data[i + m];
                const long double tr = wr * b.Re - wi * b.Im;
                const long double ti = wr * b.Im + wi * b.Re;
                b.Re = a.Re - tr;
                b.Im = a.Im - ti;
                a.Re = a.Re + tr;
                a.Im = a.Im + ti;
            }
            const long double w0 = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + w0 * wpi);
        }
    }
}
