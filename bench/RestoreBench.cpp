// Start-up with a busy day's daily file: today's points and bars are rebuilt from it at every
// start and every hot restart, so their cost delays detection by as much. 20,000 detections is
// a strong shower day; the start-up steps of today's charts must stay well under a second.
#include "BenchForm.h"
#include "app/Unit1.h"
#include "platform/DayCharts.h"
#include "recording/DataFileFormats.h"

#include <QChartView>
#include <QLineSeries>

#include <QFile>
#include <benchmark/benchmark.h>

namespace {

constexpr int Lines = 20000;
const TDateTime StartOfRun = EncodeDateTime(2024, 3, 5, 23, 50);

bool WriteBusyDay(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes = DetectionHeaderLine().toLatin1() + "\r\n";
    const TDateTime midnight = EncodeDateTime(2024, 3, 5);
    for (int i = 0; i < Lines; ++i) {
        const TDateTime start = midnight + (i + 0.5) * (23.8 / 24.0) / Lines;
        bytes += DetectionLine(start, 0.5 + i % 7, 600 + (i * 37) % 200, 8 + i % 20, 1 + i % 5).toLatin1() +
                 "\r\n";
    }
    return f.write(bytes) == bytes.size();
}

// The steps of today's charts as the start-up and the hot restart run them.
void BM_RestoreTodaysChartsOf20000Lines(benchmark::State& state)
{
    BenchForm b(StartOfRun);
    TForm1& f = *b.form;
    if (!WriteBusyDay(f.station().files().DailyFileName())) {
        state.SkipWithError("cannot write the daily file");
        return;
    }
    for (auto _ : state) {
        f.InitDailyBarChart();
        f.InitSNandFPeakChart();
        f.station().Read_SN_PeakFandDailyBarChartDatainDailyFile();
        f.InitVerticalBarsChart();
    }
    if (f.Series3->count() != Lines || f.Series6->count() != 23)
        state.SkipWithError("the day was not restored");
}
BENCHMARK(BM_RestoreTodaysChartsOf20000Lines)->Unit(benchmark::kMillisecond);

// The whole start-up of the window with that file, shown once restored (offscreen here).
void BM_StartUpWith20000Lines(benchmark::State& state)
{
    BenchForm b(StartOfRun);
    const QString daily = b.form->station().files().DailyFileName();
    if (!WriteBusyDay(daily)) {
        state.SkipWithError("cannot write the daily file");
        return;
    }
    Environment env = b.env;
    b.form.reset();
    for (auto _ : state) {
        TForm1 f(env);
        f.show();
        f.Chart2->grab();
        benchmark::DoNotOptimize(f.Series3->count());
        if (f.Series3->count() != Lines)
            state.SkipWithError("the day was not restored");
        f.Action_StopClick();
    }
}
BENCHMARK(BM_StartUpWith20000Lines)->Unit(benchmark::kMillisecond);

} // namespace
