// One whole pass of a capture buffer: the program's analysis of a buffer without a window (the
// spectrum, the detector and the loop period, through the very function the program's pass
// runs), and as the program runs it with its window shown (offscreen here), views and their
// repaint included. A pass has
// the buffer period of 1.024 s; the counter says how many seconds of audio one second of CPU
// processes, which is what bounds a replay at full speed.
#include "BenchForm.h"
#include "PassObjects.h"
#include "app/Unit1.h"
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
