// The echo classes scored: labelled recordings of every class replayed as `--replay FILE --speed
// max` runs them without a window, the class of each detection compared with the echo that
// triggered it. Prints precision and recall per class and the confusion table.
//
// The thresholds were tuned on the corpora of the tuning seeds only; the evaluation seeds are
// kept apart for the score that is reported.
#include "EchoCorpus.h"
#include "app/Unit1.h"
#include "dsp/EchoClassifier.h"
#include "platform/RecordingWaveIn.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr unsigned TuningSeeds[] = {1, 2, 3, 4, 5, 6};
// Seed 1 is also a tuning seed, so the quick score shows only whether a change of the rules helps
// on data they were already fitted to.
constexpr unsigned QuickSeeds[] = {1};
constexpr unsigned EvaluationSeeds[] = {101, 102, 103, 104};

// Collects what the station reports during one replay. Classified() appends to found and profiles
// together, so index k in both is the same detection, and PrintFeatures relies on that. atEnd is
// filled by separate calls and must not be paired with them by index.
class ClassedDetections final : public StationSink {
public:
    explicit ClassedDetections(TDateTime start) : start_(start) {}
    // The class the record of the detector's end carries, from the passes up to it.
    void Detection(const DetectionRecord& r) override
    {
        // A TDateTime counts days, so the difference times 86400 is seconds from the start of the
        // recording, the unit of the truth: a start at 07:45:10 in a replay begun at 07:45:00
        // gives 10.0.
        atEnd.push_back({(r.start - start_) * 86400.0, r.echoClass});
    }
    void Classified(const DetectionRecord& r) override
    {
        found.push_back({(r.start - start_) * 86400.0, r.echoClass});
        profiles.push_back(r.profile);
    }
    std::vector<EchoProfile> profiles;
    std::vector<ClassedDetection> found, atEnd;

private:
    TDateTime start_;
};

// Runs a whole windowless station on the recording, in a root folder deleted afterwards, and
// returns the detections as finally classed. The two pointers are optional outputs for the
// profiles and for the classes given at the detector's end.
std::vector<ClassedDetection> Replay(const QString& recording, std::vector<EchoProfile>* profiles = nullptr,
                                     std::vector<ClassedDetection>* atEnd = nullptr)
{
    QTemporaryDir root;
    const TDateTime startTime = EncodeDateTime(2024, 3, 5, 7, 45);
    // Days become whole milliseconds for the clock. Rounding matters because the product may fall
    // just below the integer, and truncation would then put the clock one millisecond behind the
    // start given to the sink.
    const qint64 start = std::llround(startTime * MillisecondsPerDay);
    Environment env;
    env.rootDir = root.path();
    auto clock = std::make_shared<SimulatedClock>();
    clock->setMs(start);
    auto driver = std::make_shared<RecordingWaveInDriver>(RecordingFile::open(recording, nullptr), 0);
    // The audio's position alone sets the time here, not the computer's clock: 10000 ms into the
    // sound reads as start plus ten seconds however quickly the replay runs. Detection times
    // therefore stay comparable with the truth.
    driver->onAudioTime([clock, start](qint64 ms) { clock->setMs(start + ms); });
    env.clock = clock;
    env.waveIn = driver;
    env.headless = true;
    env.raiseProcessPriority = false;
    env.writeThrough = false;

    ClassedDetections sink(startTime);
    QEventLoop loop;
    // Connected before the form exists, so an early end is not missed. Queued, because quit() does
    // nothing on a loop that has not entered exec(), while a posted call waits until events are
    // handled.
    QObject::connect(driver.get(), &RecordingWaveInDriver::recordingFinished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    {
        // The form lives in an inner block so that it is destroyed before the sink it points to,
        // and before the results are copied out below.
        TForm1 form(env);
        form.station().Subscribe(&sink);
        loop.exec();
        form.station().PrepareExit();
    }
    if (profiles)
        *profiles = sink.profiles;
    if (atEnd)
        *atEnd = sink.atEnd;
    return sink.found;
}

// With PELORUS_ECHO_FEATURES set, every detection's figures and profile, to tune the rules by.
void PrintFeatures(const std::vector<CorpusEcho>& truth, const std::vector<ClassedDetection>& classed,
                   const std::vector<EchoProfile>& profiles)
{
    if (!qEnvironmentVariableIsSet("PELORUS_ECHO_FEATURES"))
        return;
    for (std::size_t k = 0; k < classed.size(); ++k) {
        const ClassedDetection& d = classed[k];
        // Both times count from the start of the same recording, so the truth and the detections
        // passed in must not yet carry Score's offset. A negative index means that no echo
        // matches, printed as "none".
        const int e = TriggeringEcho(truth, d.startSeconds);
        const EchoFeatures f = EchoFeaturesOf(profiles[k], EchoTiming{});
        std::fprintf(stderr,
                     "features %s %s passes %d snr %.1f echo_s %.2f drift %.2f fit %.2f spread %.2f "
                     "levels %.1f raised %.2f last %.1f narrow %.1f held %.2f\n",
                     e < 0 ? "none" : qPrintable(EchoClassWord(truth[size_t(e)].kind)),
                     qPrintable(EchoClassWord(d.echoClass)), f.detectedPasses, f.peakSnr, f.echoSeconds,
                     f.driftHzPerSecond, f.driftFit, f.frequencySpread, f.levelSpread, f.bandRaised,
                     f.lastSnr, f.narrowestWidth, f.heldSeconds);
        for (const EchoSample& s : profiles[k])
            std::fprintf(stderr, "   %d snr %.1f f %.1f w %.1f p %.1f raised %.2f\n", s.detected,
                         s.signalToNoise, s.peakFrequency, s.width, s.power, s.bandRaised);
    }
}

// Replays one corpus per seed, scores them all as one, then prints the table and sets the
// counters. The vectors are cleared in each iteration, so a repeat would not count detections
// twice.
void Score(benchmark::State& state, const unsigned* seeds, std::size_t count, const char* name)
{
    QTemporaryDir dir;
    ClassScore total, atEndTotal;
    std::vector<CorpusEcho> truth;
    std::vector<ClassedDetection> found, foundAtEnd;
    for (auto _ : state) {
        // One corpus of all the seeds' recordings, their truth and detections shifted after each
        // other, so the score counts every detection once.
        truth.clear();
        found.clear();
        foundAtEnd.clear();
        double offset = 0;
        for (std::size_t i = 0; i < count; ++i) {
            CorpusPlan plan;
            plan.seed = seeds[i];
            const EchoCorpus corpus = MakeEchoCorpus(plan);
            // The truth file becomes corpus-1.wav.csv. It is not read back here, since the truth
            // is taken from the corpus in memory.
            const QString wav = dir.filePath(QStringLiteral("corpus-%1.wav").arg(seeds[i]));
            if (!WriteCorpus(corpus, wav, wav + QStringLiteral(".csv"))) {
                state.SkipWithError("cannot write the corpus");
                return;
            }
            // Copied by value, because PrintFeatures below still needs the corpus's own unshifted
            // times.
            for (CorpusEcho e : corpus.truth) {
                e.startSeconds += offset;
                e.endSeconds += offset;
                truth.push_back(e);
            }
            std::vector<EchoProfile> profiles;
            std::vector<ClassedDetection> atEnd;
            const std::vector<ClassedDetection> classed = Replay(wav, &profiles, &atEnd);
            PrintFeatures(corpus.truth, classed, profiles);
            for (ClassedDetection d : classed) {
                d.startSeconds += offset;
                found.push_back(d);
            }
            for (ClassedDetection d : atEnd) {
                d.startSeconds += offset;
                foundAtEnd.push_back(d);
            }
            // The next recording starts after this one's length plus a gap of 100 seconds, which
            // keeps detections near the end of one apart from the first echoes of the next. After
            // a recording of 600 s, an echo at 12 s in the second is counted at 712 s.
            offset += static_cast<double>(corpus.samples.size()) / corpus.sampleRate + 100;
        }
        total = ScoreClasses(truth, found);
        atEndTotal = ScoreClasses(truth, foundAtEnd);
    }
    std::printf("%s corpus, seeds", name);
    for (std::size_t i = 0; i < count; ++i)
        std::printf(" %u", seeds[i]);
    std::printf("\n%s", qPrintable(ScoreText(total)));
    std::printf("as the records of the detector's ends class them, before the passes after: %.1f %% right, "
                "%d of %d meteor detections called interference\n",
                100 * atEndTotal.Accuracy(), atEndTotal.meteorsAsInterference, atEndTotal.meteors);
    state.counters["detections"] = total.detections;
    state.counters["classed_right_pct"] = 100 * total.Accuracy();
    // A corpus without meteor detections gives 0 instead of a division by zero; 3 of 120 called
    // interference gives 2.5.
    state.counters["meteor_as_interference_pct"] =
        total.meteors ? 100.0 * total.meteorsAsInterference / total.meteors : 0;
}

void BM_ClassScoreTuning(benchmark::State& state)
{
    Score(state, TuningSeeds, std::size(TuningSeeds), "tuning");
}
void BM_ClassScoreEvaluation(benchmark::State& state)
{
    Score(state, EvaluationSeeds, std::size(EvaluationSeeds), "evaluation");
}
// Any labelled recording: PELORUS_CLASS_RECORDING names the sound file, whose truth is the CSV
// file of the same name beside it, as pelorus_echo_corpus writes them.
void BM_ClassScoreOfRecording(benchmark::State& state)
{
    // Read when the benchmark runs, so it is registered even without the variable and then reports
    // an error instead of a score.
    const QString wav = qEnvironmentVariable("PELORUS_CLASS_RECORDING");
    if (wav.isEmpty()) {
        state.SkipWithError("PELORUS_CLASS_RECORDING names no recording");
        return;
    }
    // Only the part after the last dot is replaced: night.1.wav looks for night.1.csv, and a name
    // without a dot just gets .csv added.
    const QString csv = (wav.contains(QLatin1Char('.')) ? wav.left(wav.lastIndexOf(QLatin1Char('.'))) : wav) +
                        QStringLiteral(".csv");
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the truth beside the recording");
        return;
    }
    int skipped = 0;
    // Lines that could not be used are counted and printed with the result, so an incomplete truth
    // is noticed when reading the score.
    const std::vector<CorpusEcho> truth = ReadTruth(QString::fromUtf8(file.readAll()), &skipped);
    ClassScore score;
    for (auto _ : state) {
        std::vector<EchoProfile> profiles;
        const std::vector<ClassedDetection> classed = Replay(wav, &profiles);
        PrintFeatures(truth, classed, profiles);
        score = ScoreClasses(truth, classed);
    }
    std::printf("%s: %zu echoes in its truth (%d lines left out)\n%s", qPrintable(wav), truth.size(), skipped,
                qPrintable(ScoreText(score)));
    state.counters["detections"] = score.detections;
    state.counters["classed_right_pct"] = 100 * score.Accuracy();
}
BENCHMARK(BM_ClassScoreOfRecording)->Iterations(1)->Unit(benchmark::kSecond);

// One tuning corpus alone, to try a change of the rules quickly.
void BM_ClassScoreQuick(benchmark::State& state)
{
    Score(state, QuickSeeds, std::size(QuickSeeds), "quick tuning");
}
// One iteration each: the score is the result wanted, and a replay of whole recordings is too long
// to repeat for a steadier time.
BENCHMARK(BM_ClassScoreQuick)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClassScoreTuning)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClassScoreEvaluation)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
