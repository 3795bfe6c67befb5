// The spectrum part of the buffer pass and the loop period, on a main window built offscreen.
#include "TestSupport.h"

#include "base/Numbers.h"

#include <QFile>
#include <QLineSeries>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int BufferSamples = 4096;
constexpr double Resol = 2000.0 / 8192;

// The default band of 600 to 800 Hz, as the working state of a start sets it.
void UseDefaultBand(TForm1& f)
{
    f.SpectrumResol = Resol;
    f.start_bin = 2458;
    f.stop_bin = 3277;
}

std::vector<qint16> Noise(std::mt19937& gen, double sigma)
{
    std::normal_distribution<double> n(0, sigma);
    std::vector<qint16> b(BufferSamples);
    for (auto& s : b)
        s = static_cast<qint16>(std::lround(n(gen)));
    return b;
}

struct SpectrumTest : testing::Test {
    FormFixture fx{EncodeDateTime(2024, 3, 5, 7, 15)};
    TForm1& f = fx.create();
    void SetUp() override { UseDefaultBand(f); }
};

TEST_F(SpectrumTest, BuffersAreSizedAndZeroed)
{
    f.TimeBufferInt[7] = 3;
    f.Last_Selected_Spectrum[0] = 12;
    f.MainLoopDurationArray[4] = 99;
    f.MainLoopCounter = 17;
    f.InitBuffers();
    EXPECT_EQ(f.TimeBuffer, std::vector<qint16>(4096, 0));
    EXPECT_EQ(f.TimeBufferInt, std::vector<qint32>(16384, 0));
    EXPECT_EQ(f.FFTBuffer.size(), 16384u);
    EXPECT_EQ(f.PowerSpectrum, std::vector<double>(8192, 0.0));
    EXPECT_EQ(f.Last_Selected_Spectrum, std::vector<double>(8192, 0.0));
    EXPECT_EQ(f.MainLoopDurationArray, (std::array<qint32, 30>{}));
    EXPECT_EQ(f.MainLoopCounter, 0);
    // The symmetric Hann window: zero at both ends, one in the middle of its N - 1 intervals.
    ASSERT_EQ(f.HannWindow.size(), 16384u);
    EXPECT_EQ(f.HannWindow.front(), 0.0L);
    EXPECT_NEAR(static_cast<double>(f.HannWindow.back()), 0, 1e-18);
    EXPECT_NEAR(static_cast<double>(f.HannWindow[8191] + f.HannWindow[8192]),
                2 * 0.5 * (1 + std::cos(M_PI / 16383)), 1e-15);
}

TEST_F(SpectrumTest, WindowSlidesOneBufferPerPass)
{
    std::vector<std::vector<qint16>> buffers;
    for (int i = 1; i <= 5; ++i) {
        std::vector<qint16> b(BufferSamples);
        for (int k = 0; k < BufferSamples; ++k)
            b[k] = static_cast<qint16>(i * 1000 - k % 977 - (i == 5 ? 32000 : 0));
        buffers.push_back(b);
    }
    auto windowHolds = [&](int firstBuffer) {
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < BufferSamples; ++k)
                if (f.TimeBufferInt[q * BufferSamples + k] != buffers[firstBuffer + q][k])
                    return false;
        return true;
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.SlideAndTransform(buffers[i].data(), BufferSamples));
    EXPECT_TRUE(windowHolds(0)) << "b1 .. b4 in order";
    ASSERT_TRUE(f.SlideAndTransform(buffers[4].data(), BufferSamples));
    EXPECT_TRUE(windowHolds(1)) << "the fifth pass drops b1";
    EXPECT_EQ(f.TimeBuffer, buffers[4]);
    EXPECT_EQ(f.TimeBufferInt.back(), buffers[4].back()) << "negative samples are sign-extended";
}

TEST_F(SpectrumTest, ShortAndOversizedBuffers)
{
    std::vector<qint16> b(BufferSamples + 1, 5);
    f.SlideWindow(b.data(), 100);
    EXPECT_EQ(f.TimeBufferInt[16384 - 4096 + 99], 5);
    EXPECT_EQ(f.TimeBufferInt[16384 - 4096 + 100], 0) << "the rest of the newest quarter is zero";
    EXPECT_THROW(f.SlideWindow(b.data(), BufferSamples + 1), std::runtime_error);
}

TEST_F(SpectrumTest, FullScaleSineOnABin)
{
    // Bin 2867 is 699.95 Hz; four buffers of the sine fill the whole window.
    const int bin = 2867;
    for (int i = 0; i < 4; ++i) {
        std::vector<qint16> b(BufferSamples);
        for (int k = 0; k < BufferSamples; ++k)
            b[k] = static_cast<qint16>(
                std::lround(32767 * std::sin(2 * M_PI * bin * (i * BufferSamples + k) / 16384.0)));
        ASSERT_TRUE(f.SlideAndTransform(b.data(), BufferSamples));
    }
    const auto tenth = [](double x) { return std::round(x * 10) / 10; };
    EXPECT_EQ(tenth(f.PowerSpectrum[bin]), 78.3);
    EXPECT_EQ(tenth(f.PowerSpectrum[bin - 1]), 72.2);
    EXPECT_EQ(tenth(f.PowerSpectrum[bin + 1]), 72.2);
    for (int k = 0; k < 8192; ++k) {
        if (std::abs(k - bin) > 2) {
            ASSERT_LT(f.PowerSpectrum[k], 20) << "bin " << k;
        }
    }
}

TEST_F(SpectrumTest, BandIsCutOutOfThePowerSpectrum)
{
    std::mt19937 gen(3);
    for (int i = 0; i < 2; ++i) {
        const std::vector<qint16> b = Noise(gen, 300);
        ASSERT_TRUE(f.SlideAndTransform(b.data(), BufferSamples));
    }
    ASSERT_EQ(f.Selected_Spectrum.size(), 819u);
    for (int j = 0; j < 819; ++j)
        ASSERT_EQ(f.Selected_Spectrum[j], f.PowerSpectrum[2458 + j]) << j;

    f.stop_bin = 8193;
    const std::vector<qint16> b = Noise(gen, 300);
    EXPECT_THROW(f.SlideAndTransform(b.data(), BufferSamples), std::runtime_error);
}

TEST_F(SpectrumTest, DigitalSilenceEndsThePassBeforeTheSpectrumIsUsed)
{
    const std::vector<double> marker{1, 2, 3};
    f.Selected_Spectrum = marker;
    const std::vector<qint16> zeros(BufferSamples, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.SlideAndTransform(zeros.data(), BufferSamples));
    EXPECT_EQ(f.Selected_Spectrum, marker);

    // After sound, it takes four silent buffers to empty the window again.
    std::mt19937 gen(5);
    const std::vector<qint16> sound = Noise(gen, 100);
    EXPECT_TRUE(f.SlideAndTransform(sound.data(), BufferSamples));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.SlideAndTransform(zeros.data(), BufferSamples)) << i;
    const std::vector<double> last = f.Selected_Spectrum;
    EXPECT_FALSE(f.SlideAndTransform(zeros.data(), BufferSamples));
    EXPECT_EQ(f.Selected_Spectrum, last);
}

// The same through the whole pass, as the capture hands buffers over: with the window shown,
// the signal chart is refilled, but no column is scrolled or drawn and the detector never runs.
TEST_F(SpectrumTest, DigitalSilenceThroughThePassDrawsAndDetectsNothing)
{
    f.show();
    f.Series1->clear();
    Bitmap& spectrogram = f.Image2->picture();
    spectrogram.setPixel(586, 150, Qt::red);
    spectrogram.setPixel(585, 150, Qt::blue);
    const qint32 debugLines = f.LineCounter;
    const qint32 loopCounter = f.MainLoopCounter;
    std::vector<qint16> zeros(BufferSamples, 0);
    for (int i = 0; i < 3; ++i) {
        qint32 size = 2 * BufferSamples;
        EXPECT_TRUE(f.AudioIn1BufferFilled(reinterpret_cast<char*>(zeros.data()), size)) << i;
    }
    EXPECT_EQ(f.BuffersProcessed, 3);
    EXPECT_GT(f.Series1->count(), 0) << "the signal chart shows the silent window";
    for (const QPointF& p : f.Series1->points())
        ASSERT_EQ(p.y(), 0);
    EXPECT_EQ(spectrogram.pixel(586, 150), qRgb(255, 0, 0)) << "no column scrolled in";
    EXPECT_EQ(spectrogram.pixel(585, 150), qRgb(0, 0, 255));
    EXPECT_EQ(f.Last_Selected_Spectrum, std::vector<double>(8192, 0.0)) << "no detection ran";
    EXPECT_EQ(f.LineCounter, debugLines);
    EXPECT_EQ(f.MainLoopCounter, loopCounter) << "the loop period is not measured";
}

TEST_F(SpectrumTest, LevelConversions)
{
    EXPECT_DOUBLE_EQ(f.PowerFromdBm(30), 1000);
    EXPECT_DOUBLE_EQ(f.dBmFromPower(0.01), -20);
    EXPECT_DOUBLE_EQ(f.dBmFromPower(f.PowerFromdBm(-7.25)), -7.25);
    EXPECT_THROW(f.dBmFromPower(0), std::domain_error);
    EXPECT_THROW(f.dBmFromPower(-1), std::domain_error);
}

// The loop period, on a stopwatch whose milliseconds the test moves.
struct LoopPeriodTest : SpectrumTest {
    qint64 nowMs = 1000000;
    void SetUp() override
    {
        SpectrumTest::SetUp();
        // Hours pass here between two periods; no capture is watched meanwhile.
        f.Action_StopClick();
        f.Stopwatch = TStopwatch([this] { return nowMs; });
    }
    void Pass(qint64 periodMs)
    {
        nowMs += periodMs;
        fx.clock->advanceMs(periodMs);
        f.MeasureLoopPeriod();
    }
    QString Log() const { return QString::fromUtf8(ReadAll(fx.root() + "pelorus.log")); }
};

TEST_F(LoopPeriodTest, CounterIsHeldAt28AndTheMeanFollowsTheLatestSlots)
{
    // The stopwatch was never started: the first pass records 0.
    Pass(5000);
    EXPECT_EQ(f.MainLoopDurationArray[0], 0);
    EXPECT_EQ(f.MainLoopCounter, 1);
    for (int pass = 2; pass <= 28; ++pass)
        Pass(1000);
    EXPECT_EQ(f.MainLoopCounter, 28);
    EXPECT_EQ(f.MainLoopMeanDuration, 0) << "no mean before the 29th pass";

    // Pass 29: slots 0 .. 27 hold passes 2 .. 29, slot 28 the initial zero of slot 29, and
    // slot 29 the period read again.
    Pass(1000);
    EXPECT_EQ(f.MainLoopCounter, 28);
    EXPECT_DOUBLE_EQ(f.MainLoopMeanDuration, 29000.0 / 30);
    Pass(1000);
    EXPECT_EQ(f.MainLoopCounter, 28);
    EXPECT_DOUBLE_EQ(f.MainLoopMeanDuration, 1000);
    Pass(1300);
    EXPECT_EQ(f.MainLoopCounter, 28);
    EXPECT_DOUBLE_EQ(f.MainLoopMeanDuration, (28 * 1000 + 2 * 1300) / 30.0);
    EXPECT_EQ(f.MainLoopDurationArray[29], 1300);
}

TEST_F(LoopPeriodTest, SlowLoopIsLoggedNotRestarted)
{
    const struct {
        const char* name;
        qint64 period;
        bool logged;
    } cases[]{
        {"keeping up", 1024, false},
        {"slow", 1500, true},
        {"a pause of the capture, not a slow machine", 2500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fx.root() + "pelorus.log");
        f.InitBuffers();
        for (int pass = 0; pass < 40; ++pass)
            Pass(c.period);
        EXPECT_EQ(Log().contains("Buffer pass"), c.logged) << Log().toStdString();
        EXPECT_EQ(f.MainLoopCounter, 28);
        fx.clock->advanceMs(120000); // past the log's once-a-minute limit
    }
}

TEST_F(LoopPeriodTest, PeriodBeyond32BitsFailsThePass)
{
    Pass(10);
    const qint32 counter = f.MainLoopCounter;
    EXPECT_THROW(Pass(qint64(3) << 31), std::runtime_error);
    EXPECT_EQ(f.MainLoopCounter, counter);
}

} // namespace
