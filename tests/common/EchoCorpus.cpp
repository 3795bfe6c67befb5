/*
 * Synthesises labelled recordings and scores a classifier against them. MakeEchoCorpus fills a
 * buffer with noise, then adds one echo per slot through Synth and AddEcho and records its class
 * and times as truth. WriteCorpus stores samples and truth, and ReadTruth parses such a truth text
 * again. ScoreClasses assigns each detection to an echo by its start time, using TriggeringEcho,
 * and fills the tables that Precision, Recall and ScoreText read. One random generator feeds every
 * draw, so an added, removed or reordered draw changes whatever follows it for the same seed.
 */
#include "EchoCorpus.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <random>
#include <sndfile.h>

namespace {

constexpr double TwoPi = 2 * M_PI;
// Echoes start where the 600 to 800 Hz band has room for their drift.
constexpr double LowestStart = 630, HighestStart = 770;

// Adds signals to the caller's buffer instead of overwriting it, so an echo lies on top of the
// noise already there. Buffer and generator are held by reference and must outlive the object, and
// each draw here advances the caller's random sequence.
class Synth {
public:
    Synth(std::vector<double>& out, int rate, std::mt19937& gen) : out_(out), rate_(rate), gen_(gen) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen_); }
    // Equal ratios are equally likely: between 0.015 and 0.3, half of the draws fall below 0.067.
    // Both bounds must be above zero.
    double logUniform(double a, double b) { return std::exp(uniform(std::log(a), std::log(b))); }

    // A tone from `start` for `seconds`, its amplitude and frequency given at each moment.
    template <class Amplitude, class Frequency>
    void tone(double start, double seconds, Amplitude amplitude, Frequency frequency)
    {
        const long from = std::lround(start * rate_);
        const long to =
            std::min<long>(static_cast<long>(out_.size()), std::lround((start + seconds) * rate_));
        double phase = uniform(0, TwoPi);
        for (long i = std::max(0L, from); i < to; ++i) {
            const double t = static_cast<double>(i - from) / rate_;
            // The phase is summed sample by sample, so the wave stays continuous while its
            // frequency changes; computing it as frequency times t would bend the pitch. A steady
            // 700 Hz at 4000 samples a second advances it by 0.175 of a turn each time.
            phase += TwoPi * frequency(t) / rate_;
            out_[static_cast<size_t>(i)] += amplitude(t) * std::sin(phase);
        }
    }
    void burst(double start, double seconds, double amplitude, double decaySeconds)
    {
        std::normal_distribution<double> n(0, 1);
        const long from = std::lround(start * rate_);
        const long to =
            std::min<long>(static_cast<long>(out_.size()), std::lround((start + seconds) * rate_));
        // A start before the buffer or an end beyond it is clipped, while t still counts from the
        // true start, so the decay keeps its place.
        for (long i = std::max(0L, from); i < to; ++i) {
            const double t = static_cast<double>(i - from) / rate_;
            out_[static_cast<size_t>(i)] += amplitude * std::exp(-t / decaySeconds) * n(gen_);
        }
    }

private:
    std::vector<double>& out_;
    int rate_;
    std::mt19937& gen_;
};

// The echo of one class at `start` with peak amplitude `a`; returns its length in seconds.
double AddEcho(Synth& s, EchoClass kind, double start, double f0, double a)
{
    switch (kind) {
    case EchoClass::Underdense: {
        // A trail formed in a few milliseconds, whose amplitude then decays with the diffusion
        // of its electrons, tau of 0.015 to 0.3 s at these wavelengths.
        const double tau = s.logUniform(0.015, 0.3);
        const double rise = 0.004;
        // After 8 tau the amplitude is down to about 0.0003 of its peak, so the cut makes no
        // audible step. A tau of 0.1 s gives 0.804 s.
        const double length = rise + 8 * tau;
        s.tone(
            start, length,
            [=](double t) { return t < rise ? a * t / rise : a * std::exp(-(t - rise) / tau); },
            [=](double) { return f0; });
        return length;
    }
    case EchoClass::Overdense: {
        // A trail dense enough to reflect like a wire: it holds for one to a dozen seconds with
        // glints, as the wind twists it and its parts interfere, whose Doppler wanders by a few
        // hertz, then fades as it diffuses.
        const double hold = s.uniform(1.5, 12), fade = s.uniform(0.3, 1.5);
        const double glint = s.uniform(0.2, 0.6), glintRate = s.uniform(0.3, 2),
                     glintPhase = s.uniform(0, TwoPi);
        const double wander = s.uniform(3, 8), wanderRate = s.uniform(0.5, 2);
        // The longest echo lasts 12 + 6 * 1.5 = 21 s, so wind and wander move the tone by at most
        // 0.3 * 21 + 8 = 14.3 Hz. Even a start at 630 or 770 Hz stays inside the band.
        const double wind = s.uniform(-0.3, 0.3);
        const double length = hold + 6 * fade;
        s.tone(
            start, length,
            [=](double t) {
                const double envelope = t < 0.02 ? t / 0.02 : t < hold ? 1 : std::exp(-(t - hold) / fade);
                return a * envelope *
                       (1 - glint * (0.5 + 0.5 * std::sin(TwoPi * glintRate * t + glintPhase)));
            },
            [=](double t) { return f0 + wind * t + wander * std::sin(TwoPi * wanderRate * t); });
        return length;
    }
    case EchoClass::Aircraft: {
        // An aircraft crossing the beam: its Doppler shift changes steadily by a hertz or more a
        // second, its level rises and falls over seconds, its propellers or engines jitter it.
        const double length = s.uniform(20, 60);
        // The fastest drift that still fits between the two limits: 140 Hz over 60 s allows 2.33
        // Hz a second, which then replaces the upper bound of 4. Starting at the limit it moves
        // away from, the path has the whole range ahead of it.
        const double most = (HighestStart - LowestStart) / length;
        const double rate =
            s.uniform(std::min(0.6, most), std::min(4.0, most)) * (s.uniform(0, 1) < 0.5 ? -1 : 1);
        const double from = rate > 0 ? LowestStart : HighestStart;
        const double ramp = 3, swell = s.uniform(0.1, 0.3), jitter = s.uniform(1, 3);
        s.tone(
            start, length,
            [=](double t) {
                // The smallest term wins: 3 s of fade in, a plateau at 1, 3 s of fade out. The
                // shortest length, 20 s, keeps the fades apart.
                const double in = std::min({1.0, t / ramp, (length - t) / ramp});
                return a * std::sin(M_PI / 2 * in) * (0.75 + 0.25 * std::sin(TwoPi * swell * t));
            },
            [=](double t) { return from + rate * t + jitter * std::sin(TwoPi * 2.5 * t); });
        return length;
    }
    case EchoClass::Impulse: {
        // A discharge: tens of milliseconds of crackle, flat over the whole spectrum.
        const double length = s.uniform(0.02, 0.08);
        s.burst(start, length, a, length / 2);
        return length;
    }
    case EchoClass::Carrier: {
        // A transmitter keyed on for a while: one steady tone, switched on and off at once.
        const double length = s.uniform(20, 60);
        s.tone(
            start, length, [=](double) { return a; }, [=](double) { return f0; });
        return length;
    }
    // Adds no signal and returns a length of zero, so such an entry ends where it starts.
    case EchoClass::Unknown:
        break;
    }
    return 0;
}

} // namespace

EchoCorpus MakeEchoCorpus(const CorpusPlan& plan)
{
    EchoCorpus c;
    std::mt19937 gen(plan.seed);
    std::vector<EchoClass> order;
    for (EchoClass k : plan.classes)
        for (int i = 0; i < plan.echoesPerClass; ++i)
            order.push_back(k);
    std::shuffle(order.begin(), order.end(), gen);

    // A slot for each echo, long enough for it and the passes after it.
    const auto slotSeconds = [](EchoClass k) {
        // The longest echo plus the latest start, 4 s into the slot, must fit: 64 of 75 s for
        // aircraft and carriers, 25 of 30 s for overdense trails. Lengthening an echo in AddEcho
        // means checking these numbers.
        return k == EchoClass::Aircraft || k == EchoClass::Carrier ? 75.0
               : k == EchoClass::Overdense                         ? 30.0
                                                                   : 20.0;
    };
    // Five seconds before the first slot and five after the last. Twenty echoes of each of the
    // five default classes give 4400 + 10 = 4410 s.
    double seconds = 10;
    for (EchoClass k : order)
        seconds += slotSeconds(k);
    std::vector<double> v(static_cast<size_t>(seconds * c.sampleRate));
    std::normal_distribution<double> noise(0, plan.noiseAmplitude);
    for (double& x : v)
        x = noise(gen);

    Synth synth(v, c.sampleRate, gen);
    double slot = 5;
    for (EchoClass k : order) {
        CorpusEcho e;
        e.kind = k;
        e.startSeconds = slot + synth.uniform(1, 4);
        e.frequencyHz = synth.uniform(LowestStart, HighestStart);
        e.levelDb = synth.uniform(plan.lowestLevelDb, plan.highestLevelDb);
        // A discharge is as loud as the receiver lets it be, and far louder than any echo.
        const double a = k == EchoClass::Impulse ? plan.noiseAmplitude * std::pow(10, (e.levelDb + 16) / 20)
                                                 : plan.noiseAmplitude * std::pow(10, e.levelDb / 20);
        // The length is drawn inside AddEcho, so the end is known only once the echo has been
        // added. With noise of 300, a level of 20 dB gives an amplitude of 3000, or about 18,900
        // for an impulse with its extra 16 dB.
        e.endSeconds = e.startSeconds + AddEcho(synth, k, e.startSeconds, e.frequencyHz, a);
        c.truth.push_back(e);
        slot += slotSeconds(k);
    }
    c.samples.resize(v.size());
    // Clamping makes loud impulses saturate instead of wrapping round: at 34 dB their amplitude is
    // about 94,900, far outside 16 bits.
    std::transform(v.begin(), v.end(), c.samples.begin(),
                   [](double x) { return static_cast<short>(std::clamp(std::lround(x), -32768L, 32767L)); });
    return c;
}

// An echo from 100 to 101 s claims detections starting from 97.5 to 106 s, both ends included.
// Where two reaches overlap, the echo earlier in the list wins, so the order of the truth matters.
int TriggeringEcho(const std::vector<CorpusEcho>& truth, double startSeconds)
{
    for (size_t i = 0; i < truth.size(); ++i)
        if (startSeconds >= truth[i].startSeconds - 2.5 && startSeconds <= truth[i].endSeconds + 5)
            return static_cast<int>(i);
    return -1;
}

QString TruthText(const std::vector<CorpusEcho>& truth)
{
    QString text = QStringLiteral("start_s,end_s,class,frequency_hz,level_db\n");
    for (const CorpusEcho& e : truth)
        text += QStringLiteral("%1,%2,%3,%4,%5\n")
                    .arg(e.startSeconds, 0, 'f', 3)
                    .arg(e.endSeconds, 0, 'f', 3)
                    .arg(EchoClassWord(e.kind))
                    .arg(e.frequencyHz, 0, 'f', 1)
                    .arg(e.levelDb, 0, 'f', 1);
    return text;
}

std::vector<CorpusEcho> ReadTruth(const QString& text, int* skipped)
{
    std::vector<CorpusEcho> truth;
    int bad = 0;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty lines are already gone, so the first line with content is taken as the header,
    // whatever it says. A text without a header loses its first echo, and that is not counted as
    // skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) { // after the header
        const QStringList f = lines[i].trimmed().split(QLatin1Char(','));
        bool ok[4] = {};
        CorpusEcho e;
        // Frequency and level may be missing and then stay 0. With fewer than three columns the
        // flags stay false and the line is counted as bad.
        if (f.size() >= 3) {
            e.startSeconds = f[0].toDouble(&ok[0]);
            e.endSeconds = f[1].toDouble(&ok[1]);
            const std::optional<EchoClass> kind = EchoClassFromWord(f[2].trimmed());
            ok[2] = kind.has_value();
            e.kind = kind.value_or(EchoClass::Unknown);
            ok[3] = true;
            if (f.size() >= 4)
                e.frequencyHz = f[3].toDouble();
            if (f.size() >= 5)
                e.levelDb = f[4].toDouble();
        }
        if (ok[0] && ok[1] && ok[2] && ok[3] && e.endSeconds >= e.startSeconds)
            truth.push_back(e);
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;
    return truth;
}

bool WriteCorpus(const EchoCorpus& corpus, const QString& wavPath, const QString& truthPath)
{
    SF_INFO info{};
    info.samplerate = corpus.sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(wavPath).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const auto n = static_cast<sf_count_t>(corpus.samples.size());
    const bool written = sf_writef_short(f, corpus.samples.data(), n) == n;
    sf_close(f);
    QFile truth(truthPath);
    // The truth file is opened only after all samples were written, so a failed recording leaves
    // an existing truth file untouched.
    return written && truth.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           truth.write(TruthText(corpus.truth).toUtf8()) >= 0;
}

namespace {
// The enum's value serves as row and column of the score tables, so it must lie between 0 and 5.
// Another class would need larger arrays in ClassScore and wider loops in Precision and Recall.
int Index(EchoClass c)
{
    return static_cast<int>(c);
}
bool Meteor(EchoClass c)
{
    return c == EchoClass::Underdense || c == EchoClass::Overdense;
}
} // namespace

// Divides the diagonal by its column, so detections that no echo triggered lower it too. If 10
// detections were called underdense and 8 were, it is 0.8; a class never given yields 0.
double ClassScore::Precision(EchoClass c) const
{
    int given = 0;
    for (int t = 0; t < 6; ++t)
        given += confusion[t][Index(c)];
    return given ? double(confusion[Index(c)][Index(c)]) / given : 0;
}

// Divides the diagonal by its row, counting detections and not echoes: an echo detected three
// times weighs three times, and one never detected does not lower the result. The echoesDetected
// counts show those misses.
double ClassScore::Recall(EchoClass c) const
{
    int triggered = 0;
    for (int k = 0; k < 6; ++k)
        triggered += confusion[Index(c)][k];
    return triggered ? double(confusion[Index(c)][Index(c)]) / triggered : 0;
}

ClassScore ScoreClasses(const std::vector<CorpusEcho>& truth, const std::vector<ClassedDetection>& detections)
{
    ClassScore s;
    std::vector<bool> seen(truth.size());
    for (const CorpusEcho& e : truth)
        ++s.echoes[Index(e.kind)];
    for (const ClassedDetection& d : detections) {
        const int i = TriggeringEcho(truth, d.startSeconds);
        const EchoClass kind = i < 0 ? EchoClass::Unknown : truth[static_cast<size_t>(i)].kind;
        // Later detections of the same echo still enter the confusion table, but the echo counts
        // as detected only once.
        if (i >= 0 && !seen[static_cast<size_t>(i)]) {
            seen[static_cast<size_t>(i)] = true;
            ++s.echoesDetected[Index(kind)];
        }
        ++s.confusion[Index(kind)][Index(d.echoClass)];
        ++s.detections;
        // A detection without an echo that was classed Unknown also counts as right, since both
        // sides are then Unknown.
        s.right += kind == d.echoClass;
        if (Meteor(kind)) {
            ++s.meteors;
            // A meteor classed Unknown is wrong but not called interference; only aircraft,
            // impulse and carrier verdicts count here.
            s.meteorsAsInterference += !Meteor(d.echoClass) && d.echoClass != EchoClass::Unknown;
        }
    }
    return s;
}

QString ScoreText(const ClassScore& s)
{
    QString text = QStringLiteral("%1 detections, %2 classed right (%3 %); %4 of %5 meteor detections "
                                  "called interference\n")
                       .arg(s.detections)
                       .arg(s.right)
                       .arg(100 * s.Accuracy(), 0, 'f', 1)
                       .arg(s.meteorsAsInterference)
                       .arg(s.meteors);
    text += QStringLiteral("%1 %2 %3 %4\n")
                .arg(QStringLiteral("class"), -11)
                .arg(QStringLiteral("precision"), 9)
                .arg(QStringLiteral("recall"), 9)
                .arg(QStringLiteral("echoes detected"), 16);
    for (EchoClass c : EchoClasses()) {
        // Unknown is no class of echo to be found, so it has no line here, though it keeps its row
        // and column in the table below.
        if (c == EchoClass::Unknown)
            continue;
        text +=
            QStringLiteral("%1 %2 %3 %4\n")
                .arg(EchoClassWord(c), -11)
                .arg(100 * s.Precision(c), 8, 'f', 1)
                .arg(100 * s.Recall(c), 8, 'f', 1)
                .arg(QStringLiteral("%1 of %2").arg(s.echoesDetected[Index(c)]).arg(s.echoes[Index(c)]), 16);
    }
    text += QStringLiteral("truth \\ class");
    for (EchoClass c : EchoClasses())
        text += QStringLiteral(" %1").arg(EchoClassWord(c).left(10), 10);
    text += QLatin1Char('\n');
    for (EchoClass t : EchoClasses()) {
        text += QStringLiteral("%1").arg(
            t == EchoClass::Unknown ? QStringLiteral("(no echo)") : EchoClassWord(t), -13);
        for (EchoClass c : EchoClasses())
            text += QStringLiteral(" %1").arg(s.confusion[Index(t)][Index(c)], 10);
        text += QLatin1Char('\n');
    }
    return text;
}
