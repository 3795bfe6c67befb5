// The FFT of the pass beside FFTW's long-double transform of the same input, the spectrum part
// of a pass, and one call of the detector.
#include "PassObjects.h"
#include "ReferenceSpectrum.h"
#include "dsp/NoiseCalculation.h"
#include "dsp/PeakList.h"
#include "dsp/WindowAnalysis.h"
#include "dsp/arrProcs.h"
#include "platform/ScriptedWaveIn.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#ifdef PELORUS_HAVE_FFTWL
#include <fftw3.h>
#endif

namespace {

constexpr int N = 16384;

std::vector<TksComplex> WindowedNoise()
{
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<TksComplex> x(N);
    for (int k = 0; k < N; ++k)
        x[k] = {0.5L * (1 - std::cos(2 * 3.141592653589793238L * k / (N - 1))) * noise(gen), 0};
    return x;
}

void BM_FFTInPlace(benchmark::State& state)
{
    const std::vector<TksComplex> input = WindowedNoise();
    std::vector<TksComplex> data(N);
    for (auto _ : state) {
        data = input;
        FFTInPlace(data.data(), N, 0);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_FFTInPlace)->Unit(benchmark::kMicrosecond);

#ifdef PELORUS_HAVE_FFTWL
// A planned in-place FFTW transform. Its complex type has the layout of ours, so the input is
// brought in with one block copy, as ours is with the vector's assignment: the two sides time
// the same copy and differ only in the transform.
static_assert(sizeof(fftwl_complex) == sizeof(TksComplex) && offsetof(TksComplex, Im) == sizeof(long double));
struct FftwlTransform {
    fftwl_complex* data = fftwl_alloc_complex(N);
    fftwl_plan plan = fftwl_plan_dft_1d(N, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    ~FftwlTransform()
    {
        fftwl_destroy_plan(plan);
        fftwl_free(data);
    }
    void run(const std::vector<TksComplex>& input)
    {
        std::memcpy(data, input.data(), sizeof(fftwl_complex) * N);
        fftwl_execute(plan);
    }
};

void BM_Fftwl(benchmark::State& state)
{
    const std::vector<TksComplex> input = WindowedNoise();
    FftwlTransform fftw;
    for (auto _ : state) {
        fftw.run(input);
        benchmark::DoNotOptimize(fftw.data);
    }
}
BENCHMARK(BM_Fftwl)->Unit(benchmark::kMicrosecond);

// Both transforms in turn in every iteration, so the ratio comes from the same run; also checks
// that they agree (FFTW_BACKWARD is the e^(+i...) direction of Direction 0).
void BM_FFTInPlaceOverFftwl(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<TksComplex> input = WindowedNoise();
    std::vector<TksComplex> data(N);
    FftwlTransform fftw;
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        data = input;
        FFTInPlace(data.data(), N, 0);
        const auto t1 = Clock::now();
        fftw.run(input);
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(fftw.data);
    }
    long double worst = 0;
    for (int k = 0; k < N; ++k)
        worst = std::max(
            {worst, std::fabs(data[k].Re - fftw.data[k][0]), std::fabs(data[k].Im - fftw.data[k][1])});
    if (worst > 1e-15L)
        state.SkipWithError("FFTInPlace and fftwl disagree");
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
    state.counters["fftwl_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
    state.counters["ratio"] = static_cast<double>(ours.count()) / static_cast<double>(theirs.count());
}
BENCHMARK(BM_FFTInPlaceOverFftwl)->Unit(benchmark::kMicrosecond);

// The spectrum of one window as the pass works it out (window, transform of the real samples, the
// zero-power test over the lower half, the band's levels) beside FFTW's planned real-input
// transform of the same windowed points alone, in turn in every iteration; also checks that the
// band's powers agree.
void BM_AnalyseWindowOverFftwlReal(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::mt19937 gen(6);
    std::normal_distribution<double> noise(0, 300);
    std::vector<qint32> window(N);
    for (auto& s : window)
        s = static_cast<qint32>(std::clamp(std::lround(noise(gen)), -32768L, 32767L));
    const std::vector<long double> hann = reference::Hann(N);
    std::vector<long double> points(N);
    for (int k = 0; k < N; ++k)
        points[k] = hann[k] * (window[k] / static_cast<long double>(N));
    constexpr int StartBin = 2458, StopBin = 3277;
    std::vector<SplitComplex> fft(N);
    std::vector<double> levels(N / 2);
    long double* in = fftwl_alloc_real(N);
    fftwl_complex* out = fftwl_alloc_complex(N / 2 + 1);
    const fftwl_plan plan = fftwl_plan_dft_r2c_1d(N, in, out, FFTW_MEASURE);
    Clock::duration ours{}, theirs{};
    bool sound = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sound = sound &&
                AnalyseWindow(window.data(), N, hann.data(), StartBin, StopBin, fft.data(), levels.data());
        const auto t1 = Clock::now();
        std::memcpy(in, points.data(), sizeof(long double) * N);
        fftwl_execute(plan);
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(levels.data());
        benchmark::DoNotOptimize(out);
    }
    double worst = 0;
    for (int k = StartBin; k < StopBin; ++k)
        worst = std::max(worst,
                         std::fabs(levels[k] - static_cast<double>(10 * std::log10(out[k][0] * out[k][0] +
                                                                                   out[k][1] * out[k][1]))));
    fftwl_destroy_plan(plan);
    fftwl_free(out);
    fftwl_free(in);
    if (!sound || worst > 1e-9)
        state.SkipWithError("AnalyseWindow and fftwl disagree");
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
    state.counters["fftwl_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
    state.counters["ratio"] = static_cast<double>(ours.count()) / static_cast<double>(theirs.count());
}
BENCHMARK(BM_AnalyseWindowOverFftwlReal)->Unit(benchmark::kMicrosecond);
#endif

std::vector<qint16> NoiseBuffer(std::mt19937& gen)
{
    std::normal_distribution<double> noise(0, 300);
    std::vector<qint16> b(4096);
    for (auto& s : b)
        s = static_cast<qint16>(std::lround(noise(gen)));
    return b;
}

// Slide, window, FFT, power spectrum and band: the spectrum part of one pass.
void BM_SlideAndTransform(benchmark::State& state)
{
    PassObjects p;
    std::mt19937 gen(2);
    const std::vector<qint16> b = NoiseBuffer(gen);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.spectrum.SlideAndTransform(b.data(), 4096));
}
BENCHMARK(BM_SlideAndTransform)->Unit(benchmark::kMicrosecond);

// The spectrum of the pass and its transform beside the plain ones they must equal to the bit
// (one stage per sweep, a division per sample, the level of every bin), in turn in every
// iteration, so the ratios come from the same run.
void BM_SpectrumOverPlainSpectrum(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    PassObjects p;
    SpectrumAnalyser& f = p.spectrum;
    std::mt19937 gen(5);
    for (int i = 0; i < 4; ++i) {
        const std::vector<qint16> b = NoiseBuffer(gen);
        f.SlideWindow(b.data(), 4096);
    }
    const std::vector<TksComplex> input = WindowedNoise();
    std::vector<TksComplex> data(N);
    const std::vector<long double> hann = reference::Hann(N);
    std::vector<double> levels(N / 2);
    Clock::duration fft{}, plainFft{}, spectrum{}, plainSpectrum{};
    bool same = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        data = input;
        FFTInPlace(data.data(), N, 0);
        const auto t1 = Clock::now();
        data = input;
        reference::FFTInPlace(data.data(), N, 0);
        const auto t2 = Clock::now();
        f.TransformWindow();
        const auto t3 = Clock::now();
        const bool plain = reference::Levels(f.TimeBufferInt(), hann, data, levels);
        const auto t4 = Clock::now();
        fft += t1 - t0;
        plainFft += t2 - t1;
        spectrum += t3 - t2;
        plainSpectrum += t4 - t3;
        same = same && plain &&
               std::equal(f.Selected_Spectrum().begin(), f.Selected_Spectrum().end(),
                          levels.begin() + f.start_bin());
    }
    if (!same)
        state.SkipWithError("the band differs from the plain spectrum's");
    const double n = static_cast<double>(state.iterations());
    const auto us = [n](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / n;
    };
    state.counters["fft_us"] = us(fft);
    state.counters["fft_ratio"] = us(fft) / us(plainFft);
    state.counters["spectrum_us"] = us(spectrum);
    state.counters["spectrum_ratio"] = us(spectrum) / us(plainSpectrum);
}
BENCHMARK(BM_SpectrumOverPlainSpectrum)->Unit(benchmark::kMicrosecond);

// One call of the detector on the band of a noise window; most of it is the noise estimate's
// quadratic sort.
void BM_CalculatePowerMetrics2(benchmark::State& state)
{
    PassObjects p;
    std::mt19937 gen(3);
    for (int i = 0; i < 4; ++i) {
        const std::vector<qint16> b = NoiseBuffer(gen);
        p.spectrum.SlideAndTransform(b.data(), 4096);
    }
    const std::vector<double> band = p.spectrum.Selected_Spectrum();
    for (auto _ : state) {
        const DetectorEvents e =
            p.detector.Step(band, 600, 800, p.spectrum.SpectrumResol(), SensitivitySpan(50), p.clock.now());
        benchmark::DoNotOptimize(e.peaks.data());
    }
}
BENCHMARK(BM_CalculatePowerMetrics2)->Unit(benchmark::kMicrosecond);

void BM_NoiseLevel(benchmark::State& state)
{
    std::mt19937 gen(4);
    std::exponential_distribution<double> power(1);
    std::vector<double> band(819);
    for (auto& v : band)
        v = 10 * std::log10(power(gen));
    double level = 0;
    for (auto _ : state) {
        NoiseLevel(band, level);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_NoiseLevel)->Unit(benchmark::kMicrosecond);

} // namespace
