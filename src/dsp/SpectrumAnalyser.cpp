#include "dsp/SpectrumAnalyser.h"

#include "base/Numbers.h"
#include "dsp/arrProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;
} // namespace

void SpectrumAnalyser::InitBuffers(qint32 audioInBufferSize)
{
    const qint32 B = audioInBufferSize;
    bufferSize_ = B;
    timeBuffer_.assign(B / 8, 0);
    timeWindow_.assign(B / 2, 0);
    fftBuffer_.assign(B / 2, TksComplex{});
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
    if (count < 0 || count > Q || count > static_cast<int>(timeBuffer_.size()))
        throw std::runtime_error("capture buffer larger than the slide of the time window");

    // Slide the window by one capture buffer; a short buffer leaves zeros at the end.
    std::memmove(timeWindow_.data(), timeWindow_.data() + Q, sizeof(qint32) * (N - Q));
    std::fill(timeWindow_.begin() + (N - Q), timeWindow_.end(), 0);
    for (int k = 0; k < count; ++k) {
        timeBuffer_[k] = samples[k];
        timeWindow_[N - Q + k] = samples[k];
    }
}

bool SpectrumAnalyser::TransformWindow()
{
    const qint32 N = bufferSize_ / 2;
    if (static_cast<qint32>(timeWindow_.size()) != N || static_cast<qint32>(fftBuffer_.size()) != N ||
        static_cast<qint32>(powerSpectrum_.size()) != bufferSize_ / 4 || hann_.size() != fftBuffer_.size())
        throw std::runtime_error("signal buffers are not set up");

    // Samples divided by B div 2 so that full scale is about 2, windowed, in extended precision.
    // B div 2 is a power of two, so multiplying by its inverse is the division to the bit.
    const long double inverseScale = 1.0L / N;
    for (qint32 k = 0; k < N; ++k) {
        fftBuffer_[k].Re = hann_[k] * (timeWindow_[k] * inverseScale);
        fftBuffer_[k].Im = 0;
    }
    FFTInPlace(fftBuffer_.data(), N, 0);

    // A bin of zero power has no level; the pass ends here, so digital silence draws and
    // detects nothing. Only the band's bins are turned into levels, as nothing reads the others.
    const qint32 bins = bufferSize_ / 4;
    const auto power = [this](qint32 k) {
        return fftBuffer_[k].Re * fftBuffer_[k].Re + fftBuffer_[k].Im * fftBuffer_[k].Im;
    };
    for (qint32 k = 0; k < bins; ++k)
        if (!(power(k) > 0))
            return false;

    if (startBin_ < 0 || stopBin_ <= startBin_ || stopBin_ > bins)
        throw std::runtime_error("analysed band lies outside the spectrum");
    for (qint32 k = startBin_; k < stopBin_; ++k)
        powerSpectrum_[k] = static_cast<double>(10 * std::log10(power(k)));
    band_.assign(powerSpectrum_.begin() + startBin_, powerSpectrum_.begin() + stopBin_);
    return true;
}

double PowerFromdBm(double x)
{
    return std::pow(10.0, x / 10);
}

double dBmFromPower(double p)
{
    if (!(p > 0))
        throw std::domain_error("a power of zero or below has no level");
    return 10 * std::log10(p);
}
