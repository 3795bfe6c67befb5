// The detector's state machine on sequences of band spectra, and one echo through the spectrum
// part of the pass, on a main window built offscreen.
#include "BandSpectra.h"
#include "TestSupport.h"

#include "base/Numbers.h"
#include "dsp/NoiseCalculation.h"
#include "platform/ImageControl.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace bands;

// One capture buffer of noise, with a 700 Hz tone in it when `burst`; `phase` runs on across buffers.
std::vector<qint16> Buffer700(std::mt19937& gen, std::normal_distribution<double>& noise, double& phase,
                              bool burst)
{
    std::vector<qint16> b(4096);
    for (auto& s : b) {
        double v = noise(gen);
        if (burst)
            v += 8000 * std::sin(phase);
        phase += 2 * M_PI * 700.0 / 4000;
        s = static_cast<qint16>(std::lround(v));
    }
    return b;
}

struct DetectorTest : testing::Test {
    FormFixture fx{EncodeDateTime(2024, 3, 5, 7, 15)};
    TForm1& f = fx.create();

    void SetUp() override { SetSensitivity(50); }
    void SetSensitivity(int position)
    {
        f.Sensitivity = position;
        f.InterPeaksMin = (100 - position) / 100.0 * 40;
    }
    // One pass: the clock moves on by a buffer, the pass keeps the watchdog quiet, the newest
    // spectrogram column is drawn afresh (white here), then the detector runs.
    void Pass(const std::vector<double>& s)
    {
        fx.clock->advanceMs(1024);
        f.KeepWatchdogAlive();
        Bitmap& b = f.Image2->picture();
        for (int y = 0; y < 6; ++y)
            b.setPixel(f.Image2->width() - 1, y, Qt::white);
        f.Selected_Spectrum = s;
        f.CalculatePowerMetrics2(f.Selected_Spectrum, f.AveragePower, FStart, FStop, Resol,
                                 f.Last_PeaksDataArray);
    }
    bool Marked() const
    {
        const Bitmap& b = f.Image2->picture();
        for (int y = 0; y < 6; ++y)
            if (b.pixel(f.Image2->width() - 1, y) != qRgb(0, 255, 0))
                return false;
        return b.pixel(f.Image2->width() - 1, 6) != qRgb(0, 255, 0);
    }
    // The detector state as (pre-alert, alert, duration).
    std::tuple<bool, bool, int> State() const { return {f.PreAlert2, f.Alert2, f.Meteorduration2}; }
};

TEST_F(DetectorTest, NoPreAlertInTheFirstPassAfterStartUp)
{
    ASSERT_EQ(f.Last_Selected_Spectrum, std::vector<double>(8192, 0.0));
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    EXPECT_FALSE(f.PreAlert2);
    EXPECT_EQ(f.Last_Selected_Spectrum[0], -11) << "the band is kept for the next pass";
    EXPECT_EQ(f.Last_Selected_Spectrum[BandBins], 0) << "entries past the band keep their values";
    // The same tone rising after a pass of noise does raise one.
    Pass(Floor());
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    EXPECT_TRUE(f.PreAlert2);
}

TEST_F(DetectorTest, SteadyCarrierNeverRaisesAPreAlert)
{
    const std::vector<double> carrier = Tone(EchoCenter, EchoLevel + 10, 80);
    for (int pass = 0; pass < 12; ++pass) {
        Pass(carrier);
        ASSERT_EQ(State(), std::make_tuple(false, false, 0)) << "pass " << pass;
    }
    EXPECT_EQ(PeakField(f.Last_PeaksDataArray, 0, PeakFrequency), Freq(EchoCenter)) << "it is listed";
}

TEST_F(DetectorTest, EchoGoesThroughPreAlertStartAndEnd)
{
    const std::vector<double> noise = Floor();
    const std::vector<double> echo = Tone(EchoCenter, EchoLevel, EchoHalfWidth);
    const double echoWidth = (2 * EchoHalfWidth + 3) * Resol;
    const struct {
        const std::vector<double>& spectrum;
        bool preAlert, alert;
        int duration;
        bool marked;
    } passes[]{
        {noise, false, false, 0, false}, {noise, false, false, 0, false}, {echo, true, false, 0, false},
        {echo, false, true, 1, true},    {echo, false, true, 2, true},    {echo, false, true, 3, true},
        {noise, false, false, 0, false}, {noise, false, false, 0, false},
    };
    TDateTime startPassTime = 0;
    for (size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(testing::Message() << "pass " << i + 1);
        Pass(passes[i].spectrum);
        EXPECT_EQ(State(), std::make_tuple(passes[i].preAlert, passes[i].alert, passes[i].duration));
        EXPECT_EQ(Marked(), passes[i].marked);
        if (i == 2) {
            EXPECT_EQ(f.PAFreq2, Freq(EchoCenter));
            EXPECT_EQ(f.PAPeakSN2, EchoLevel);
            EXPECT_DOUBLE_EQ(f.PAPeakW2, echoWidth);
        }
        if (i == 3)
            startPassTime = fx.clock->now();
        if (passes[i].alert) {
            EXPECT_EQ(f.MeteorPeakSN2, EchoLevel) << "the level itself, not level minus noise";
            EXPECT_DOUBLE_EQ(f.MeteorpeakWidthmax2, echoWidth);
        }
    }
    EXPECT_EQ(f.MeteorStartDateTime2, startPassTime);
    EXPECT_EQ(f.MeteorPeakFrequency2, Freq(EchoCenter));
    EXPECT_EQ(f.PAFreq2, 0);
    EXPECT_EQ(f.MeteorPeakSN2, 0);
}

TEST_F(DetectorTest, StartNeedsAConfirmingPeakWithin2Hz)
{
    const struct {
        int offsetBins;
        bool starts;
    } cases[]{{8, true}, {-8, true}, {9, false}, {-9, false}, {0, true}}; // 8 bins: 1.95 Hz, 9: 2.20 Hz
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offsetBins * Resol << " Hz");
        f.PreAlert2 = f.Alert2 = false;
        Pass(Floor());
        Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
        ASSERT_TRUE(f.PreAlert2);
        Pass(Tone(EchoCenter + c.offsetBins, EchoLevel, EchoHalfWidth));
        EXPECT_EQ(f.Alert2, c.starts);
        EXPECT_EQ(f.Meteorduration2, c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_EQ(f.PAFreq2, Freq(EchoCenter + c.offsetBins)) << "the confirming peak is followed";
        }
    }
}

TEST_F(DetectorTest, PeakTooFarAwayStartsNothingButMayRaiseANewPreAlert)
{
    Pass(Floor());
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    ASSERT_TRUE(f.PreAlert2);
    // 10 bins (2.44 Hz) higher and 10 dB stronger: no start, but a new pre-alert on it.
    Pass(Tone(EchoCenter + 10, EchoLevel + 10, EchoHalfWidth));
    EXPECT_EQ(State(), std::make_tuple(true, false, 0));
    EXPECT_EQ(f.PAFreq2, Freq(EchoCenter + 10));
    EXPECT_EQ(f.MeteorPeakSN2, EchoLevel + 10);
    // It confirms itself in the next pass.
    Pass(Tone(EchoCenter + 10, EchoLevel + 10, EchoHalfWidth));
    EXPECT_EQ(State(), std::make_tuple(false, true, 1));
    EXPECT_EQ(f.MeteorPeakFrequency2, Freq(EchoCenter + 10));
}

TEST_F(DetectorTest, SecondEchoElsewhereKeepsTheDetectionGoing)
{
    Pass(Floor());
    Pass(Tone(200, EchoLevel, EchoHalfWidth));
    Pass(Tone(200, EchoLevel, EchoHalfWidth));
    ASSERT_EQ(State(), std::make_tuple(false, true, 1));
    // The first echo has gone; a stronger, wider one 97.7 Hz higher holds the detection.
    Pass(Tone(600, EchoLevel + 5, 70));
    EXPECT_EQ(State(), std::make_tuple(false, true, 2));
    EXPECT_TRUE(Marked());
    EXPECT_EQ(f.PAFreq2, Freq(600));
    EXPECT_EQ(f.MeteorPeakSN2, EchoLevel + 5);
    EXPECT_DOUBLE_EQ(f.MeteorpeakWidthmax2, 143 * Resol);
    EXPECT_EQ(f.MeteorPeakFrequency2, Freq(200)) << "the start's frequency stays";
    // A weaker, narrower one still holds it, and the maxima stay.
    Pass(Tone(100, EchoLevel, 40));
    EXPECT_EQ(State(), std::make_tuple(false, true, 3));
    EXPECT_EQ(f.MeteorPeakSN2, EchoLevel + 5);
    EXPECT_DOUBLE_EQ(f.MeteorpeakWidthmax2, 143 * Resol);
    Pass(Floor());
    EXPECT_EQ(State(), std::make_tuple(false, false, 0));
}

// A wide plateau that stands above the noise level but not far enough for any test: it gives
// the widest records.
std::vector<double> Plateau()
{
    std::vector<double> s = Floor();
    std::fill(s.begin() + 200, s.begin() + 815, 3.0);
    return s;
}

// A strong echo at bin 100 on the plateau whose flanks stay under the plateau's level, so it
// yields one record only; narrower than the plateau, that record is sorted last of the ten.
std::vector<double> PlateauAndTenthRecordEcho()
{
    std::vector<double> s = Plateau();
    for (int d = -50; d <= 50; ++d)
        s[100 + d] = d == 0 ? 20 : std::abs(d) <= 40 ? 10 : 2;
    return s;
}

TEST_F(DetectorTest, TenthRecordRaisesAPreAlertButNeverConfirms)
{
    const std::vector<double> echo = PlateauAndTenthRecordEcho();
    {
        double noise = 0;
        NoiseLevel(echo, noise);
        const PeaksArrayType p = FindPeaks(echo.data(), echo.size(), noise, FStart, FStop, Resol, 20);
        ASSERT_EQ(PeakField(p, 9, PeakIndex), 100) << "the echo is the tenth record";
        for (int r = 0; r < 9; ++r)
            ASSERT_GE(PeakField(p, r, PeakIndex), 200) << "record " << r << " lies on the plateau";
    }
    Pass(Plateau());
    for (int pass = 0; pass < 4; ++pass) {
        Pass(echo);
        EXPECT_EQ(State(), std::make_tuple(true, false, 0)) << "pass " << pass;
        EXPECT_EQ(f.PAFreq2, Freq(100));
    }
}

// The tenth record ends a detection (it cannot hold it) and raises a pre-alert in the same
// pass; the detection that follows is a new one, with its own start.
TEST_F(DetectorTest, DetectionEndingInAPreAlertIsFollowedByAFreshStart)
{
    const std::vector<double> first = Tone(Plateau(), 60, 12, 50);
    Pass(Plateau());
    Pass(first);
    ASSERT_TRUE(f.PreAlert2);
    Pass(first);
    const TDateTime firstStart = fx.clock->now();
    Pass(first);
    ASSERT_EQ(State(), std::make_tuple(false, true, 2));
    EXPECT_EQ(f.MeteorStartDateTime2, firstStart);

    Pass(PlateauAndTenthRecordEcho());
    EXPECT_EQ(State(), std::make_tuple(true, false, 0)) << "ended, and a pre-alert on the tenth record";
    EXPECT_EQ(f.PAFreq2, Freq(100));

    Pass(Tone(Plateau(), 100, 20, 50));
    EXPECT_EQ(State(), std::make_tuple(false, true, 1));
    EXPECT_EQ(f.MeteorStartDateTime2, fx.clock->now());
    EXPECT_EQ(f.MeteorPeakFrequency2, Freq(100));
}

TEST_F(DetectorTest, WidthNeededToStartFollowsTheSensitivity)
{
    const struct {
        int position, halfWidth;
        bool starts;
    } cases[]{
        {0, 80, false},  // 163 bins: 39.8 Hz
        {0, 82, true},   // 167 bins: 40.8 Hz, above 40 Hz
        {50, 39, false}, // 19.8 Hz
        {50, 40, true},  // 20.3 Hz, above 20 Hz
        {100, 0, true},  // one bin: any width will do
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", half width " << c.halfWidth);
        SetSensitivity(c.position);
        f.PreAlert2 = f.Alert2 = false;
        Pass(Floor());
        Pass(Tone(EchoCenter, EchoLevel, 100));
        ASSERT_TRUE(f.PreAlert2);
        Pass(Tone(EchoCenter, EchoLevel, c.halfWidth));
        EXPECT_EQ(f.Alert2, c.starts);
    }
}

// One echo synthesised into the samples of consecutive buffers, through the spectrum part of the
// pass and the detector.
TEST_F(DetectorTest, BurstInTheSamplesGivesOneDetection)
{
    f.SpectrumResol = Resol;
    f.start_bin = 2458;
    f.stop_bin = 3277;
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0, 30);
    const int burstFirstPass = 7, burstPasses = 2, lastPass = 14;
    double phase = 0;
    int starts = 0, startPass = 0, endPass = 0, longest = 0;
    TDateTime startTime = 0;
    for (int pass = 1; pass <= lastPass; ++pass) {
        const bool burst = pass >= burstFirstPass && pass < burstFirstPass + burstPasses;
        const std::vector<qint16> b = Buffer700(gen, noise, phase, burst);
        fx.clock->advanceMs(1024);
        const bool wasAlert = f.Alert2;
        ASSERT_TRUE(f.SlideAndTransform(b.data(), static_cast<int>(b.size())));
        f.CalculatePowerMetrics2(f.Selected_Spectrum, f.AveragePower, FStart, FStop, f.SpectrumResol,
                                 f.Last_PeaksDataArray);
        if (pass == burstFirstPass) {
            EXPECT_TRUE(f.PreAlert2) << "pre-alert in the first window that holds the echo";
        }
        if (!wasAlert && f.Alert2) {
            ++starts;
            startPass = pass;
            startTime = fx.clock->now();
        }
        if (wasAlert && !f.Alert2)
            endPass = pass;
        longest = std::max(longest, f.Meteorduration2);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(startPass, burstFirstPass + 1);
    EXPECT_EQ(f.MeteorStartDateTime2, startTime);
    EXPECT_NEAR(f.MeteorPeakFrequency2, 700, 2);
    // The echo stays in the 4-buffer window for burstPasses + 3 passes; the start comes one
    // pass after the first of them, and the end in the first window without it.
    EXPECT_EQ(longest, burstPasses + 2);
    EXPECT_EQ(endPass, burstFirstPass + burstPasses + 3);
}

// The same echo handed over by the capture, so that the whole pass runs: the column is drawn and
// marked, the detector runs and its end is recorded once, with the start pass and duration.
TEST_F(DetectorTest, BurstThroughTheWholePassIsRecordedOnce)
{
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0, 30);
    const int burstFirstPass = 7, burstPasses = 2, lastPass = 14;
    double phase = 0;
    int startPass = 0;
    TDateTime startTime = 0;
    std::vector<int> markedPasses;
    for (int pass = 1; pass <= lastPass; ++pass) {
        const bool burst = pass >= burstFirstPass && pass < burstFirstPass + burstPasses;
        const std::vector<qint16> b = Buffer700(gen, noise, phase, burst);
        const bool wasAlert = f.Alert2;
        ASSERT_TRUE(fx.deliverBuffer(b)) << "pass " << pass;
        if (!wasAlert && f.Alert2) {
            startPass = pass;
            startTime = fx.clock->now();
        }
        // Green is no palette colour, so only the detector paints it.
        if (f.Image2->picture().pixel(f.Image2->width() - 1, 0) == qRgb(0, 255, 0))
            markedPasses.push_back(pass);
    }
    EXPECT_EQ(f.BuffersProcessed, lastPass);
    EXPECT_EQ(startPass, burstFirstPass + 1);
    // The echo stays in the four-buffer window for burstPasses + 3 passes: the start and every
    // continuing pass are marked and counted; the detection ends in the first window without it.
    const int duration = burstPasses + 2;
    std::vector<int> expectedMarks;
    for (int pass = startPass; pass < startPass + duration; ++pass)
        expectedMarks.push_back(pass);
    EXPECT_EQ(markedPasses, expectedMarks);
    EXPECT_EQ(f.DetectionsRecorded, 1);
    EXPECT_EQ(f.CurrentMeteorCounter, 1);
    const QList<QByteArray> lines = ReadAll(f.DailyFileName).split('\n');
    ASSERT_EQ(lines.size(), 3) << "header, one detection, and the end of the last line";
    EXPECT_TRUE(lines[1].startsWith(
        (DateTimeToText(startTime) + "\t" + FixedText(duration * 1.024, 6, 2) + "\t").toLatin1()))
        << lines[1].toStdString();
}

} // namespace
