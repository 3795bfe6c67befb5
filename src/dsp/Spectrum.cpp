// The spectrum part of the buffer pass: the sliding time window, the Hann window, the FFT, the
// power spectrum and the band cut out of it, and the loop period measured at the end of a pass.
#include "base/Numbers.h"
#include "app/Unit1.h"
#include "dsp/arrProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;
constexpr int LoopSlots = 30;
// The loop period's mean is refreshed once the counter would pass this slot.
constexpr int HeldCounter = 28;
// A mean period in this range says the machine no longer keeps up with the 1.024 s buffers; a
// longer one comes from a pause of the capture (a stop, a restart, the hourly upload) instead.
constexpr double SlowLoopLowMs = 1300;
constexpr double SlowLoopHighMs = 2000;
} // namespace

void TForm1::InitBuffers()
{
    const qint32 B = AudioInBufferSize;
    TimeBuffer.assign(B / 8, 0);
    TimeBufferInt.assign(B / 2, 0);
    FFTBuffer.assign(B / 2, TksComplex{});
    PowerSpectrum.assign(B / 4, 0.0);
    Last_Selected_Spectrum.assign(B / 4, 0.0);
    MainLoopDurationArray.fill(0);
    MainLoopCounter = 0;

    // A symmetric Hann window (zero at both ends) over the analysis window, in extended
    // precision; the pass multiplies each normalised sample by its coefficient.
    const qint32 N = B / 2;
    HannWindow.assign(N, 0.0L);
    for (qint32 k = 0; k < N; ++k)
        HannWindow[k] = 0.5L * (1 - std::cos(2 * Pi * k / (N - 1)));
}

bool TForm1::SlideAndTransform(const qint16* samples, int count)
{
    SlideWindow(samples, count);
    return TransformWindow();
}

void TForm1::SlideWindow(const qint16* samples, int count)
{
    const qint32 N = AudioInBufferSize / 2;
    const qint32 Q = static_cast<qint32>(rnd(N * 0.25));
    if (static_cast<qint32>(TimeBufferInt.size()) != N)
        throw std::runtime_error("signal buffers are not set up");
    if (count < 0 || count > Q || count > static_cast<int>(TimeBuffer.size()))
        throw std::runtime_error("capture buffer larger than the slide of the time window");

    // Slide the window by one capture buffer; a short buffer leaves zeros at the end.
    std::memmove(TimeBufferInt.data(), TimeBufferInt.data() + Q, sizeof(qint32) * (N - Q));
    std::fill(TimeBufferInt.begin() + (N - Q), TimeBufferInt.end(), 0);
    for (int k = 0; k < count; ++k) {
        TimeBuffer[k] = samples[k];
        TimeBufferInt[N - Q + k] = samples[k];
    }
}

bool TForm1::TransformWindow()
{
    const qint32 N = AudioInBufferSize / 2;
    if (static_cast<qint32>(TimeBufferInt.size()) != N || static_cast<qint32>(FFTBuffer.size()) != N ||
        static_cast<qint32>(PowerSpectrum.size()) != AudioInBufferSize / 4 ||
        HannWindow.size() != FFTBuffer.size())
        throw std::runtime_error("signal buffers are not set up");

    // Samples divided by B div 2 so that full scale is about 2, windowed, in extended precision.
    const long double scale = N;
    for (qint32 k = 0; k < N; ++k) {
        FFTBuffer[k].Re = HannWindow[k] * (TimeBufferInt[k] / scale);
        FFTBuffer[k].Im = 0;
    }
    FFTInPlace(FFTBuffer.data(), N, 0);

    // A bin of zero power has no level; the pass ends here, so digital silence draws and
    // detects nothing.
    const qint32 bins = AudioInBufferSize / 4;
    for (qint32 k = 0; k < bins; ++k) {
        const long double p = FFTBuffer[k].Re * FFTBuffer[k].Re + FFTBuffer[k].Im * FFTBuffer[k].Im;
        if (!(p > 0))
            return false;
        PowerSpectrum[k] = static_cast<double>(10 * std::log10(p));
    }

    if (start_bin < 0 || stop_bin <= start_bin || stop_bin > bins)
        throw std::runtime_error("analysed band lies outside the spectrum");
    Selected_Spectrum.assign(PowerSpectrum.begin() + start_bin, PowerSpectrum.begin() + stop_bin);
    return true;
}

void TForm1::MeasureLoopPeriod()
{
    Stopwatch.Stop();
    const qint64 e = Stopwatch.ElapsedMilliseconds();
    if (e < std::numeric_limits<qint32>::min() || e > std::numeric_limits<qint32>::max())
        throw std::runtime_error("loop period does not fit 32 bits");
    if (MainLoopCounter < 0 || MainLoopCounter >= LoopSlots)
        throw std::runtime_error("loop period counter out of range");
    MainLoopDurationArray[MainLoopCounter] = static_cast<qint32>(e);
    ++MainLoopCounter;
    if (MainLoopCounter > HeldCounter) {
        for (int i = 1; i < LoopSlots; ++i)
            MainLoopDurationArray[i - 1] = MainLoopDurationArray[i];
        // The stopwatch is stopped, so reading it again gives the same period.
        MainLoopDurationArray[LoopSlots - 1] = static_cast<qint32>(Stopwatch.ElapsedMilliseconds());
        MainLoopCounter = HeldCounter;
        qint64 sum = 0;
        for (qint32 d : MainLoopDurationArray)
            sum += d;
        MainLoopMeanDuration = static_cast<double>(sum) / LoopSlots;

        // A slow machine is not made faster by restarting the capture: say so in the log.
        if (MainLoopMeanDuration > SlowLoopLowMs && MainLoopMeanDuration < SlowLoopHighMs)
            LogFailure(QStringLiteral("slow-loop"), QStringLiteral("Buffer pass"),
                       QStringLiteral("mean loop period of the latest %1 buffers is %2 ms; buffers arrive "
                                      "every 1024 ms")
                           .arg(LoopSlots)
                           .arg(MainLoopMeanDuration, 0, 'f', 1));
    }
    Stopwatch.StartNew();
}

double TForm1::PowerFromdBm(double x) const
{
    return std::pow(10.0, x / 10);
}

double TForm1::dBmFromPower(double p) const
{
    if (!(p > 0))
        throw std::domain_error("a power of zero or below has no level");
    return 10 * std::log10(p);
}
