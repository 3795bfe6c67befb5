// The echo classifier on hand-made profiles, one of each kind of echo and the cases at its
// rules' edges, and its thresholds as the settings file's [Classes] section gives them.
#include "dsp/EchoClassifier.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <set>

namespace {

// A pass: S/N, frequency, width, power, share of the band raised; `detected` by default.
struct Pass {
    // Brace lists fill these in order and may stop early: {22, 700, 9} sets S/N, frequency and
    // width and leaves the rest at their defaults. The -1 for power is a marker that makes Profile
    // derive a power, not a level.
    double snr, frequency, width = 5, power = -1, raised = 0.05;
    bool detected = true;
};

// Turns the short notation of the tables into the samples the classifier reads, one for one and in
// the same order, since order is what tells a rise from a fall and the detected passes from the
// tail.
EchoProfile Profile(const std::vector<Pass>& passes)
{
    EchoProfile p;
    for (const Pass& q : passes) {
        EchoSample s;
        s.signalToNoise = q.snr;
        // Peak level and S/N stay tied by a constant noise level of -10 dB, so a row needs to give
        // S/N alone.
        s.peakLevel = q.snr - 10;
        s.peakFrequency = q.frequency;
        s.width = q.width;
        // Any negative power is replaced, not just the default -1. A pass of S/N 30 without a
        // power of its own gets 45.
        s.power = q.power < 0 ? q.snr + 15 : q.power;
        s.bandRaised = q.raised;
        s.detected = q.detected;
        p.push_back(s);
    }
    return p;
}
// The three passes the follower measures after the detector's end, at `snr`.
std::vector<Pass> With(std::vector<Pass> passes, double snr, double frequency, double width = 2)
{
    // The passes come in by value, so the caller's list stays as it was and the tail goes on the
    // copy. An empty list gives a profile with a tail and no detected pass.
    for (int i = 0; i < 3; ++i)
        passes.push_back({snr, frequency, width, -30, 0.01, false});
    return passes;
}
// `n` detected passes of `snr`, the frequency moving by `drift` a pass, the level by `levelStep`.
std::vector<Pass> Passes(int n, double snr, double frequency, double drift = 0, double width = 6,
                         double levelStep = 0, double wobble = 0)
{
    std::vector<Pass> passes;
    // A level step other than 0 also brings a ripple of 3 dB, down on even passes and up on odd
    // ones: from 45 with a step of -2 the levels run 42, 46, 38, 42. With a step of 0 the
    // comparison is 0 and the level stays flat. The wobble alternates the same way, so 700 with
    // 2.5 gives 697.5, 702.5 and so on.
    for (int i = 0; i < n; ++i)
        passes.push_back({snr + levelStep * i + (i % 2 ? 3 : -3) * (levelStep != 0),
                          frequency + drift * i + (i % 2 ? wobble : -wobble), width});
    return passes;
}

struct Case {
    const char* what;
    EchoProfile profile;
    EchoClass expected;
};

TEST(ClassifyEcho, EachKindOfEchoAndTheEdgesOfItsRule)
{
    // Several rows come in pairs that differ in little, so that a shifted rule fails one of them.
    // A drift of 2.05 Hz a pass is 2 Hz a second at 1.024 s a pass; over 20 passes it goes from
    // 640 to about 679 Hz, which is why that tail sits at 680.
    const std::vector<Case> cases{
        {"nothing detected", Profile(With({}, 10, 700)), EchoClass::Unknown},
        {"a short echo that decays fast",
         Profile(With({{22, 700, 9}, {30, 700.1, 7}, {24, 700, 5}}, 10, 700)), EchoClass::Underdense},
        {"three passes of a strong narrow-ish echo are still underdense",
         Profile(With({{40, 700, 3.2}, {44, 700, 3}, {36, 700, 4}}, 11, 700)), EchoClass::Underdense},
        {"a long echo that holds, wanders a few hertz and fades",
         Profile(With(Passes(9, 45, 700, 0, 6, -2, 2.5), 12, 700)), EchoClass::Overdense},
        {"four passes are one second of echo: overdense",
         Profile(With(Passes(4, 40, 700, 0, 5, 0, 2), 10, 700)), EchoClass::Overdense},
        {"whose power says it lasted two seconds, in fewer passes",
         Profile(With({{30, 700, 6, 40}, {33, 700, 6, 41}, {31, 701, 6, 41}}, 25, 701, 6)),
         EchoClass::Overdense},
        {"a long reflection drifting 2 Hz a second", Profile(With(Passes(20, 50, 640, 2.05, 3), 11, 680)),
         EchoClass::Aircraft},
        {"the same drifting for only five seconds is no aircraft",
         Profile(With(Passes(5, 50, 640, 2.05, 3, 0, 0), 11, 650)), EchoClass::Overdense},
        {"a slow wander is no aircraft drift", Profile(With(Passes(20, 50, 700, 0.1, 6, 0, 3), 11, 700)),
         EchoClass::Overdense},
        {"the whole band raised for two passes",
         Profile(With({{9, 650, 50, 21, 0.8}, {12, 700, 40, 23, 0.9}}, 11, 700)), EchoClass::Impulse},
        {"a band raised by a strong echo's own spread is no impulse",
         Profile(With({{18, 744, 35, 32, 0.5}, {21, 744, 40, 33, 0.7}, {20, 744, 32, 32, 0.4}}, 10, 744)),
         EchoClass::Underdense},
        {"a raised band for longer than an impulse lasts", Profile(With(Passes(5, 12, 700, 0, 40), 10, 700)),
         EchoClass::Overdense},
        {"a tone switched on: it narrows and is still there after the end",
         Profile(With({{31, 680.8, 4.9}, {46, 680.8, 1.7}, {55, 680.8, 0.7}}, 69, 680.8, 0.7)),
         EchoClass::Carrier},
        {"a tone switched off: narrow at one frequency, then gone",
         Profile(With({{62, 680.8, 0.7}, {50, 680.8, 1.2}, {42, 680.8, 2.2}}, 10, 683)), EchoClass::Carrier},
        {"a narrow echo whose frequency moves is no carrier: that narrow, it lived long",
         Profile(With({{42, 700, 0.7}, {45, 700.4, 1.0}, {40, 700.1, 2.0}}, 11, 700)), EchoClass::Overdense},
        {"a narrow echo at one frequency that rises and falls is no carrier switched on or off",
         Profile(With({{40, 655, 2.0}, {46.6, 655, 1.0}, {47.7, 655, 0.7}, {34, 655, 1.7}}, 11, 655)),
         EchoClass::Overdense},
        {"a steady tone detected for twenty seconds", Profile(With(Passes(20, 40, 700, 0, 16), 11, 700)),
         EchoClass::Carrier},
    };
    // Comparing words instead of classes relies on no two classes sharing a word, which the round
    // trip in the last test checks.
    for (const Case& c : cases)
        EXPECT_EQ(EchoClassWord(ClassifyEcho(c.profile)), EchoClassWord(c.expected)) << c.what;
}

TEST(ClassifyEcho, TheFeaturesReadTheDetectedPassesAndTheTail)
{
    // The drift equals the length of a pass in seconds, so the slope comes out as 1 Hz a second,
    // and without wobble the points lie on a straight line, hence a fit of 1.
    const EchoFeatures f = EchoFeaturesOf(Profile(With(Passes(6, 40, 640, 1.024, 3), 12, 650)), EchoTiming{});
    EXPECT_EQ(f.detectedPasses, 6);
    EXPECT_DOUBLE_EQ(f.peakSnr, 40);
    EXPECT_NEAR(f.driftHzPerSecond, 1.0, 1e-9);
    EXPECT_NEAR(f.driftFit, 1.0, 1e-9);
    EXPECT_NEAR(f.heldSeconds, 3 * 1.024, 1e-9) << "six passes less the window's three";
    // This one is read from the tail, whose level is 12, and not from the detected passes at 40.
    EXPECT_DOUBLE_EQ(f.lastSnr, 12);
    // The tail is 2 Hz wide, so a result of 3 shows that only detected passes count here.
    EXPECT_DOUBLE_EQ(f.narrowestWidth, 3);
}

TEST(ClassThresholds, TheClassesSectionChangesEachThresholdItNamesAndNothingElse)
{
    // The spaces around 4.5 must be tolerated, while "inf", which Qt does parse as a double, must
    // be refused like the decimal comma.
    const QHash<QString, QString> file{{"OverdenseMinSeconds", " 4.5 "},
                                       {"ImpulseBandShare", "0,5"}, // not a number
                                       {"CarrierMaxWidth", "inf"}};
    // QHash::value gives a default-constructed string for a key that is not in the hash, which
    // must leave that threshold at its default, as the aircraft check below shows.
    const ClassThresholds t = ClassThresholdsFrom([&](const QString& key) { return file.value(key); });
    const ClassThresholds defaults;
    EXPECT_DOUBLE_EQ(t.overdenseMinSeconds, 4.5);
    EXPECT_DOUBLE_EQ(t.impulseBandShare, defaults.impulseBandShare);
    EXPECT_DOUBLE_EQ(t.carrierMaxWidthHz, defaults.carrierMaxWidthHz);
    EXPECT_DOUBLE_EQ(t.aircraftMinSeconds, defaults.aircraftMinSeconds);

    // Every threshold has a key of its own.
    QSet<QString> keys;
    // Addresses inside `defaults` identify the members, so two settings bound to the same
    // threshold collapse into one entry and the count below falls short.
    std::set<const double*> members;
    for (const ClassSetting& s : ClassSettings()) {
        // Keys are lowered first, so two that differ in case alone count as duplicates.
        keys.insert(QLatin1String(s.key).toString().toLower());
        members.insert(&(defaults.*s.value));
    }
    EXPECT_EQ(keys.size(), static_cast<int>(ClassSettings().size()));
    // Dividing the sizes counts the thresholds as long as the struct holds nothing but doubles. A
    // threshold added without a setting makes this fail.
    EXPECT_EQ(members.size(), sizeof(ClassThresholds) / sizeof(double));

    // A changed threshold changes the class: four passes are no longer overdense.
    const EchoProfile fourPasses = Profile(With(Passes(4, 40, 700, 0, 5, 0, 2), 10, 700));
    // Four passes less the window's three hold 1.024 s, well under the 4.5 s in `t`.
    EXPECT_EQ(ClassifyEcho(fourPasses), EchoClass::Overdense);
    EXPECT_EQ(ClassifyEcho(fourPasses, EchoTiming{}, t), EchoClass::Underdense);
}

TEST(EchoClassWord, EveryClassHasItsWordAndEachWordItsClass)
{
    // The list is compared in sequence, so it fixes the order of EchoClasses() as well as the
    // spelling.
    const QStringList words{"underdense", "overdense", "aircraft", "impulse", "carrier", "unknown"};
    QStringList given;
    for (EchoClass c : EchoClasses()) {
        given << EchoClassWord(c);
        EXPECT_EQ(EchoClassFromWord(EchoClassWord(c)), c);
    }
    EXPECT_EQ(given, words);
    // Matching is case-sensitive, and a word that fits no class gives an empty result, not
    // Unknown, which has a word of its own.
    EXPECT_FALSE(EchoClassFromWord("Underdense"));
    EXPECT_FALSE(EchoClassFromWord(""));
}

} // namespace
