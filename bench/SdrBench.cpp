// The receiver in software at the rates an SDR runs at: CPU per second of signal (the share of
// one core a live stream takes), and, measured once at each rate, the flatness of the audio band,
// the rejection of the opposite sideband and the delay through the filters.
#include "platform/SdrReceiver.h"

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

} // namespace
