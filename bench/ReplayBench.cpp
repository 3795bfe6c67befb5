// A whole replay of a fixed synthetic recording, as `pelorus --headless --replay FILE --speed max`
// runs it: the station without a window (its views without widgets and its event archive), the
// recording on its own clock, the spectra computed on 1, 2, 4 or 8 threads. Each thread count is
// an instance of its own (BM_ReplayOnThreads/N), so a filter picks the counts a pinned run wants:
//
//     taskset -c 0-3 pelorus_bench --benchmark_filter='ReplayOnThreads/(1|4)/'
//
// Counters: audio_s_per_s_N, seconds of audio per second of wall time, and for N > 1 speedup_N,
// the rate over one thread's, in each repetition. The one-thread rate is the mean of two replays,
// one run just before the N-thread replay and one just after it, so a machine whose speed drifts
// (a shared host) moves both sides of a ratio alike, and one lucky or unlucky one-thread run
// counts for half. The time reported is the N-thread replay's alone.
#include "Recording.h"
#include "app/Environment.h"
#include "app/HeadlessViews.h"
#include "archive/StationArchive.h"
#include "base/DateTime.h"
#include "base/UtcClock.h"
#include "platform/RecordingWaveIn.h"
#include "platform/WholeFile.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>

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

// The recording, written once for every instance of the run.
const QString* Recording()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/halfanhour.wav";
    static const bool written = dir.isValid() && WriteRecording(path, HalfAnHour());
    return written ? &path : nullptr;
}

// The station without a window over a fresh root folder, as the program builds it.
struct HeadlessReplay {
    explicit HeadlessReplay(const Environment& env) : station(env, views)
    {
        archive = StartStationArchive(station, false);
        station.FormCreate();
    }
    HeadlessViews views;
    std::unique_ptr<EventArchive> archive;
    Station station;
};

// Seconds of audio per second of wall time of one replay, from start-up to its last buffer.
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
    // As the program runs a replay at full speed: no picture waits for the disk either.
    SetWholeFilesSynced(env.writeThrough);

    QEventLoop loop;
    QObject::connect(driver.get(), &RecordingWaveInDriver::recordingFinished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    const auto t0 = std::chrono::steady_clock::now();
    double wall = 0;
    {
        HeadlessReplay replay(env);
        loop.exec();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        replay.station.StopSpectraAhead();
        replay.station.Action_StopClick();
    }
    SetWholeFilesSynced(true);
    return static_cast<double>(driver->framesDelivered()) / 4000.0 / wall;
}

void BM_ReplayOnThreads(benchmark::State& state)
{
    const QString* recording = Recording();
    if (!recording) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    const auto untimedOneThread = [&] {
        state.PauseTiming();
        const double r = ReplayRate(*recording, 1);
        state.ResumeTiming();
        return r;
    };
    double rate = 0, oneThread = 0;
    for (auto _ : state) {
        const double before = threads > 1 ? untimedOneThread() : 0;
        rate = ReplayRate(*recording, threads);
        if (threads > 1)
            oneThread = (before + untimedOneThread()) / 2;
    }
    state.counters["audio_s_per_s_" + std::to_string(threads)] = rate;
    if (threads > 1) {
        state.counters["audio_s_per_s_1"] = oneThread;
        state.counters["speedup_" + std::to_string(threads)] = rate / oneThread;
    }
}
BENCHMARK(BM_ReplayOnThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
