/*
 * Keeps the latest four capture buffers as one time window and turns it into the levels of the
 * analysed band. InitBuffers sizes the storage and must run before SetBand, whose bin width
 * depends on that size. A pass then either slides and transforms here, or takes over a window and
 * band worked out elsewhere through AdoptWindow and TakeTransform. Every path that changes the
 * window also renews its version, which tells others whether a window they know still stands.
 */
#include "dsp/SpectrumAnalyser.h"

#include "base/Numbers.h"
#include "dsp/WindowAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;
} // namespace

void SpectrumAnalyser::NewVersion()
{
    // One counter serves all analysers, so no two share a version; relaxed order is enough because
    // only uniqueness matters. Counting from 1 leaves 0 to an analyser not yet initialised.
    static std::atomic<quint64> next{1};
    version_ = next.fetch_add(1, std::memory_order_relaxed);
}

void SpectrumAnalyser::InitBuffers(qint32 audioInBufferSize)
{
    NewVersion();
    const qint32 B = audioInBufferSize;
    bufferSize_ = B;
    timeBuffer_.assign(B / 8, 0);
    timeWindow_.assign(B / 2, 0);
    fftBuffer_.assign(B / 2, SplitComplex{});
    powerSpectrum_.assign(B / 4, 0.0);

    // A symmetric Hann window (zero at both ends) over the analysis window, in extended
    // precision; the pass multiplies each normalised sample by its coefficient.
    const qint32 N = B / 2;
    hann_.assign(N, 0.0L);
    for (qint32 k = 0; k < N; ++k)
        hann_[k] = 0.5L * (1 - std::cos(2 * Pi * k / (N - 1)));
}

void SpectrumAnalyser::SetBand(qint32 frameRate, double startFrequency, double stopFrequency)
{
    // The B / 4 bins span zero to half the frame rate: 8000 Hz with B = 32768 gives 4000 / 8192,
    // about 0.488 Hz per bin, so 1000 Hz falls on bin 2048.
    resolution_ = static_cast<double>(rnd(frameRate / 2.0)) / (bufferSize_ / 4);
    startBin_ = static_cast<qint32>(rnd(startFrequency / resolution_));
    stopBin_ = static_cast<qint32>(rnd(stopFrequency / resolution_));
}

bool SpectrumAnalyser::SlideAndTransform(const qint16* samples, int count)
{
    SlideWindow(samples, count);
    return TransformWindow();
}

void SpectrumAnalyser::SlideWindow(const qint16* samples, int count)
{
    const qint32 N = bufferSize_ / 2;
    const qint32 Q = static_cast<qint32>(rnd(N * 0.25));
    if (static_cast<qint32>(timeWindow_.size()) != N)
        throw std::runtime_error("signal buffers are not set up");
    // Checked before anything changes, so a throw leaves window and version as they were.
    if (count < 0 || count > Q || count > static_cast<int>(timeBuffer_.size()))
        throw std::runtime_error("capture buffer larger than the slide of the time window");

    // Slide the window by one capture buffer; a short buffer leaves zeros at the end.
    NewVersion();
    SlideIntoWindow(timeWindow_.data(), N, Q, samples, count);
    // After a short buffer the rest of timeBuffer_ keeps older samples, while the window holds
    // zeros there.
    std::copy(samples, samples + count, timeBuffer_.begin());
}

void SpectrumAnalyser::AdoptWindow(std::vector<qint32>& window, const qint16* samples, int count)
{
    // Only sizes are checked; that the contents match the slide is the caller's duty.
    if (window.size() != timeWindow_.size() || count < 0 || count > static_cast<int>(timeBuffer_.size()))
        throw std::runtime_error("time window worked out elsewhere does not fit the signal buffers");
    NewVersion();
    timeWindow_.swap(window);
    std::copy(samples, samples + count, timeBuffer_.begin());
}

bool SpectrumAnalyser::TransformWindow()
{
    const qint32 N = bufferSize_ / 2;
    if (static_cast<qint32>(timeWindow_.size()) != N || static_cast<qint32>(fftBuffer_.size()) != N ||
        static_cast<qint32>(powerSpectrum_.size()) != bufferSize_ / 4 || hann_.size() != fftBuffer_.size())
        throw std::runtime_error("signal buffers are not set up");

    // On silence band_ still holds the previous pass's levels.
    if (!AnalyseWindow(timeWindow_.data(), N, hann_.data(), startBin_, stopBin_, fftBuffer_.data(),
                       powerSpectrum_.data()))
        return false;
    band_.assign(powerSpectrum_.begin() + startBin_, powerSpectrum_.begin() + stopBin_);
    return true;
}

bool SpectrumAnalyser::TakeTransform(bool silence, std::vector<double> band)
{
    if (silence)
        return false;
    if (startBin_ < 0 || stopBin_ > static_cast<qint32>(powerSpectrum_.size()) ||
        static_cast<qint32>(band.size()) != stopBin_ - startBin_)
        throw std::runtime_error("band computed ahead does not fit the analysed band");
    // Copied before the move empties band; bins outside the band keep their old values.
    std::copy(band.begin(), band.end(), powerSpectrum_.begin() + startBin_);
    band_ = std::move(band);
    return true;
}

double PowerFromdBm(double x)
{
    return std::pow(10.0, x / 10);
}

double dBmFromPower(double p)
{
    // Written as a negation so that NaN throws too.
    if (!(p > 0))
        throw std::domain_error("a power of zero or below has no level");
    return 10 * std::log10(p);
}
