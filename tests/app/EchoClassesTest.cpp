// Echo classes on a replayed recording: every detection is published when the detector ends it,
// as the data files take it, and classed a few passes later from its whole profile; the classes
// are those of the echoes that triggered them.
#include "BandSpectra.h"
#include "EchoCorpus.h"
#include "Recording.h"
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/RecordingWaveIn.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const TDateTime Start = EncodeDateTime(2024, 3, 5, 7, 45);

// What the sinks are handed, in order.
struct Published {
    bool classified;
    DetectionRecord record;
    int dailyLines; // lines of the daily file when it was handed over
};

class Recorder final : public StationSink {
public:
    explicit Recorder(const Station& s) : station_(s) {}
    void Detection(const DetectionRecord& r) override { seen.push_back({false, r, lines()}); }
    void Classified(const DetectionRecord& r) override { seen.push_back({true, r, lines()}); }
    std::vector<Published> seen;

private:
    int lines() const { return static_cast<int>(ReadAll(station_.files().DailyFileName()).count('\n')); }
    const Station& station_;
};

// Replays `recording` without a window as `--replay FILE --speed max` does, and ends the run.
std::vector<Published> Replay(const QString& recording, const QString& root,
                              std::vector<DetectionRecord>* latest = nullptr, int* classedToday = nullptr)
{
    Environment env;
    env.rootDir = root;
    auto clock = std::make_shared<SimulatedClock>();
    const qint64 start = std::llround(Start * MillisecondsPerDay);
    clock->setMs(start);
    auto driver = std::make_shared<RecordingWaveInDriver>(RecordingFile::open(recording, nullptr), 0);
    driver->onAudioTime([clock, start](qint64 ms) { clock->setMs(start + ms); });
    env.clock = clock;
    env.waveIn = driver;
    env.headless = true;
    env.raiseProcessPriority = false;
    QEventLoop loop;
    QObject::connect(driver.get(), &RecordingWaveInDriver::recordingFinished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    TForm1 form(env);
    Recorder sink(form.station());
    form.station().Subscribe(&sink);
    loop.exec();
    form.station().PrepareExit();
    if (latest) {
        const auto& ring = form.station().latestDetections();
        latest->assign(ring.Records().begin(), ring.Records().end());
        *classedToday = 0;
        for (int n : ring.ClassCounts())
            *classedToday += n;
    }
    return sink.seen;
}

TEST(EchoClasses, EachDetectionIsPublishedAtItsEndAndClassedFromItsWholeProfileBeforeTheNext)
{
    QTemporaryDir dir;
    CorpusPlan plan;
    plan.seed = 7;
    plan.echoesPerClass = 4;
    const EchoCorpus corpus = MakeEchoCorpus(plan);
    const QString wav = dir.filePath("corpus.wav");
    ASSERT_TRUE(WriteCorpus(corpus, wav, wav + ".csv"));
    std::vector<DetectionRecord> latest;
    int classedToday = 0;
    const std::vector<Published> seen = Replay(wav, dir.filePath("station"), &latest, &classedToday);

    std::vector<ClassedDetection> classed;
    ASSERT_GE(seen.size(), 2 * 12u);
    for (std::size_t i = 0; i < seen.size(); i += 2) {
        ASSERT_FALSE(seen[i].classified) << i;
        ASSERT_LT(i + 1, seen.size());
        const Published& d = seen[i];
        const Published& c = seen[i + 1];
        ASSERT_TRUE(c.classified) << "each detection is classed before the next is published";
        EXPECT_EQ(c.record.line, d.record.line);
        EXPECT_EQ(c.record.start, d.record.start);
        // The data file takes the line when the detector ends it; the class changes nothing there.
        EXPECT_EQ(c.dailyLines, d.dailyLines);
        // The profile: from the detector's first sight of the echo, with the passes after its
        // end; the record of the end held the passes up to it.
        const EchoProfile& p = c.record.profile;
        const auto after = std::count_if(p.begin(), p.end(), [](const EchoSample& s) { return !s.detected; });
        EXPECT_TRUE(p.front().detected);
        EXPECT_GE(after, 1);
        EXPECT_LE(after, 3);
        EXPECT_EQ(p.size() - static_cast<std::size_t>(after), static_cast<std::size_t>(d.record.passes) + 1)
            << "its pre-alert and its passes";
        EXPECT_EQ(d.record.profile.size(), p.size() - static_cast<std::size_t>(after) + 1);
        EXPECT_NE(c.record.echoClass, EchoClass::Unknown);
        classed.push_back({(c.record.start - Start) * 86400.0, c.record.echoClass});
    }
    const ClassScore score = ScoreClasses(corpus.truth, classed);
    EXPECT_GE(score.Accuracy(), 0.9) << ScoreText(score).toStdString();
    EXPECT_EQ(score.meteorsAsInterference, 0) << ScoreText(score).toStdString();
    for (EchoClass c : {EchoClass::Underdense, EchoClass::Overdense, EchoClass::Aircraft, EchoClass::Impulse,
                        EchoClass::Carrier})
        EXPECT_GT(score.Recall(c), 0.5) << EchoClassWord(c).toStdString() << "\n"
                                        << ScoreText(score).toStdString();

    // The status page's list holds the final classes, and counts each classed detection once.
    ASSERT_FALSE(latest.empty());
    EXPECT_EQ(latest.back().echoClass, seen.back().record.echoClass);
    EXPECT_EQ(classedToday, static_cast<int>(seen.size() / 2));
}

TEST(EchoClasses, AnEchoStillFollowedWhenTheRunEndsIsClassedAsTheRunEnds)
{
    QTemporaryDir dir;
    SynthRecording r;
    r.seconds = 11.5; // eleven buffers: the echo's detection ends in one of the last two
    r.echoes = {{6.3, 0.3, 700.0, 8000.0}};
    const QString wav = dir.filePath("short.wav");
    ASSERT_TRUE(WriteRecording(wav, r));
    const std::vector<Published> seen = Replay(wav, dir.filePath("station"));
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(seen[1].classified);
    const EchoProfile& p = seen[1].record.profile;
    const auto after = std::count_if(p.begin(), p.end(), [](const EchoSample& s) { return !s.detected; });
    EXPECT_GE(after, 1);
    EXPECT_LT(after, 3) << "the recording ended before the third pass after the end";
    EXPECT_EQ(seen[1].record.echoClass, EchoClass::Underdense);
}

TEST(EchoClasses, StoppingDetectionClassesAnEchoWhosePassesAfterItsEndWereStillToCome)
{
    FormFixture fx{EncodeDateTime(2024, 3, 5, 13, 4, 50)};
    TForm1& f = fx.create();
    Recorder sink(f.station());
    f.station().Subscribe(&sink);
    const auto pass = [&](const std::vector<double>& band) {
        fx.clock->advanceMs(1024);
        StationTestPeer::beginPass(f.station());
        StationTestPeer::stepDetector(f.station(), band);
    };
    pass(bands::Floor());
    for (int i = 0; i < 4; ++i)
        pass(bands::Tone(bands::EchoCenter, bands::EchoLevel, bands::EchoHalfWidth));
    pass(bands::Floor()); // the detector's end
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_FALSE(sink.seen[0].classified);
    f.station().Action_StopClick();
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_TRUE(sink.seen[1].classified);
    EXPECT_EQ(sink.seen[1].record.line, sink.seen[0].record.line);
    // Nothing is left to class when detection starts again.
    f.station().Action_StartClick();
    EXPECT_EQ(sink.seen.size(), 2u);
}

} // namespace
