// One whole pass of a capture buffer: the program's analysis of a buffer without a window (the
// spectrum, the detector and the loop period, through the very function the program's pass
// runs), and as the program runs it with its window shown (offscreen here), views and their
// repaint included. A pass has
// the buffer period of 1.024 s; the counter says how many seconds of audio one second of CPU
// processes, which is what bounds a replay at full speed.
#include "BenchForm.h"
#include "PassObjects.h"
#include "app/Unit1.h"
#include "dsp/EchoClassifier.h"
#include "dsp/EchoFollower.h"
#include "platform/ScriptedWaveIn.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Band noise with an echo in one buffer of every 40, so the detector runs all its states.
struct EchoBuffers {
    std::vector<std::vector<qint16>> buffers;
    size_t next = 0;

    EchoBuffers()
    {
        std::mt19937 gen(11);
        std::normal_distribution<double> noise(0, 300);
        for (int b = 0; b < 40; ++b) {
            std::vector<qint16> samples(4096);
            for (int k = 0; k < 4096; ++k) {
                double v = noise(gen);
                if (b == 20 && k > 1000)
                    v += 12000 * std::exp(-(k - 1000) / 2000.0) * std::sin(2 * M_PI * 700 * k / 4000.0);
                samples[static_cast<size_t>(k)] = static_cast<qint16>(std::lround(v));
            }
            buffers.push_back(std::move(samples));
        }
    }

    std::vector<qint16>& nextBuffer(SimulatedClock& clock)
    {
        clock.advanceMs(1024);
        return buffers[next++ % buffers.size()];
    }
};

void BM_PassWithoutViews(benchmark::State& state)
{
    PassObjects p;
    EchoBuffers echo;
    PassViews none;
    for (auto _ : state) {
        const std::vector<qint16>& b = echo.nextBuffer(p.clock);
        RunDetectionPass(p.spectrum, p.detector, p.loop, b.data(), static_cast<int>(b.size()), p.band,
                         p.clock, none);
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(1.024 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassWithoutViews)->Unit(benchmark::kMillisecond);

// The same pass with the echo follower after the detector's step, as the station runs it, and
// every profile it hands back classed: beside BM_PassWithoutViews, what following echoes adds.
void BM_PassWithEchoFollower(benchmark::State& state)
{
    PassObjects p;
    EchoBuffers echo;
    struct Following : PassViews {
        PassObjects* p = nullptr;
        EchoFollower follower;
        int classed = 0;
        void DetectorStepped(const DetectorEvents& events) override
        {
            if (const std::optional<EchoProfile> profile = follower.Step(
                    p->spectrum.Selected_Spectrum(), BandScale{600, p->spectrum.SpectrumResol()},
                    p->detector.AveragePower(), events, p->detector.PAFreq2()))
                classed += ClassifyEcho(*profile) != EchoClass::Unknown;
        }
    } views;
    views.p = &p;
    for (auto _ : state) {
        const std::vector<qint16>& b = echo.nextBuffer(p.clock);
        RunDetectionPass(p.spectrum, p.detector, p.loop, b.data(), static_cast<int>(b.size()), p.band,
                         p.clock, views);
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(1.024 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["echoes_classed"] = views.classed;
}
BENCHMARK(BM_PassWithEchoFollower)->Unit(benchmark::kMillisecond);

// One pass of the follower on its own while it follows an echo, the costliest of its passes: it
// measures the echo and counts the raised bins of the whole band.
void BM_EchoFollowerStepWhileFollowing(benchmark::State& state)
{
    std::vector<double> band(819);
    std::mt19937 gen(3);
    std::normal_distribution<double> level(-10, 5);
    for (double& v : band)
        v = level(gen);
    for (int i = 380; i < 420; ++i)
        band[static_cast<size_t>(i)] = 20 - std::abs(i - 400) * 0.2;
    EchoFollower follower(EchoFollowing{15, 10, 10, 3, 15});
    DetectorEvents rising, detected;
    rising.preAlert = true;
    detected.alert = true;
    const BandScale scale{600, 2000.0 / 8192};
    follower.Step(band, scale, -12, rising, 697.7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(follower.Step(band, scale, -12, detected, 697.7));
        // A profile keeps at most an hour of passes; a new echo before that, so every step measures.
        if (follower.Profile().size() >= 1000) {
            state.PauseTiming();
            follower.Reset();
            follower.Step(band, scale, -12, rising, 697.7);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_EchoFollowerStepWhileFollowing)->Unit(benchmark::kMicrosecond);

void BM_PassWithViews(benchmark::State& state)
{
    BenchForm bf;
    bf.form->show();
    TForm1& f = *bf.form;
    EchoBuffers echo;
    for (auto _ : state) {
        std::vector<qint16>& b = echo.nextBuffer(*bf.clock);
        qint32 size = static_cast<qint32>(b.size() * 2);
        f.station().AudioIn1BufferFilled(reinterpret_cast<char*>(b.data()), size);
        // The repaint of what the pass changed, which the event loop runs right after it.
        QCoreApplication::processEvents();
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(1.024 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassWithViews)->Unit(benchmark::kMillisecond);

} // namespace
