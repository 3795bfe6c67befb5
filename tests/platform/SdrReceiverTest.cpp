// The receiver in software: what a receiver in upper sideband would give, from I/Q at the rates
// an SDR runs at.
#include "platform/SdrReceiver.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

// A tone's amplitude in a block of audio (Goertzel).
double ToneAmplitude(const float* x, size_t n, double frequency, double rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / static_cast<double>(n);
}

double Rms(const float* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

std::vector<std::complex<float>> ComplexTone(double offsetFromCentre, double amplitude, double rate,
                                             double seconds)
{
    std::vector<std::complex<float>> z(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = std::complex<float>(
            std::polar(amplitude, 2 * std::numbers::pi * offsetFromCentre * static_cast<double>(i) / rate));
    return z;
}

// The audio of `seconds` of a tone at dial + audioHz, the dial `dialOffset` from the centre;
// the first half second, while the filters fill, is left out.
std::vector<float> AudioOf(double rate, double dialOffset, double audioHz, double amplitude,
                           double seconds = 1.0)
{
    SdrReceiver rx(rate, dialOffset);
    const auto iq = ComplexTone(dialOffset + audioHz, amplitude, rate, seconds);
    std::vector<float> audio;
    rx.process(iq.data(), iq.size(), audio);
    // Less by what waits for a whole step of the resampler (at most 125 samples at 8064/s).
    EXPECT_NEAR(static_cast<double>(audio.size()), seconds * SdrReceiver::AudioRate - 16, 17);
    return {audio.begin() + 2000, audio.end()};
}

struct RateCase {
    double rate;
    double dialOffset; // from the centre of the stream
};
const RateCase Rates[] = {{8000, 0}, {250000, -62500}, {2048000, 300000}, {1000000, 0}};

TEST(SdrReceiver, ASignalAboveTheDialSoundsAtItsDistanceFromTheDialAtItsLevel)
{
    for (const RateCase& c : Rates) {
        double lowest = 1e9, highest = 0;
        for (double f : {100.0, 300.0, 700.0, 1000.0, 1500.0, 1900.0}) {
            const std::vector<float> audio = AudioOf(c.rate, c.dialOffset, f, 0.25);
            const double a = ToneAmplitude(audio.data(), audio.size(), f, SdrReceiver::AudioRate);
            // All of the audio is that tone.
            EXPECT_NEAR(Rms(audio.data(), audio.size()) * std::sqrt(2.0), a, 0.01 * a)
                << c.rate << " S/s, " << f << " Hz";
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
        }
        // Flat over the band to within half a decibel, at the level the signal had.
        EXPECT_LT(20 * std::log10(highest / lowest), 0.5) << c.rate << " S/s";
        EXPECT_NEAR(highest, 0.25, 0.25 * 0.06) << c.rate << " S/s";
    }
}

TEST(SdrReceiver, TheOppositeSidebandAndWhatLiesAboveTheBandAreRejectedBy60dB)
{
    for (const RateCase& c : Rates)
        for (double f : {-150.0, -700.0, -1900.0, -3000.0, 2150.0, 3000.0, 4500.0, 7300.0}) {
            if (std::abs(c.dialOffset + f) >= c.rate / 2)
                continue;
            const std::vector<float> audio = AudioOf(c.rate, c.dialOffset, f, 0.5);
            EXPECT_LT(20 * std::log10(Rms(audio.data(), audio.size()) * std::sqrt(2.0) / 0.5), -60.0)
                << c.rate << " S/s, dial " << f << " Hz";
        }
}

TEST(SdrReceiver, PiecesOfAnySizeGiveTheSameAudioAsOneBlock)
{
    const double rate = 250000;
    const auto iq = ComplexTone(20700, 0.3, rate, 0.5);
    SdrReceiver whole(rate, 20000), pieces(rate, 20000);
    std::vector<float> a, b;
    whole.process(iq.data(), iq.size(), a);
    for (size_t at = 0, n = 1; at < iq.size(); at += n, n = n * 3 % 5001 + 1)
        pieces.process(iq.data() + at, std::min(n, iq.size() - at), b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5) << i;
}

TEST(SdrReceiver, TheDelayIsWhereATonesOnsetArrives)
{
    for (const RateCase& c : Rates) {
        SdrReceiver rx(c.rate, c.dialOffset);
        // Silence, then a tone from 0.5 s on: its envelope is half-way up one filter delay later.
        auto iq = ComplexTone(c.dialOffset + 700, 0.5, c.rate, 1.0);
        std::fill(iq.begin(), iq.begin() + static_cast<std::ptrdiff_t>(c.rate / 2), std::complex<float>());
        std::vector<float> audio;
        rx.process(iq.data(), iq.size(), audio);
        size_t half = 0;
        for (size_t i = 2000; i + 8 < audio.size() && !half; ++i) {
            double peak = 0;
            for (size_t k = i; k < i + 8; ++k) // more than a period of 700 Hz
                peak = std::max(peak, std::abs(static_cast<double>(audio[k])));
            if (peak > 0.25)
                half = i;
        }
        ASSERT_GT(half, 0u) << c.rate;
        const double seen = static_cast<double>(half) / SdrReceiver::AudioRate - 0.5;
        EXPECT_NEAR(seen, rx.delaySeconds(), 0.004) << c.rate << " S/s";
        EXPECT_LT(rx.delaySeconds(), 0.05) << c.rate << " S/s";
    }
}

TEST(SdrReceiver, ADialOutsideTheStreamOrARateTooLowIsRefused)
{
    EXPECT_THROW(SdrReceiver(4000, 0), std::invalid_argument);
    EXPECT_THROW(SdrReceiver(250000, 123000), std::invalid_argument);
    EXPECT_THROW(SdrReceiver(250000, -130000), std::invalid_argument);
    EXPECT_NO_THROW(SdrReceiver(250000, 100000));
    EXPECT_NO_THROW(SdrReceiver(8000, 0));
}

} // namespace
