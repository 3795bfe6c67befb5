// The detector's state machine on sequences of band spectra, and one echo through the spectrum
// analyser and the detector: spectra in, events out, no window.
#include "BandSpectra.h"
#include "EchoSamples.h"

#include "base/Numbers.h"
#include "base/UtcClock.h"
#include "dsp/DetectionPass.h"
#include "dsp/NoiseCalculation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace bands;

// The detector as a start of the program sets it up: the design thresholds, no previous
// spectrum, the peak spacing of the sensitivity.
struct DetectorTest : testing::Test {
    SimulatedClock clock{EncodeDateTime(2024, 3, 5, 7, 15)};
    MeteorDetector d;
    int sensitivity = 50;
    DetectorEvents last;

    void SetUp() override
    {
        d.ResetPreviousSpectrum(8192);
        SetSensitivity(50);
    }
    void SetSensitivity(int position)
    {
        sensitivity = position;
        d.SetPeakSpacing(SensitivitySpan(position));
    }
    // One pass: the clock moves on by a buffer, then the detector steps on the band spectrum.
    void Pass(const std::vector<double>& s)
    {
        clock.advanceMs(1024);
        last = d.Step(s, FStart, FStop, Resol, SensitivitySpan(sensitivity), clock.now());
    }
    bool Marked() const { return last.marked; }
    // The detector state as (pre-alert, alert, duration).
    std::tuple<bool, bool, int> State() const { return {d.PreAlert2(), d.Alert2(), d.Meteorduration2()}; }
};

TEST_F(DetectorTest, NoPreAlertInTheFirstPassAfterStartUp)
{
    ASSERT_EQ(d.Last_Selected_Spectrum(), std::vector<double>(8192, 0.0));
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    EXPECT_FALSE(d.PreAlert2());
    EXPECT_EQ(d.Last_Selected_Spectrum()[0], -11) << "the band is kept for the next pass";
    EXPECT_EQ(d.Last_Selected_Spectrum()[BandBins], 0) << "entries past the band keep their values";
    // The same tone rising after a pass of noise does raise one.
    Pass(Floor());
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    EXPECT_TRUE(d.PreAlert2());
}

TEST_F(DetectorTest, SteadyCarrierNeverRaisesAPreAlert)
{
    const std::vector<double> carrier = Tone(EchoCenter, EchoLevel + 10, 80);
    for (int pass = 0; pass < 12; ++pass) {
        Pass(carrier);
        ASSERT_EQ(State(), std::make_tuple(false, false, 0)) << "pass " << pass;
    }
    EXPECT_EQ(PeakField(d.Last_PeaksDataArray(), 0, PeakFrequency), Freq(EchoCenter)) << "it is listed";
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
        bool marked, started, ended;
    } passes[]{
        {noise, false, false, 0, false, false, false}, {noise, false, false, 0, false, false, false},
        {echo, true, false, 0, false, false, false},   {echo, false, true, 1, true, true, false},
        {echo, false, true, 2, true, false, false},    {echo, false, true, 3, true, false, false},
        {noise, false, false, 0, false, false, true},  {noise, false, false, 0, false, false, false},
    };
    TDateTime startPassTime = 0;
    for (size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(testing::Message() << "pass " << i + 1);
        Pass(passes[i].spectrum);
        EXPECT_EQ(State(), std::make_tuple(passes[i].preAlert, passes[i].alert, passes[i].duration));
        EXPECT_EQ(Marked(), passes[i].marked);
        EXPECT_EQ(last.started, passes[i].started);
        EXPECT_EQ(last.ended.has_value(), passes[i].ended);
        EXPECT_TRUE(last.debugFigures && last.failure.isEmpty());
        EXPECT_EQ(last.preAlert, passes[i].preAlert) << "the debug line's flags";
        if (last.ended) {
            // The record's figures, read before the detector clears them.
            EXPECT_EQ(last.ended->start, startPassTime);
            EXPECT_EQ(last.ended->stop, clock.now());
            EXPECT_EQ(last.ended->passes, 3);
            EXPECT_EQ(last.ended->peakFrequency, Freq(EchoCenter));
            EXPECT_EQ(last.ended->peakLevel, EchoLevel);
            EXPECT_DOUBLE_EQ(last.ended->widthMax, echoWidth);
            EXPECT_EQ(last.ended->noise, d.AveragePower());
        }
        if (i == 2) {
            EXPECT_EQ(d.PAFreq2(), Freq(EchoCenter));
            EXPECT_EQ(d.PAPeakSN2(), EchoLevel);
            EXPECT_DOUBLE_EQ(d.PAPeakW2(), echoWidth);
        }
        if (i == 3)
            startPassTime = clock.now();
        if (passes[i].alert) {
            EXPECT_EQ(d.MeteorPeakSN2(), EchoLevel) << "the level itself, not level minus noise";
            EXPECT_DOUBLE_EQ(d.MeteorpeakWidthmax2(), echoWidth);
        }
    }
    EXPECT_EQ(d.MeteorStartDateTime2(), startPassTime);
    EXPECT_EQ(d.MeteorPeakFrequency2(), Freq(EchoCenter));
    EXPECT_EQ(d.PAFreq2(), 0);
    EXPECT_EQ(d.MeteorPeakSN2(), 0);
}

TEST_F(DetectorTest, StartNeedsAConfirmingPeakWithin2Hz)
{
    const struct {
        int offsetBins;
        bool starts;
    } cases[]{{8, true}, {-8, true}, {9, false}, {-9, false}, {0, true}}; // 8 bins: 1.95 Hz, 9: 2.20 Hz
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offsetBins * Resol << " Hz");
        d.ClearAlerts();
        Pass(Floor());
        Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
        ASSERT_TRUE(d.PreAlert2());
        Pass(Tone(EchoCenter + c.offsetBins, EchoLevel, EchoHalfWidth));
        EXPECT_EQ(d.Alert2(), c.starts);
        EXPECT_EQ(d.Meteorduration2(), c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_EQ(d.PAFreq2(), Freq(EchoCenter + c.offsetBins)) << "the confirming peak is followed";
        }
    }
}

TEST_F(DetectorTest, PeakTooFarAwayStartsNothingButMayRaiseANewPreAlert)
{
    Pass(Floor());
    Pass(Tone(EchoCenter, EchoLevel, EchoHalfWidth));
    ASSERT_TRUE(d.PreAlert2());
    // 10 bins (2.44 Hz) higher and 10 dB stronger: no start, but a new pre-alert on it.
    Pass(Tone(EchoCenter + 10, EchoLevel + 10, EchoHalfWidth));
    EXPECT_EQ(State(), std::make_tuple(true, false, 0));
    EXPECT_EQ(d.PAFreq2(), Freq(EchoCenter + 10));
    EXPECT_EQ(d.MeteorPeakSN2(), EchoLevel + 10);
    // It confirms itself in the next pass.
    Pass(Tone(EchoCenter + 10, EchoLevel + 10, EchoHalfWidth));
    EXPECT_EQ(State(), std::make_tuple(false, true, 1));
    EXPECT_EQ(d.MeteorPeakFrequency2(), Freq(EchoCenter + 10));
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
    EXPECT_EQ(d.PAFreq2(), Freq(600));
    EXPECT_EQ(d.MeteorPeakSN2(), EchoLevel + 5);
    EXPECT_DOUBLE_EQ(d.MeteorpeakWidthmax2(), 143 * Resol);
    EXPECT_EQ(d.MeteorPeakFrequency2(), Freq(200)) << "the start's frequency stays";
    // A weaker, narrower one still holds it, and the maxima stay.
    Pass(Tone(100, EchoLevel, 40));
    EXPECT_EQ(State(), std::make_tuple(false, true, 3));
    EXPECT_EQ(d.MeteorPeakSN2(), EchoLevel + 5);
    EXPECT_DOUBLE_EQ(d.MeteorpeakWidthmax2(), 143 * Resol);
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
        EXPECT_EQ(d.PAFreq2(), Freq(100));
    }
}

// The tenth record ends a detection (it cannot hold it) and raises a pre-alert in the same
// pass; the detection that follows is a new one, with its own start.
TEST_F(DetectorTest, DetectionEndingInAPreAlertIsFollowedByAFreshStart)
{
    const std::vector<double> first = Tone(Plateau(), 60, 12, 50);
    Pass(Plateau());
    Pass(first);
    ASSERT_TRUE(d.PreAlert2());
    Pass(first);
    const TDateTime firstStart = clock.now();
    Pass(first);
    ASSERT_EQ(State(), std::make_tuple(false, true, 2));
    EXPECT_EQ(d.MeteorStartDateTime2(), firstStart);

    Pass(PlateauAndTenthRecordEcho());
    EXPECT_EQ(State(), std::make_tuple(true, false, 0)) << "ended, and a pre-alert on the tenth record";
    EXPECT_EQ(d.PAFreq2(), Freq(100));

    Pass(Tone(Plateau(), 100, 20, 50));
    EXPECT_EQ(State(), std::make_tuple(false, true, 1));
    EXPECT_EQ(d.MeteorStartDateTime2(), clock.now());
    EXPECT_EQ(d.MeteorPeakFrequency2(), Freq(100));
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
        d.ClearAlerts();
        Pass(Floor());
        Pass(Tone(EchoCenter, EchoLevel, 100));
        ASSERT_TRUE(d.PreAlert2());
        Pass(Tone(EchoCenter, EchoLevel, c.halfWidth));
        EXPECT_EQ(d.Alert2(), c.starts);
    }
}

// One echo synthesised into the samples of consecutive buffers, through the spectrum part of the
// pass and the detector.
TEST_F(DetectorTest, BurstInTheSamplesGivesOneDetection)
{
    SpectrumAnalyser spectrum;
    spectrum.InitBuffers(32768);
    spectrum.SetBand(4000, FStart, FStop);
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0, 30);
    const int burstFirstPass = 7, burstPasses = 2, lastPass = 14;
    double phase = 0;
    int starts = 0, startPass = 0, endPass = 0, longest = 0;
    TDateTime startTime = 0;
    for (int pass = 1; pass <= lastPass; ++pass) {
        const bool burst = pass >= burstFirstPass && pass < burstFirstPass + burstPasses;
        const std::vector<qint16> b = Buffer700(gen, noise, phase, burst);
        clock.advanceMs(1024);
        const bool wasAlert = d.Alert2();
        ASSERT_TRUE(spectrum.SlideAndTransform(b.data(), static_cast<int>(b.size())));
        last = d.Step(spectrum.Selected_Spectrum(), FStart, FStop, spectrum.SpectrumResol(),
                      SensitivitySpan(sensitivity), clock.now());
        if (pass == burstFirstPass) {
            EXPECT_TRUE(d.PreAlert2()) << "pre-alert in the first window that holds the echo";
        }
        if (!wasAlert && d.Alert2()) {
            ++starts;
            startPass = pass;
            startTime = clock.now();
        }
        if (wasAlert && !d.Alert2())
            endPass = pass;
        longest = std::max(longest, d.Meteorduration2());
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(startPass, burstFirstPass + 1);
    EXPECT_EQ(d.MeteorStartDateTime2(), startTime);
    EXPECT_NEAR(d.MeteorPeakFrequency2(), 700, 2);
    // The echo stays in the 4-buffer window for burstPasses + 3 passes; the start comes one
    // pass after the first of them, and the end in the first window without it.
    EXPECT_EQ(longest, burstPasses + 2);
    EXPECT_EQ(endPass, burstFirstPass + burstPasses + 3);
}

} // namespace
