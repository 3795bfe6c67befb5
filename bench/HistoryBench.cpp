// The hour turn and the start-up of a station that has run for ten years: 87,600 lines of
// "Hourly.dat" and a busy day of 20,000 detections, against a station with no history at all,
// side by side in one run. A turn must not grow with the years the station has been running,
// nor keep memory each time it runs.
#include "app/HeadlessViews.h"
#include "base/Numbers.h"
#include "platform/ProcessMemory.h"
#include "platform/ScriptedWaveIn.h"
#include "recording/DataFileFormats.h"
#include "station/Station.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int HistoryHours = 87600;
constexpr int DayDetections = 20000;
// The run starts before noon, so the turns timed all fall on one day.
const TDateTime StartOfRun = EncodeDateTime(2024, 3, 5, 7, 50);
constexpr int WarmUpTurns = 3;
constexpr int Turns = 12;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Ten years of finished hours up to the start of the run, and the day's detections so far.
bool WriteTenYears(const QString& root)
{
    const QString data = root + QStringLiteral("/data/");
    if (!QDir().mkpath(data))
        return false;
    QByteArray hourly = HourlyHeaderLine().toLatin1() + "\r\n";
    const TDateTime firstHour = std::floor(StartOfRun * 24.0) / 24.0 - HistoryHours / 24.0;
    for (int i = 0; i < HistoryHours; ++i) {
        const DateTimeParts t = DecodeDateTime(firstHour + (i + 0.5) / 24.0);
        hourly += HourlyLine(QString::number(t.year), TwoDigits(t.month), TwoDigits(t.day), TwoDigits(t.hour),
                             (i * 7919) % 61)
                      .toLatin1() +
                  "\r\n";
    }
    QByteArray daily = DetectionHeaderLine().toLatin1() + "\r\n";
    const TDateTime midnight = DateOf(StartOfRun);
    const double span = StartOfRun - midnight;
    for (int i = 0; i < DayDetections; ++i) {
        const TDateTime start = midnight + (i + 0.5) * span / DayDetections;
        daily += DetectionLine(start, 0.5 + i % 7, 600 + (i * 37) % 200, 8 + i % 20, 1 + i % 5).toLatin1() +
                 "\r\n";
    }
    const DateTimeParts d = DecodeDateTime(StartOfRun);
    const DetectionFileNames names =
        DetectionFileNamesIn(data, QString::number(d.year), TwoDigits(d.month), TwoDigits(d.day));
    return WriteFile(HourlyFileNameIn(data), hourly) && WriteFile(names.daily, daily);
}

// A station without a window on a root folder of its own, as the program runs it, with the
// hourly upload switched on so that the turn builds the bulletin's report too (no account is
// set, so nothing leaves the machine).
struct BenchStation {
    QTemporaryDir dir;
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>(StartOfRun);
    std::shared_ptr<ScriptedWaveInDriver> driver = std::make_shared<ScriptedWaveInDriver>();
    StationEnvironment env;
    std::unique_ptr<HeadlessViews> views;
    std::unique_ptr<Station> station;
    quint32 noise = 12345;

    explicit BenchStation(bool tenYears)
    {
        env.rootDir = dir.path();
        env.clock = clock;
        env.waveIn = driver;
        env.headless = true;
        env.raiseProcessPriority = false;
        env.credentialService = QStringLiteral("Pelorus bench");
        ok = !tenYears || WriteTenYears(dir.path());
    }
    ~BenchStation()
    {
        station.reset();
        views.reset();
    }
    bool ok = true;

    void start()
    {
        views = std::make_unique<HeadlessViews>();
        station = std::make_unique<Station>(env, *views);
        station->FormCreate();
        QCoreApplication::sendPostedEvents();
    }

    // One capture buffer of faint noise; false when the capture has none queued.
    bool deliver()
    {
        QCoreApplication::sendPostedEvents();
        const qsizetype frames = driver->roomInHeadBuffer();
        if (frames <= 0)
            return false;
        std::vector<qint16> samples(static_cast<size_t>(frames));
        for (qint16& s : samples) {
            noise = noise * 1664525u + 1013904223u;
            s = static_cast<qint16>(static_cast<int>(noise >> 24) - 128);
        }
        clock->advanceMs(
            std::llround(1000.0 * static_cast<double>(frames) / driver->openedFormat().samplesPerSec));
        driver->feed(samples);
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // The clock put a buffer before the next hour (with the timers held, which would otherwise
    // take the jump for a stalled capture), then the pass whose buffer crosses it: the turn, in
    // milliseconds of wall time, and in `cpuMs` of this thread's processor time, which the
    // waits for the disk do not blur.
    double turn(double* cpuMs = nullptr)
    {
        for (ClockTimer* t : {station->timer1(), station->timer2(), station->timer3(), station->timer5()})
            if (t)
                t->setEnabled(false);
        const double nextHour = (std::floor(clock->now() * 24.0 + 1e-9) + 1.0) / 24.0;
        clock->set(nextHour - 0.2 / 86400.0);
        const double cpu0 = ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        if (!deliver())
            return -1;
        const auto t1 = std::chrono::steady_clock::now();
        if (cpuMs)
            *cpuMs = ThreadCpuMs() - cpu0;
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    int hour() const { return station->period().CurrentHour(); }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One hour turn of each station per iteration, alternating, so both see the same machine.
void BM_HourTurnWithTenYears(benchmark::State& state)
{
    BenchStation empty(false), tenYears(true);
    if (!empty.ok || !tenYears.ok) {
        state.SkipWithError("cannot write the history");
        return;
    }
    empty.start();
    tenYears.start();
    for (BenchStation* s : {&empty, &tenYears}) {
        s->station->Uploaddatahourly1Click(true);
        // The first pass after start-up opens the hour; the turns come after it.
        if (!s->deliver()) {
            state.SkipWithError("the capture takes no buffer");
            return;
        }
    }
    // A few turns each before measuring: the first turns of a run fill what stays for the run
    // (the pictures' buffers, the fonts' caches).
    for (int i = 0; i < WarmUpTurns; ++i) {
        empty.turn();
        tenYears.turn();
    }
    std::vector<double> emptyMs, tenYearsMs, emptyCpuMs, tenYearsCpuMs;
    const qint64 rssBefore = ResidentBytes();
    for (auto _ : state) {
        double cpu = 0;
        emptyMs.push_back(empty.turn(&cpu));
        emptyCpuMs.push_back(cpu);
        tenYearsMs.push_back(tenYears.turn(&cpu));
        tenYearsCpuMs.push_back(cpu);
    }
    const qint64 rssAfter = ResidentBytes();
    if (std::min(*std::min_element(emptyMs.begin(), emptyMs.end()),
                 *std::min_element(tenYearsMs.begin(), tenYearsMs.end())) < 0 ||
        empty.hour() != tenYears.hour() || empty.hour() != DecodeDateTime(StartOfRun).hour + WarmUpTurns + Turns) {
        state.SkipWithError("a turn did not run");
        return;
    }
    state.counters["turn_ms_empty"] = Median(emptyMs);
    state.counters["turn_ms_ten_years"] = Median(tenYearsMs);
    state.counters["extra_ms"] = Median(tenYearsMs) - Median(emptyMs);
    state.counters["turn_cpu_ms_empty"] = Median(emptyCpuMs);
    state.counters["turn_cpu_ms_ten_years"] = Median(tenYearsCpuMs);
    state.counters["extra_cpu_ms"] = Median(tenYearsCpuMs) - Median(emptyCpuMs);
    // Both stations' turns together; what a turn keeps shows here.
    state.counters["rss_kb_per_turn"] =
        static_cast<double>(rssAfter - rssBefore) / 1024.0 / static_cast<double>(2 * emptyMs.size());
}
BENCHMARK(BM_HourTurnWithTenYears)->Iterations(Turns)->Unit(benchmark::kMillisecond);

// The start-up with ten years of history against one without, alternating.
void BM_StartUpWithTenYears(benchmark::State& state)
{
    std::vector<double> emptyMs, tenYearsMs;
    for (auto _ : state) {
        for (bool history : {false, true}) {
            BenchStation s(history);
            if (!s.ok) {
                state.SkipWithError("cannot write the history");
                return;
            }
            const auto t0 = std::chrono::steady_clock::now();
            s.start();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (history ? tenYearsMs : emptyMs).push_back(ms);
            if (s.station->FailedStartupStep() != 0) {
                state.SkipWithError("the start-up failed");
                return;
            }
        }
    }
    state.counters["startup_ms_empty"] = Median(emptyMs);
    state.counters["startup_ms_ten_years"] = Median(tenYearsMs);
    state.counters["extra_ms"] = Median(tenYearsMs) - Median(emptyMs);
}
BENCHMARK(BM_StartUpWithTenYears)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
