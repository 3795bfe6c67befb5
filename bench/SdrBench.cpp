// The receiver in software at the rates an SDR runs at: CPU per second of signal (the share of
// one core a live stream takes), and, measured once at each rate, the flatness of the audio band,
// the rejection of the opposite sideband and the delay through the filters.
#include "audio/AudioIO.h"
#include "platform/SdrReceiver.h"
#include "platform/SdrWaveIn.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <thread>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<std::complex<float>> Noise(size_t n)
{
    std::mt19937 gen(1);
    std::normal_distribution<float> g(0, 0.1f);
    std::vector<std::complex<float>> x(n);
    for (auto& z : x)
        z = {g(gen), g(gen)};
    return x;
}

// The audio of one second of a tone at dial + audioHz, without the filters' first half second.
double ToneLevel(double rate, double audioHz)
{
    const double offset = rate / 4 - 1000; // where the driver puts the dial
    SdrReceiver rx(rate, offset);
    std::vector<std::complex<float>> z(static_cast<size_t>(rate));
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = std::complex<float>(std::polar(0.5, 2 * std::numbers::pi * (offset + audioHz) * i / rate));
    std::vector<float> audio;
    rx.process(z.data(), z.size(), audio);
    double sum = 0;
    for (size_t i = 2000; i < audio.size(); ++i)
        sum += static_cast<double>(audio[i]) * audio[i];
    return std::sqrt(2 * sum / static_cast<double>(audio.size() - 2000)) / 0.5;
}

void BM_SdrReceiver(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    SdrReceiver rx(rate, rate / 4 - 1000);
    const std::vector<std::complex<float>> iq = Noise(65536);
    std::vector<float> audio;
    for (auto _ : state) {
        audio.clear();
        rx.process(iq.data(), iq.size(), audio);
        benchmark::DoNotOptimize(audio.data());
    }
    // CPU seconds per second of signal: x 100 is the per cent of one core a live stream takes.
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 65536 / rate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * 65536);

    double lowest = 1e9, highest = 0, leak = 0;
    for (double f = 100; f <= 1900; f += 50) {
        const double a = ToneLevel(rate, f);
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
    }
    for (double f = -1900; f <= -100; f += 100)
        leak = std::max(leak, ToneLevel(rate, f));
    state.counters["ripple_dB"] = 20 * std::log10(highest / lowest);
    state.counters["sideband_rejection_dB"] = -20 * std::log10(leak);
    state.counters["delay_ms"] = rx.delaySeconds() * 1000;
}
BENCHMARK(BM_SdrReceiver)->Arg(250000)->Arg(1024000)->Arg(2048000)->Unit(benchmark::kMillisecond);

// An RTL-SDR as SoapySDR's module hands it over: cu8 from the dongle converted to cf32, at the
// device's own pace.
class PacedDongle final : public SdrDevice {
public:
    std::vector<std::pair<double, double>> sampleRateRanges() const override { return {{225001, 3200000}}; }
    void setSampleRate(double rate) override { rate_ = rate; }
    double sampleRate() const override { return rate_; }
    void setFrequency(double hz) override { centre_ = hz; }
    double frequency() const override { return centre_; }
    bool hasAutoGain() const override { return true; }
    void setAutoGain(bool) override {}
    void setGain(double) override {}
    bool hasFrequencyCorrection() const override { return true; }
    void setFrequencyCorrection(double) override {}
    QString start() override
    {
        std::mt19937 gen(1);
        bytes_.resize(1 << 20);
        for (auto& b : bytes_)
            b = static_cast<unsigned char>(gen());
        // The module converts through a table, as SoapySDR's RTL-SDR module does.
        for (int v = 0; v < 256; ++v)
            table_[v] = (static_cast<float>(v) - 127.5f) / 127.5f;
        started_ = std::chrono::steady_clock::now();
        return {};
    }
    int read(std::complex<float>* out, int count, long, QString&) override
    {
        if (at_ + 2 * static_cast<size_t>(count) > bytes_.size())
            at_ = 0;
        const unsigned char* in = bytes_.data() + at_;
        for (int i = 0; i < count; ++i)
            out[i] = {table_[in[2 * i]], table_[in[2 * i + 1]]};
        at_ += 2 * static_cast<size_t>(count);
        given_ += static_cast<quint64>(count);
        std::this_thread::sleep_until(started_ + std::chrono::duration<double>(given_ / rate_));
        return count;
    }
    void stop() override {}

private:
    double rate_ = 0, centre_ = 0;
    std::vector<unsigned char> bytes_;
    float table_[256] = {};
    size_t at_ = 0;
    quint64 given_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The driver running live: the share of a core the whole process takes while the device streams
// in real time and the capture takes its buffers.
void BM_SdrDriverLive(benchmark::State& state)
{
    SdrSettings settings;
    settings.deviceArgs = QStringLiteral("driver=paced");
    settings.dialHz = 50'260'000;
    settings.sampleRate = static_cast<double>(state.range(0));
    SdrWaveInDriver driver(settings,
                           [](const QString&, QString&) { return std::make_unique<PacedDongle>(); });
    TAudioIn in(driver);
    in.setNumBuffers(4);
    in.setBufferSize(8192);
    in.setWaveDevice(0);
    in.setFrameRate(4000);
    in.setStereo(false);
    in.setQuantization(16);
    int buffers = 0;
    in.OnBufferFilled = [&](char*, qint32&) {
        ++buffers;
        return true;
    };
    for (auto _ : state) {
        if (!in.Start()) {
            state.SkipWithError(in.ErrorMessage.toStdString().c_str());
            return;
        }
        const std::clock_t cpu = std::clock();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        in.StopAtOnce();
        state.SetIterationTime(static_cast<double>(wall.elapsed()) / 1000.0);
        state.counters["core_share"] = cpuSeconds / (static_cast<double>(wall.elapsed()) / 1000.0);
        state.counters["buffers"] = buffers;
    }
}
BENCHMARK(BM_SdrDriverLive)
    ->Arg(250000)
    ->Arg(2048000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
