// The spectrum analyser and the loop period, without a window.
#include "ReferenceSpectrum.h"
#include "base/Numbers.h"
#include "dsp/LoopPeriod.h"
#include "dsp/SpectrumAnalyser.h"
#include "dsp/WindowAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A quarter of the 16384 sample window, so four buffers replace its whole content.
constexpr int BufferSamples = 4096;
constexpr double Resol = 2000.0 / 8192;

// The generator is taken by reference, so successive calls go on with its sequence and give
// different buffers. Nothing clamps the samples: sigma has to stay far below 32767, as the 100 and
// 300 used here do.
std::vector<qint16> Noise(std::mt19937& gen, double sigma)
{
    std::normal_distribution<double> n(0, sigma);
    std::vector<qint16> b(BufferSamples);
    for (auto& s : b)
        s = static_cast<qint16>(std::lround(n(gen)));
    return b;
}

// The analyser as a start of the program sets it up: the size unit of 32768 and the default
// band of 600 to 800 Hz at 4000 Hz.
struct SpectrumTest : testing::Test {
    SpectrumAnalyser a;
    void SetUp() override
    {
        a.InitBuffers(32768);
        a.SetBand(4000, 600, 800);
    }
};

TEST_F(SpectrumTest, BuffersAreSizedAndZeroed)
{
    EXPECT_DOUBLE_EQ(a.SpectrumResol(), 2000.0 / 8192);
    // 600 Hz / 0.244140625 Hz = 2457.6 and 800 Hz / 0.244140625 Hz = 3276.8, each rounded to the
    // nearest bin. The stop bin is not part of the band, which therefore has 3277 - 2458 = 819
    // bins.
    EXPECT_EQ(a.start_bin(), 2458);
    EXPECT_EQ(a.stop_bin(), 3277);
    // A window with sound in it is emptied again.
    std::mt19937 gen(1);
    const std::vector<qint16> sound = Noise(gen, 300);
    // Without sound in the buffers the checks for zeros below would pass even if InitBuffers
    // cleared nothing.
    ASSERT_TRUE(a.SlideAndTransform(sound.data(), BufferSamples));
    a.InitBuffers(32768);
    EXPECT_EQ(a.TimeBuffer(), std::vector<qint16>(4096, 0));
    EXPECT_EQ(a.TimeBufferInt(), std::vector<qint32>(16384, 0));
    EXPECT_EQ(a.FFTBuffer().size(), 16384u);
    EXPECT_EQ(a.PowerSpectrum(), std::vector<double>(8192, 0.0));
    // The symmetric Hann window: zero at both ends, one in the middle of its N - 1 intervals.
    ASSERT_EQ(a.HannWindow().size(), 16384u);
    EXPECT_EQ(a.HannWindow().front(), 0.0L);
    EXPECT_NEAR(static_cast<double>(a.HannWindow().back()), 0, 1e-18);
    // With an even number of points the peak falls halfway between points 8191 and 8192. Both lie
    // half an interval from it, so each is 0.5 * (1 + cos(pi / 16383)), just under one.
    EXPECT_NEAR(static_cast<double>(a.HannWindow()[8191] + a.HannWindow()[8192]),
                2 * 0.5 * (1 + std::cos(M_PI / 16383)), 1e-15);
}

TEST_F(SpectrumTest, WindowSlidesOneBufferPerPass)
{
    std::vector<std::vector<qint16>> buffers;
    // Each buffer has a value range of its own, b1 24 to 1000, b2 1024 to 2000 and so on, so a
    // quarter in the wrong place cannot pass for another. The fifth lies between -27976 and
    // -27000, which still fits 16 bits and brings in negative samples.
    for (int i = 1; i <= 5; ++i) {
        std::vector<qint16> b(BufferSamples);
        for (int k = 0; k < BufferSamples; ++k)
            b[k] = static_cast<qint16>(i * 1000 - k % 977 - (i == 5 ? 32000 : 0));
        buffers.push_back(b);
    }
    // Quarter q of the window, oldest first, must equal buffer firstBuffer + q. With five buffers
    // made, firstBuffer can only be 0 or 1.
    auto windowHolds = [&](int firstBuffer) {
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < BufferSamples; ++k)
                if (a.TimeBufferInt()[q * BufferSamples + k] != buffers[firstBuffer + q][k])
                    return false;
        return true;
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(a.SlideAndTransform(buffers[i].data(), BufferSamples));
    EXPECT_TRUE(windowHolds(0)) << "b1 .. b4 in order";
    ASSERT_TRUE(a.SlideAndTransform(buffers[4].data(), BufferSamples));
    EXPECT_TRUE(windowHolds(1)) << "the fifth pass drops b1";
    EXPECT_EQ(a.TimeBuffer(), buffers[4]);
    EXPECT_EQ(a.TimeBufferInt().back(), buffers[4].back()) << "negative samples are sign-extended";
}

TEST_F(SpectrumTest, ShortAndOversizedBuffers)
{
    // One sample more than a buffer holds, so that the oversized call below names only samples
    // that exist.
    std::vector<qint16> b(BufferSamples + 1, 5);
    a.SlideWindow(b.data(), 100);
    // The newest quarter starts at 16384 - 4096 = 12288 and is filled from its beginning: 100
    // samples end at 12387, and 12388 is the first zero after them.
    EXPECT_EQ(a.TimeBufferInt()[16384 - 4096 + 99], 5);
    EXPECT_EQ(a.TimeBufferInt()[16384 - 4096 + 100], 0) << "the rest of the newest quarter is zero";
    EXPECT_THROW(a.SlideWindow(b.data(), BufferSamples + 1), std::runtime_error);
}

TEST_F(SpectrumTest, FullScaleSineOnABin)
{
    // Bin 2867 is 699.95 Hz; four buffers of the sine fill the whole window.
    const int bin = 2867;
    // The phase runs on from buffer to buffer through i * BufferSamples + k. A sine restarted in
    // each buffer would be continuous here only if the bin were a multiple of 4, and 2867 is not.
    for (int i = 0; i < 4; ++i) {
        std::vector<qint16> b(BufferSamples);
        for (int k = 0; k < BufferSamples; ++k)
            b[k] = static_cast<qint16>(
                std::lround(32767 * std::sin(2 * M_PI * bin * (i * BufferSamples + k) / 16384.0)));
        ASSERT_TRUE(a.SlideAndTransform(b.data(), BufferSamples));
    }
    // Rounding to a tenth gives the same double as the literal, so EXPECT_EQ can compare them. The
    // neighbours are about 6 dB down because a Hann window gives them half the amplitude of a tone
    // that sits on a bin.
    const auto tenth = [](double x) { return std::round(x * 10) / 10; };
    EXPECT_EQ(tenth(a.PowerSpectrum()[bin]), 78.3);
    EXPECT_EQ(tenth(a.PowerSpectrum()[bin - 1]), 72.2);
    EXPECT_EQ(tenth(a.PowerSpectrum()[bin + 1]), 72.2);
    // The tone itself reaches only one bin to each side; two are left out here. What remains
    // elsewhere comes from rounding the samples to whole numbers. The loop keeps to the band, the
    // only bins whose levels are computed.
    for (int k = a.start_bin(); k < a.stop_bin(); ++k) {
        if (std::abs(k - bin) > 2) {
            ASSERT_LT(a.PowerSpectrum()[k], 20) << "bin " << k;
        }
    }
}

TEST_F(SpectrumTest, BandIsCutOutOfThePowerSpectrum)
{
    std::mt19937 gen(3);
    for (int i = 0; i < 2; ++i) {
        const std::vector<qint16> b = Noise(gen, 300);
        ASSERT_TRUE(a.SlideAndTransform(b.data(), BufferSamples));
    }
    ASSERT_EQ(a.Selected_Spectrum().size(), 819u);
    for (int j = 0; j < 819; ++j)
        ASSERT_EQ(a.Selected_Spectrum()[j], a.PowerSpectrum()[2458 + j]) << j;

    // SetBand takes a band that reaches past 2000 Hz without complaint; the error comes with the
    // transform. The buffer must hold sound for that, since silence ends a pass before the band is
    // looked at.
    a.SetBand(4000, 600, 2001); // up to bin 8196 of 8192
    const std::vector<qint16> b = Noise(gen, 300);
    EXPECT_THROW(a.SlideAndTransform(b.data(), BufferSamples), std::runtime_error);
}

// The pass computes the band faster than the plain way (the transform two stages per sweep, a
// multiplication for the division, levels of the band's bins only), but not differently: the
// band must hold the reference's bits, in the default band and across the whole spectrum.
TEST_F(SpectrumTest, BandHasTheBitsOfTheReferenceSpectrum)
{
    std::mt19937 gen(17);
    // Calls `sample` once for each k in rising order, so cases that draw from `gen` depend on the
    // order in which they are listed. Clamping to the 16-bit range lets the values be cast back to
    // qint16 buffers below without loss.
    const auto window = [&](const std::function<double(int)>& sample) {
        std::vector<qint32> w(16384);
        for (int k = 0; k < 16384; ++k)
            w[k] = static_cast<qint32>(std::clamp(std::lround(sample(k)), -32768L, 32767L));
        return w;
    };
    std::normal_distribution<double> gauss(0, 1);
    const struct {
        const char* name;
        std::vector<qint32> window;
    } cases[]{
        {"noise", window([&](int) { return 300 * gauss(gen); })},
        {"faint noise", window([&](int) { return 2 * gauss(gen); })},
        {"tone on a bin, in noise",
         window([&](int k) { return 5000 * std::sin(2 * M_PI * 2867 * k / 16384.0) + 200 * gauss(gen); })},
        {"two tones between bins", window([&](int k) {
             return 9000 * std::sin(2 * M_PI * 701.3 * k / 4000) +
                    700 * std::cos(2 * M_PI * 612.9 * k / 4000);
         })},
        {"silence", window([](int) { return 0; })},
        {"sound, then silence", window([&](int k) { return k < 4096 ? 300 * gauss(gen) : 0; })},
        {"one sample of 1 in silence", window([](int k) { return k == 9000 ? 1 : 0; })},
        {"full-scale sine", window([](int k) { return 32767 * std::sin(2 * M_PI * 700 * k / 4000); })},
        {"full-scale square", window([](int k) { return k / 3 % 2 ? 32767 : -32768; })},
    };
    // The second band covers bins 0 to 8191, the whole spectrum, so a level wrong only near either
    // end shows up too.
    const struct {
        double from, to; // Hz
    } bands[]{{600, 800}, {0, 2000}};
    const std::vector<long double> hann = reference::Hann(16384);
    for (const auto& c : cases) {
        for (const auto& band : bands) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << band.from << " to " << band.to << " Hz");
            a.InitBuffers(32768);
            a.SetBand(4000, band.from, band.to);
            // Four buffers make up the whole window.
            for (int q = 0; q < 4; ++q) {
                std::vector<qint16> b(BufferSamples);
                for (int k = 0; k < BufferSamples; ++k)
                    b[k] = static_cast<qint16>(c.window[q * BufferSamples + k]);
                a.SlideWindow(b.data(), BufferSamples);
            }
            // Makes sure both sides start from the same samples, so that a difference found later
            // lies in the transform or the levels and not in the sliding.
            ASSERT_EQ(a.TimeBufferInt(), c.window);
            const std::optional<std::vector<double>> want =
                reference::Band(c.window, hann, a.start_bin(), a.stop_bin());
            ASSERT_EQ(a.TransformWindow(), want.has_value());
            // For silence there is only the outcome to compare: the reference gives no band, and
            // TransformWindow returns false.
            if (!want)
                continue;
            ASSERT_EQ(a.Selected_Spectrum().size(), want->size());
            // Counting gives one failure with the number of wrong bins instead of up to 8192
            // separate ones.
            int differing = 0;
            for (size_t j = 0; j < want->size(); ++j)
                differing += !reference::SameBits(a.Selected_Spectrum()[j], (*want)[j]);
            EXPECT_EQ(differing, 0);
        }
    }
}

// A window's spectrum is worked out one of several ways: sweeps on split values, the first on the
// real samples and the last over the lower half only, in one stage or two by the window's length;
// or the 80-bit transform, for a window too short for those sweeps or values a split cannot hold.
// Every way must give the reference's bits and its outcome for silence and for a band outside the
// spectrum, and write no level outside the band.
TEST(AnalyseWindow, EveryWayGivesTheReferenceBitsAndOutcome)
{
    std::mt19937 gen(23);
    const auto window = [](int n, const std::function<double(int)>& sample) {
        std::vector<qint32> w(n);
        for (int k = 0; k < n; ++k)
            w[k] = static_cast<qint32>(std::clamp(std::lround(sample(k)), -32768L, 32767L));
        return w;
    };
    std::normal_distribution<double> gauss(0, 1);
    const auto noise = [&](int) { return 300 * gauss(gen); };
    const auto square = [](int k) { return k / 3 % 2 ? 32767 : -32768; };
    const auto none = [](int) { return 0; };
    // The Hann window is zero at its first point, where a sample of -7 gives a product of -0.0, so
    // the sign of zero comes into play. The 1 at sample 9000 gives the window something to hear.
    const auto zeroEnds = [](int k) { return k == 0 || k == 16383 ? -7 : (k == 9000 ? 1 : 0); };
    // The window lengths choose the way: 16384 is 2 to the 14th, an even count of stages, 2048 is
    // 2 to the 11th, an odd one. hannScale moves the products out of the usual range: 32767 *
    // 1e307 is about 3.3e311, past the largest double of about 1.8e308 but within the 80-bit
    // range.
    const struct {
        const char* name;
        std::vector<qint32> window;
        long double hannScale;
        int startBin, stopBin;
    } cases[]{
        {"16384 samples", window(16384, noise), 1, 2458, 3277},
        {"2048 samples: an odd count of stages", window(2048, noise), 1, 0, 1024},
        {"16 samples, the fewest the sweeps take", window(16, noise), 1, 0, 8},
        {"8 samples", window(8, noise), 1, 1, 4},
        {"negative samples where the window is zero", window(16384, zeroEnds), 1, 0, 8192},
        {"points too small for a split", window(16384, noise), 1e-300L, 2458, 3277},
        {"sums too large for a split", window(2048, square), 1e307L, 0, 1024},
        {"silence", window(2048, none), 1, 0, 1024},
        {"silence, band past the spectrum", window(64, none), 1, 10, 40},
        {"sound, band past the spectrum", window(64, noise), 1, 10, 40},
        {"sound, empty band", window(64, noise), 1, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.window.size());
        std::vector<long double> hann = reference::Hann(n);
        // The reference and the code under test get the same scaled window, so their results stay
        // comparable bit for bit.
        for (auto& h : hann)
            h *= c.hannScale;
        std::vector<TksComplex> x(n);
        std::vector<double> want(n / 2);
        const bool sound = reference::Levels(c.window, hann, x, want);

        constexpr double untouched = -1234.5;
        // Sized for the stop bin even when it lies past the spectrum: 64 samples give 32 levels,
        // but a band up to 40 makes this 40. The filler value then shows any write outside the
        // band.
        std::vector<double> levels(std::max(n / 2, c.stopBin), untouched);
        std::vector<SplitComplex> fft(n);
        const auto analyse = [&] {
            return AnalyseWindow(c.window.data(), n, hann.data(), c.startBin, c.stopBin, fft.data(),
                                 levels.data());
        };
        // Only sound makes a bad band an error. Silence with the band 10 to 40 of 32 levels goes
        // on to the checks below, where it must return false and leave every level untouched.
        if (sound && (c.stopBin > n / 2 || c.stopBin <= c.startBin)) {
            EXPECT_THROW(analyse(), std::runtime_error);
            continue;
        }
        ASSERT_EQ(analyse(), sound);
        int differing = 0;
        for (int k = 0; k < static_cast<int>(levels.size()); ++k) {
            // With sound, the check above has already ensured stopBin <= n / 2, so want[k] is read
            // only within its n / 2 levels. For silence no bin counts as in the band.
            const bool inBand = sound && k >= c.startBin && k < c.stopBin;
            differing += !reference::SameBits(levels[k], inBand ? want[k] : untouched);
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(SpectrumTest, DigitalSilenceEndsThePassBeforeTheSpectrumIsUsed)
{
    const std::vector<qint16> zeros(BufferSamples, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(a.SlideAndTransform(zeros.data(), BufferSamples));
    EXPECT_TRUE(a.Selected_Spectrum().empty()) << "no band is cut out of silence";

    // After sound, it takes four silent buffers to empty the window again.
    std::mt19937 gen(5);
    const std::vector<qint16> sound = Noise(gen, 100);
    EXPECT_TRUE(a.SlideAndTransform(sound.data(), BufferSamples));
    // The sound moves one quarter towards the old end with each buffer and is still in the oldest
    // quarter after three; the fourth pushes it out.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a.SlideAndTransform(zeros.data(), BufferSamples)) << i;
    // A silent pass leaves the band of the last pass with sound in place, so its return value is
    // the only sign that the band is not new.
    const std::vector<double> last = a.Selected_Spectrum();
    EXPECT_FALSE(a.SlideAndTransform(zeros.data(), BufferSamples));
    EXPECT_EQ(a.Selected_Spectrum(), last);
}

TEST_F(SpectrumTest, LevelConversions)
{
    // Decibels are ten times the decimal logarithm of the power: 30 gives 10 to the 3rd. Zero and
    // negative powers have no level and throw, instead of giving -inf or a NaN.
    EXPECT_DOUBLE_EQ(PowerFromdBm(30), 1000);
    EXPECT_DOUBLE_EQ(dBmFromPower(0.01), -20);
    EXPECT_DOUBLE_EQ(dBmFromPower(PowerFromdBm(-7.25)), -7.25);
    EXPECT_THROW(dBmFromPower(0), std::domain_error);
    EXPECT_THROW(dBmFromPower(-1), std::domain_error);
}

// The loop period, on a stopwatch whose milliseconds the test moves.
struct LoopPeriodTest : testing::Test {
    qint64 nowMs = 1000000;
    LoopPeriod loop;
    bool slow = false;
    void SetUp() override
    {
        // The stopwatch reads nowMs through `this` at each call, so moving that field is all it
        // takes to let time pass.
        loop.UseStopwatch(TStopwatch([this] { return nowMs; }));
    }
    // The clock moves before the measurement, so periodMs is the time since the previous pass. If
    // Measure throws, the clock has still moved and `slow` keeps its earlier value.
    void Pass(qint64 periodMs)
    {
        nowMs += periodMs;
        slow = loop.Measure();
    }
};

TEST_F(LoopPeriodTest, CounterIsHeldAt28AndTheMeanFollowsTheLatestSlots)
{
    // The stopwatch was never started: the first pass records 0.
    Pass(5000);
    EXPECT_EQ(loop.MainLoopDurationArray()[0], 0);
    EXPECT_EQ(loop.MainLoopCounter(), 1);
    for (int pass = 2; pass <= 28; ++pass)
        Pass(1000);
    EXPECT_EQ(loop.MainLoopCounter(), 28);
    EXPECT_EQ(loop.MainLoopMeanDuration(), 0) << "no mean before the 29th pass";

    // Pass 29: slots 0 .. 27 hold passes 2 .. 29, slot 28 the initial zero of slot 29, and
    // slot 29 the period read again.
    Pass(1000);
    EXPECT_EQ(loop.MainLoopCounter(), 28);
    EXPECT_DOUBLE_EQ(loop.MainLoopMeanDuration(), 29000.0 / 30);
    Pass(1000);
    EXPECT_EQ(loop.MainLoopCounter(), 28);
    // The initial zero has now left the array, so all 30 slots hold 1000.
    EXPECT_DOUBLE_EQ(loop.MainLoopMeanDuration(), 1000);
    Pass(1300);
    EXPECT_EQ(loop.MainLoopCounter(), 28);
    // The newest period counts twice, since it is also read into slot 29: (28000 + 2600) / 30 =
    // 1020 ms.
    EXPECT_DOUBLE_EQ(loop.MainLoopMeanDuration(), (28 * 1000 + 2 * 1300) / 30.0);
    EXPECT_EQ(loop.MainLoopDurationArray()[29], 1300);
}

TEST_F(LoopPeriodTest, SlowLoopIsReported)
{
    // A buffer of 4096 samples at 4000 Hz lasts 1024 ms, the period of a loop that keeps up. The
    // report has a limit on both sides: 1500 ms lies inside the range, 2500 ms above it.
    const struct {
        const char* name;
        qint64 period;
        bool reported;
    } cases[]{
        {"keeping up", 1024, false},
        {"slow", 1500, true},
        {"a pause of the capture, not a slow machine", 2500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the counter and the mean over, so that the periods of the previous case do not
        // count in this one.
        loop.Reset();
        bool everSlow = false;
        // The first mean comes at pass 29, so 40 passes leave several with a mean. everSlow also
        // catches a report made only while the mean is still settling.
        for (int pass = 0; pass < 40; ++pass) {
            Pass(c.period);
            everSlow = everSlow || slow;
        }
        EXPECT_EQ(everSlow, c.reported);
        EXPECT_EQ(slow, c.reported) << "said at every pass while the mean stays in the range";
        EXPECT_EQ(loop.MainLoopCounter(), 28);
    }
}

TEST_F(LoopPeriodTest, PeriodBeyond32BitsFailsThePass)
{
    // The first pass only starts the stopwatch and records 0; a long period is seen from the
    // second pass on.
    Pass(10);
    const qint32 counter = loop.MainLoopCounter();
    // 3 * 2^31 = 6442450944 ms is too large for 32 bits, signed or unsigned. The shift is done in
    // qint64 because it would overflow an int.
    EXPECT_THROW(Pass(qint64(3) << 31), std::runtime_error);
    // The error comes before the counter advances, so a failed pass is not counted.
    EXPECT_EQ(loop.MainLoopCounter(), counter);
}

} // namespace
