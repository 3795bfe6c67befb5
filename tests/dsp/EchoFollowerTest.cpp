// The echo follower on hand-made band spectra and on one echo through the spectrum analyser and
// the detector: what it measures in a pass, which passes it keeps, and when it hands a profile back.
#include "BandSpectra.h"
#include "EchoCorpus.h"

#include "base/UtcClock.h"
#include "dsp/DetectionPass.h"
#include "dsp/EchoFollower.h"

#include <gtest/gtest.h>

namespace {

using namespace bands;

const BandScale Scale{FStart, Resol};
constexpr double FloorNoise = -10; // the level NoiseLevel gives the Floor() band, near enough

DetectorEvents Events(bool preAlert, bool alert)
{
    DetectorEvents e;
    e.preAlert = preAlert;
    e.alert = alert;
    return e;
}
const DetectorEvents Idle = Events(false, false);
const DetectorEvents PreAlert = Events(true, false);
const DetectorEvents Alert = Events(false, true);

TEST(MeasureEcho, APeakIsMeasuredNearWhereTheEchoWasAndAFlatRaiseAcrossTheBand)
{
    // A tone at bin 400, and a stronger one 40 Hz away that is not the echo's.
    std::vector<double> band = Tone(Tone(EchoCenter, 20, 8), EchoCenter + 164, 30, 8);
    const EchoFollowing following;
    const EchoSample s = MeasureEcho(band, Scale, FloorNoise, FloorNoise, Freq(EchoCenter) + 3, following);
    EXPECT_DOUBLE_EQ(s.peakLevel, 20);
    EXPECT_DOUBLE_EQ(s.signalToNoise, 30);
    EXPECT_NEAR(s.peakFrequency, Freq(EchoCenter), Resol / 2) << "the centre of the peak, not the search's";
    // Within 10 dB of the peak: the 17 bins of the tone, which falls 0.4 dB to its edges.
    EXPECT_NEAR(s.width, 17 * Resol, 1e-9);
    // 17 bins 30 dB over the noise level, counted in the noise's mean power, 3.3 dB above it.
    EXPECT_NEAR(s.power, 10 * std::log10(17 * 1000.0) - 3.33, 0.5) << "less the fall of its sides";
    EXPECT_NEAR(s.bandRaised, 34.0 / BandBins, 1e-9) << "the bins of both tones";

    // The same band 12 dB up everywhere: this pass's own noise level rises with it, the quiet
    // band's does not.
    for (double& v : band)
        v += 12;
    const EchoSample raised =
        MeasureEcho(band, Scale, FloorNoise + 12, FloorNoise, Freq(EchoCenter), following);
    EXPECT_DOUBLE_EQ(raised.signalToNoise, 30);
    EXPECT_GT(raised.bandRaised, 0.45) << "the floor's upper bins stand 13 dB over the quiet noise";
}

struct FollowerTest : testing::Test {
    EchoFollower follower;
    int drift = 0; // bins the echo has moved by
    std::optional<EchoProfile> Pass(const DetectorEvents& e, double level = 20, double detectorFrequency = 0)
    {
        const std::vector<double> band = level > -10 ? Tone(EchoCenter + drift, level, 60) : Floor();
        return follower.Step(band, Scale, FloorNoise, e,
                             detectorFrequency ? detectorFrequency : Freq(EchoCenter + drift));
    }
};

TEST_F(FollowerTest, AnEchoIsKeptFromItsPreAlertToThreePassesAfterItsEndAndHandedBackThen)
{
    EXPECT_FALSE(Pass(Idle, -20));
    EXPECT_FALSE(Pass(PreAlert));
    EXPECT_FALSE(follower.Following()) << "a pre-alert is not yet a detection";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(Pass(Alert));
        drift += 4; // a hertz a pass
    }
    EXPECT_FALSE(Pass(Idle, 5)) << "the detector's end";
    EXPECT_FALSE(Pass(Idle, 0));
    const std::optional<EchoProfile> p = Pass(Idle, -20);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 8u);
    for (std::size_t i = 0; i < p->size(); ++i)
        EXPECT_EQ((*p)[i].detected, i < 5) << i;
    EXPECT_NEAR((*p)[4].peakFrequency - (*p)[1].peakFrequency, 3.0 * 4 * Resol, Resol)
        << "followed as it drifts";
    EXPECT_NEAR((*p)[5].signalToNoise, 15, 1e-9);
    EXPECT_FALSE(follower.Following());
    EXPECT_TRUE(follower.Profile().empty());
}

TEST_F(FollowerTest, TheEchoIsFollowedAtItsOwnFrequencyNotWhereTheDetectorLooks)
{
    Pass(PreAlert);
    Pass(Alert, 20, FStart + 150);
    Pass(Alert, 20, FStart + 150);
    ASSERT_EQ(follower.Profile().size(), 3u);
    for (const EchoSample& s : follower.Profile())
        EXPECT_NEAR(s.peakFrequency, Freq(EchoCenter), Resol);
}

TEST_F(FollowerTest, ANewPreAlertAfterAnEndHandsTheEarlierEchoBackAtOnce)
{
    Pass(PreAlert);
    Pass(Alert);
    Pass(Idle, 5); // ended
    const std::optional<EchoProfile> p = Pass(PreAlert);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size(), 3u) << "its pre-alert, its detected pass, its end";
    // The new echo starts with this pre-alert.
    Pass(Alert);
    EXPECT_EQ(follower.Profile().size(), 2u);
    EXPECT_TRUE(follower.Profile().front().detected);
}

TEST_F(FollowerTest, AnEndFollowedByAPreAlertInTheSamePassIsHandedBackInThatPass)
{
    Pass(PreAlert);
    Pass(Alert);
    DetectorEvents endAndRise = Events(true, false);
    const std::optional<EchoProfile> p = Pass(endAndRise);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size(), 3u);
    EXPECT_FALSE(p->back().detected);
}

TEST_F(FollowerTest, ALapsedPreAlertLeavesNothingAndFinishOnlyEndsAnEchoThatIsOver)
{
    Pass(PreAlert);
    EXPECT_FALSE(Pass(Idle, -20));
    EXPECT_FALSE(follower.Finish()) << "nothing was detected";
    Pass(PreAlert);
    Pass(Alert);
    EXPECT_FALSE(follower.Finish()) << "still in detection: the detector has not ended it";
    Pass(Idle, 5);
    const std::optional<EchoProfile> p = follower.Finish();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size(), 3u);
    EXPECT_FALSE(follower.Finish());
    // After a reset nothing from before comes back.
    Pass(PreAlert);
    Pass(Alert);
    follower.Reset();
    EXPECT_FALSE(Pass(Idle, -20));
    EXPECT_TRUE(follower.Profile().empty());
}

TEST(EchoFollowerOnAPass, AnEchoThroughTheAnalyserAndTheDetectorIsFollowedFromItsPreAlert)
{
    SpectrumAnalyser spectrum;
    MeteorDetector detector;
    LoopPeriod loop;
    SimulatedClock clock{EncodeDateTime(2024, 3, 5, 7, 15)};
    spectrum.InitBuffers(32768);
    spectrum.SetBand(4000, 600, 800);
    detector.ResetPreviousSpectrum(8192);
    detector.SetPeakSpacing(SensitivitySpan(50));

    CorpusPlan plan;
    plan.seed = 4;
    plan.echoesPerClass = 1;
    plan.classes = {EchoClass::Underdense};
    plan.lowestLevelDb = plan.highestLevelDb = 30;
    const EchoCorpus corpus = MakeEchoCorpus(plan);

    struct Views : PassViews {
        EchoFollower follower;
        const SpectrumAnalyser* spectrum = nullptr;
        const MeteorDetector* detector = nullptr;
        int starts = 0, ends = 0;
        std::vector<EchoProfile> handed;
        void DetectorStepped(const DetectorEvents& e) override
        {
            starts += e.started;
            ends += e.ended.has_value();
            if (auto p =
                    follower.Step(spectrum->Selected_Spectrum(), BandScale{600, spectrum->SpectrumResol()},
                                  detector->AveragePower(), e, detector->PAFreq2()))
                handed.push_back(*p);
        }
    } views;
    views.spectrum = &spectrum;
    views.detector = &detector;
    const PassBand band;
    for (std::size_t at = 0; at + 4096 <= corpus.samples.size(); at += 4096) {
        RunDetectionPass(spectrum, detector, loop, corpus.samples.data() + at, 4096, band, clock, views);
        clock.advanceMs(1024);
    }
    ASSERT_EQ(views.starts, 1);
    ASSERT_EQ(views.ends, 1);
    ASSERT_EQ(views.handed.size(), 1u);
    const EchoProfile& p = views.handed.front();
    ASSERT_GE(p.size(), 5u);
    EXPECT_TRUE(p.front().detected);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const EchoSample& s) { return !s.detected; }), 3);
    EXPECT_NEAR(p[1].peakFrequency, corpus.truth.front().frequencyHz, 1.0);
    EXPECT_GT(p[1].signalToNoise, 20);
    EXPECT_LT(p.back().signalToNoise, p[1].signalToNoise - 10) << "the echo is over three passes after";
}

} // namespace
