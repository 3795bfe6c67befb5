// The views' share of a pass: scrolling the spectrogram, drawing its newest column and refilling
// the signal chart, offscreen; and, beside it, the chart refilled with every sample.
#include "BenchForm.h"
#include "StationTestPeer.h"
#include "app/Unit1.h"
#include "platform/ScriptedWaveIn.h"

#include <QChartView>
#include <QLineSeries>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct ViewsForm : BenchForm {
    std::vector<double> band;

    ViewsForm() : BenchForm(EncodeDateTime(2024, 3, 5, 7, 15, 30))
    {
        StationTestPeer::setAmplitudes(form->station(), 0, 40);

        std::mt19937 gen(7);
        std::normal_distribution<double> noise(15, 4);
        band.resize(819);
        for (double& v : band)
            v = noise(gen);
        // Four buffers of noise and a tone fill the time window.
        std::normal_distribution<double> samples(0, 3000);
        std::vector<qint16> buffer(4096);
        for (int quarter = 0, k = 0; quarter < 4; ++quarter) {
            for (qint16& v : buffer)
                v = static_cast<qint16>(samples(gen) + 8000 * std::sin(k++ * 0.3));
            StationTestPeer::spectrum(form->station()).SlideWindow(buffer.data(), 4096);
        }
        // Lay the chart out at its size once, as the shown window has it.
        form->Chart1->grab();
    }

    // A buffer's worth of time, so a minute mark is drawn once every 59 passes.
    void nextBuffer() { clock->advanceMs(1024); }
};

void BM_SpectrogramColumn(benchmark::State& state)
{
    ViewsForm v;
    TForm1& f = *v.form;
    for (auto _ : state) {
        v.nextBuffer();
        StationTestPeer::drawColumn(f.station(), v.band);
    }
}
BENCHMARK(BM_SpectrogramColumn)->Unit(benchmark::kMicrosecond);

void BM_SignalChartRefill(benchmark::State& state)
{
    ViewsForm v;
    for (auto _ : state)
        v.form->RefillTimeChart();
}
BENCHMARK(BM_SignalChartRefill)->Unit(benchmark::kMicrosecond);

// Column, minute mark and chart refill, then the chart's repaint that the event loop does after
// the pass (rendered here with grab()).
void BM_ViewsShareOfPass(benchmark::State& state)
{
    ViewsForm v;
    TForm1& f = *v.form;
    for (auto _ : state) {
        v.nextBuffer();
        StationTestPeer::drawColumn(f.station(), v.band);
        f.RefillTimeChart();
        benchmark::DoNotOptimize(f.Chart1->grab());
    }
}
BENCHMARK(BM_ViewsShareOfPass)->Unit(benchmark::kMicrosecond);

// What the chart costs with all 16384 points, for comparison.
void BM_SignalChartEverySample(benchmark::State& state)
{
    ViewsForm v;
    TForm1& f = *v.form;
    QList<QPointF> all;
    const std::vector<qint32>& window = f.station().spectrum().TimeBufferInt();
    for (size_t k = 0; k < window.size(); ++k)
        all.append(QPointF(k / 4000.0, window[k]));
    for (auto _ : state) {
        f.Series1->replace(all);
        benchmark::DoNotOptimize(f.Chart1->grab());
    }
}
BENCHMARK(BM_SignalChartEverySample)->Unit(benchmark::kMicrosecond);

} // namespace
