// A whole replay of a fixed synthetic recording, as `--replay FILE --speed max` runs it without
// a window, with the spectra computed on 1, 2, 4 and 8 threads in turn, in one run: seconds of
// audio per second of wall time for each, and the speed-up over one thread.
#include "Recording.h"
#include "app/Unit1.h"
#include "platform/RecordingWaveIn.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

namespace {

// Half an hour of a station's audio: noise with an echo about every twenty seconds, a few of
// them long bursts, across an hour turn.
SynthRecording HalfAnHour()
{
    SynthRecording r;
    r.seconds = 1800;
    r.seed = 7;
    for (int i = 0; i < 90; ++i) {
        const double t = 10 + 20 * i + (i * 7919 % 13);
        if (i % 15 == 7)
            r.echoes.push_back({t, 12, 650.0 + i * 37 % 120, 14000, 5, 1, 0.5});
        else
            r.echoes.push_back({t, 0.3 + (i % 4) * 0.2, 620.0 + i * 53 % 160, 4000.0 + i * 911 % 6000});
    }
    return r;
}

// Seconds of audio per second of wall time of one replay from start-up to the end.
double ReplayRate(const QString& recording, int threads)
{
    QTemporaryDir root;
    const qint64 start = std::llround(EncodeDateTime(2024, 3, 5, 7, 45) * MillisecondsPerDay);
    Environment env;
    env.rootDir = root.path();
    auto clock = std::make_shared<SimulatedClock>();
    clock->setMs(start);
    auto driver = std::make_shared<RecordingWaveInDriver>(RecordingFile::open(recording, nullptr), 0);
    driver->onAudioTime([clock, start](qint64 ms) { clock->setMs(start + ms); });
    env.clock = clock;
    env.waveIn = driver;
    env.headless = true;
    env.spectrumThreads = threads;
    env.raiseProcessPriority = false;
    env.writeThrough = false;

    QEventLoop loop;
    QObject::connect(driver.get(), &RecordingWaveInDriver::recordingFinished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    const auto t0 = std::chrono::steady_clock::now();
    {
        TForm1 form(env);
        loop.exec();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(driver->framesDelivered()) / 4000.0 / wall;
}

void BM_ReplayOnThreads(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString recording = dir.path() + "/halfanhour.wav";
    if (!WriteRecording(recording, HalfAnHour())) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    std::map<int, double> rate;
    for (auto _ : state)
        for (int threads : {1, 2, 4, 8})
            rate[threads] = ReplayRate(recording, threads);
    for (const auto& [threads, r] : rate) {
        state.counters["audio_s_per_s_" + std::to_string(threads)] = r;
        if (threads > 1)
            state.counters["speedup_" + std::to_string(threads)] = r / rate[1];
    }
}
BENCHMARK(BM_ReplayOnThreads)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
