// I/Q recordings as the replay reads them: the formats' names, what SigMF metadata give, the
// audio of the receiver in software at the time and level it was recorded, and the metadata
// that speak of samples the data do not hold.
#include "IqSynth.h"
#include "TestBasics.h"

#include "platform/IqRecording.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(IqRecording, FormatNames)
{
    // Case does not matter and a "_le" ending is optional, but big-endian, real-valued and
    // unsigned 16-bit names give no format at all, so the caller must handle the empty optional.
    const std::vector<std::pair<QString, std::optional<IqFormat>>> cases{
        {"cu8", IqFormat::CU8},      {"cu8_le", IqFormat::CU8}, {"cs16", IqFormat::CS16},
        {"ci16_le", IqFormat::CS16}, {"CF32", IqFormat::CF32},  {"cf32_le", IqFormat::CF32},
        {"ci16_be", std::nullopt},   {"rf32_le", std::nullopt}, {"cu16_le", std::nullopt},
        {"", std::nullopt}};
    for (const auto& [name, format] : cases)
        EXPECT_EQ(ParseIqFormat(name), format) << name.toStdString();
}

// Root mean square over the half-open span from `from` to `to`, in seconds, at 4000 frames a
// second: 1.02 to 1.98 covers frames 4080 to 7919. The caller must keep `to` above `from` and
// within the audio, as neither is checked.
double Rms(const std::vector<float>& x, double from, double to)
{
    double sum = 0;
    const auto a = static_cast<size_t>(from * 4000), b = static_cast<size_t>(to * 4000);
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Writes the same three-second scene in each raw format and holds all three to the same limits, so
// a wrong scale or offset in one format shows as a wrong level.
TEST(IqRecording, TheAudioHoldsTheToneWhereAndAsLoudAsItWasRecorded)
{
    QTemporaryDir dir;
    for (const char* format : {"cu8", "cs16", "cf32"}) {
        SynthIq r;
        r.seconds = 3;
        r.sampleRate = 240'000;
        r.centreHz = 144'000'000;
        // The dial is 50 kHz above the centre, well inside the 120 kHz the stream covers on either
        // side, so the receiver has to shift the signal and not just filter it.
        r.dialHz = 144'050'000;
        r.noiseRms = 0.001;
        r.echoes = {{1.0, 1.0, 700.0, 0.4, 0, 3, 0}}; // a steady tone from 1 s to 2 s
        const QString path = dir.path() + "/rec." + format;
        ASSERT_TRUE(WriteIq(path, r, format));
        QString error;
        // A raw file says nothing of itself, so rate, centre and format are all passed in.
        auto recording = IqRecording::open(path, {r.sampleRate, r.centreHz, ParseIqFormat(format)}, &error);
        ASSERT_TRUE(recording) << error.toStdString();
        EXPECT_EQ(recording->samples(), 720'000);
        // The source takes the recording over, which is why its sample count is checked before
        // this move. 720,000 samples at 240,000 a second are 3 s, or 12,000 frames of audio.
        auto source = IqAudioSource::open(std::move(recording), r.dialHz, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->frames(), 12'000);
        // Holds 1000 frames more than the source has, so the loop must end on a read of 0 and not
        // on a full buffer.
        std::vector<float> audio(13'000);
        // In pieces of odd sizes, as the replay asks for them.
        qsizetype got = 0;
        // Piece sizes run 1, 8, 57, 400, 2801, 1602 and so on, between 1 and 3001. No read asks
        // for 0 frames, so a result of 0 can only mean the end.
        for (qsizetype n = 1; got < static_cast<qsizetype>(audio.size()); n = n * 7 % 3001 + 1) {
            const qsizetype k = source->read(audio.data() + got, std::min<qsizetype>(n, 13'000 - got));
            if (k == 0)
                break;
            got += k;
        }
        EXPECT_EQ(got, 12'000) << format;
        audio.resize(static_cast<size_t>(got));
        // Heard from 1 s to 2 s, to within the few milliseconds the filters take to rise and fall.
        EXPECT_NEAR(Rms(audio, 1.02, 1.98) * std::sqrt(2.0), 0.4, 0.01) << format;
        // The quiet spans stop 20 ms short of the tone's edges, and their limit is ten times the
        // noise of 0.001, so only a misplaced or smeared tone exceeds it.
        EXPECT_LT(Rms(audio, 0.1, 0.98), 0.01) << format;
        EXPECT_LT(Rms(audio, 2.02, 2.9), 0.01) << format;
    }
}

// `base` is the path without its ending and must match that of the ".sigmf-data" file, since the
// two are found by their shared name. Returns the path of the metadata written.
QString WriteMeta(const QString& base, const QJsonObject& global, const QJsonArray& captures,
                  const QJsonArray& annotations = {})
{
    WriteAll(
        base + ".sigmf-meta",
        QJsonDocument(QJsonObject{{"global", global}, {"captures", captures}, {"annotations", annotations}})
            .toJson());
    return base + ".sigmf-meta";
}

TEST(IqRecording, SigmfMetadataGiveRateCentreAndStartAndTheOptionsGoFirst)
{
    QTemporaryDir dir;
    SynthIq r;
    r.seconds = 1;
    r.sampleRate = 96'000;
    ASSERT_TRUE(WriteIq(dir.path() + "/a.sigmf-data", r, "cs16"));
    const QJsonObject global{
        {"core:datatype", "ci16_le"}, {"core:sample_rate", 96000}, {"core:version", "1.0.0"}};
    // The capture's time is that of its first sample, 48000 samples (half a second) in.
    WriteMeta(dir.path() + "/a", global,
              {QJsonObject{{"core:sample_start", 48000},
                           {"core:frequency", 50.2e6},
                           {"core:datetime", "2024-03-05T07:00:00.500Z"}}});
    QString error;
    // Opened by the data file with no options, so every value checked below has to come from the
    // metadata beside it.
    auto rec = IqRecording::open(dir.path() + "/a.sigmf-data", {}, &error);
    ASSERT_TRUE(rec) << error.toStdString();
    EXPECT_TRUE(rec->isSigmf());
    EXPECT_EQ(rec->format(), IqFormat::CS16);
    EXPECT_EQ(rec->sampleRate(), 96000);
    EXPECT_EQ(rec->centreHz(), 50.2e6);
    EXPECT_EQ(rec->samples(), 96000);
    ASSERT_TRUE(rec->startMs());
    // The capture's 07:00:00.500 less 48,000 samples at 96,000 a second (0.5 s) gives 07:00:00 for
    // the first sample of the data.
    EXPECT_EQ(*rec->startMs(), *ParseUtcStart("2024-03-05T07:00:00Z"));

    // Opened by the metadata file this time, with every option set against it. The data's 96,000
    // samples of 4 bytes are 384,000 bytes, which read as CU8 at 2 bytes each make 192,000
    // samples.
    rec = IqRecording::open(dir.path() + "/a.sigmf-meta", {48000.0, 50.3e6, IqFormat::CU8}, &error);
    ASSERT_TRUE(rec) << error.toStdString();
    EXPECT_EQ(rec->sampleRate(), 48000);
    EXPECT_EQ(rec->centreHz(), 50.3e6);
    EXPECT_EQ(rec->format(), IqFormat::CU8);
    EXPECT_EQ(rec->samples(), 192000);
}

TEST(IqRecording, MetadataThatDoNotFitTheDataAreRefused)
{
    QTemporaryDir dir;
    SynthIq r;
    r.seconds = 1;
    r.sampleRate = 48'000;
    // This pair of objects fits the 48,000 samples written; each case below changes one thing, so
    // a refusal has one cause.
    const QJsonObject global{{"core:datatype", "cu8"}, {"core:sample_rate", 48000}};
    const QJsonObject capture{{"core:sample_start", 0}, {"core:frequency", 50e6}};
    struct Case {
        const char* name;
        QJsonObject global;
        QJsonArray captures, annotations;
        const char* reason;
    };
    QJsonObject stereo = global, bigEndian = global, noRate = global;
    stereo["core:num_channels"] = 2;
    bigEndian["core:datatype"] = "ci16_be";
    noRate.remove("core:sample_rate");
    // With 48,000 samples in the data, the annotation ends at 40,000 + 9,000 = 49,000 and the
    // second capture starts at 50,000, both past the end. The last two cases leave out a value
    // that no option supplies.
    const std::vector<Case> cases{
        {"annotation",
         global,
         {capture},
         {QJsonObject{{"core:sample_start", 40000}, {"core:sample_count", 9000}}},
         "truncated"},
        {"capture", global, {capture, QJsonObject{{"core:sample_start", 50000}}}, {}, "truncated"},
        {"stereo", stereo, {capture}, {}, "more than one channel"},
        {"big-endian", bigEndian, {capture}, {}, "ci16_be"},
        {"no rate", noRate, {capture}, {}, "core:sample_rate"},
        {"no centre", global, {QJsonObject{{"core:sample_start", 0}}}, {}, "--iq-centre"},
    };
    for (const Case& c : cases) {
        const QString base = dir.path() + "/" + c.name;
        ASSERT_TRUE(WriteIq(base + ".sigmf-data", r, "cu8"));
        const QString meta = WriteMeta(base, c.global, c.captures, c.annotations);
        QString error;
        EXPECT_FALSE(IqRecording::open(meta, {}, &error)) << c.name;
        // The reason has to appear in the message, or a case refused for some other cause would
        // pass.
        EXPECT_TRUE(error.contains(c.reason)) << c.name << ": " << error.toStdString();
    }
}

} // namespace
