// The program replaying I/Q recordings without a window: raw cu8, cs16 and cf32 files and SigMF
// recordings heard through the receiver in software, whose echoes land at their audio
// frequencies and times as the same echoes recorded as audio do; a file it cannot use ends the
// program at once with one line.
#include "IqSynth.h"
#include "Recording.h"
#include "TestSupport.h"

#include "base/DateTime.h"
#include "recording/DataFileFormats.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr double Dial = 50'260'000; // the transmitter's carrier less 700 Hz, say
const QString Start = QStringLiteral("2024-03-05T07:00:00Z");
constexpr double PassSeconds = 1.024;

// The echoes of the run, as audio: 300 of full scale 32768 noise, echoes of 8000 to 12000.
const std::vector<SynthEcho> Echoes{
    {4.0, 0.5, 700.0, 0.26}, {11.0, 0.8, 650.0, 0.30}, {17.5, 0.4, 745.0, 0.24}, {24.0, 1.2, 712.0, 0.36}};
constexpr double Seconds = 30;

SynthIq IqOf(double rate, double centre)
{
    SynthIq r;
    r.seconds = Seconds;
    r.sampleRate = rate;
    r.centreHz = centre;
    r.dialHz = Dial;
    // Audio noise of 300 / 32768 in the sideband, as in the audio recording.
    r.noiseRms = 300.0 / 32768.0 * std::sqrt(rate / 2000.0);
    r.echoes = Echoes;
    return r;
}

std::vector<RestoredDetection> DetectionsIn(const QString& root)
{
    std::vector<RestoredDetection> found;
    const QList<QByteArray> lines = ReadAll(root + "/data/20240305.dat").split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (auto d = ParseDetectionLine(QString::fromLatin1(lines[i])))
            found.push_back(*d);
    return found;
}

std::string Listed(const std::vector<RestoredDetection>& found, TDateTime start)
{
    std::string text;
    for (const RestoredDetection& d : found)
        text +=
            std::to_string(d.frequency) + " Hz at " + std::to_string((d.start - start) * 86400.0) + " s; ";
    return text;
}

ProgramRun Replay(const QStringList& source, const QString& root)
{
    return RunPelorus(QStringList{"--headless", "--root", root, "--start", Start, "--speed", "max"} + source);
}

TEST(IqReplay, EchoesLandAtTheirFrequenciesAndTimesInEveryFormatAsInAudio)
{
    QTemporaryDir dir;
    // The same echoes as audio, for the count to compare with.
    SynthRecording audio;
    audio.seconds = Seconds;
    for (SynthEcho e : Echoes) {
        e.amplitude *= 32768;
        audio.echoes.push_back(e);
    }
    ASSERT_TRUE(WriteRecording(dir.path() + "/audio.wav", audio));
    const ProgramRun audioRun = Replay({"--replay", dir.path() + "/audio.wav"}, dir.path() + "/audio");
    ASSERT_EQ(audioRun.status, 0) << audioRun.err.toStdString();
    const std::vector<RestoredDetection> heard = DetectionsIn(dir.path() + "/audio");
    const size_t audioCount = heard.size();
    ASSERT_EQ(audioCount, Echoes.size());
    const TDateTime start = EncodeDateTime(2024, 3, 5, 7);
    for (size_t i = 0; i < Echoes.size(); ++i) {
        EXPECT_NEAR(heard[i].frequency, Echoes[i].frequencyHz, 1.0);
        EXPECT_NEAR((heard[i].start - start) * 86400.0, Echoes[i].startSeconds, 3 * PassSeconds);
    }

    struct Case {
        const char* name;
        QStringList args;
    };
    // rtl_sdr's cu8 with the dial off the tuner's centre, cs16 and cf32 centred on the dial,
    // and SigMF recordings whose metadata tell the rate, the centre and the start.
    const double offCentre = Dial - 60'000;
    ASSERT_TRUE(WriteIq(dir.path() + "/rtl.cu8", IqOf(250'000, offCentre), "cu8"));
    ASSERT_TRUE(WriteIq(dir.path() + "/rec.cs16", IqOf(96'000, Dial), "cs16"));
    ASSERT_TRUE(WriteIq(dir.path() + "/rec.cf32", IqOf(48'000, Dial + 3000), "cf32"));
    const QString sigmfCu8 = WriteSigmf(dir.path() + "/cu8", IqOf(250'000, offCentre), "cu8", Start);
    const QString sigmfCs16 = WriteSigmf(dir.path() + "/cs16", IqOf(64'000, Dial - 20'000), "cs16", Start);
    ASSERT_FALSE(sigmfCu8.isEmpty());
    ASSERT_FALSE(sigmfCs16.isEmpty());
    const QString dial = QString::number(Dial, 'f', 0);
    const std::vector<Case> cases{
        {"cu8",
         {"--replay-iq", dir.path() + "/rtl.cu8", "--iq-rate", "250000", "--iq-centre",
          QString::number(offCentre, 'f', 0), "--frequency", dial}},
        {"cs16",
         {"--replay-iq", dir.path() + "/rec.cs16", "--iq-format", "cs16", "--iq-rate", "96000", "--iq-centre",
          dial}},
        {"cf32",
         {"--replay-iq", dir.path() + "/rec.cf32", "--iq-format", "cf32", "--iq-rate", "48000", "--iq-centre",
          QString::number(Dial + 3000, 'f', 0), "--frequency", dial}},
        {"SigMF cu8", {"--replay-iq", sigmfCu8, "--frequency", dial}},
        // The data file named, and the start taken from the metadata, not the command line.
        {"SigMF ci16_le", {"--replay-iq", dir.path() + "/cs16.sigmf-data", "--frequency", dial}},
    };
    for (const Case& c : cases) {
        const QString root = dir.path() + "/" + QString(c.name).replace(' ', '_');
        const bool startFromMeta = QString(c.name) == "SigMF ci16_le";
        const ProgramRun run =
            startFromMeta ? RunPelorus(QStringList{"--headless", "--root", root, "--speed", "max"} + c.args)
                          : Replay(c.args, root);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err.toStdString();
        const std::vector<RestoredDetection> found = DetectionsIn(root);
        EXPECT_EQ(found.size(), audioCount) << c.name << ": " << run.err.toStdString();
        // Each echo at its frequency, and as long after its start as the same echo recorded as
        // audio is found, within a pass.
        for (size_t i = 0; i < Echoes.size() && i < heard.size(); ++i) {
            const auto match = std::find_if(found.begin(), found.end(), [&](const RestoredDetection& d) {
                return std::abs(d.frequency - Echoes[i].frequencyHz) <= 1.0 &&
                       std::abs((d.start - heard[i].start) * 86400.0) <= PassSeconds;
            });
            EXPECT_NE(match, found.end())
                << c.name << ": no detection at " << Echoes[i].frequencyHz << " Hz, "
                << (heard[i].start - start) * 86400.0 << " s; found " << Listed(found, start);
        }
    }
}

// Every file of a root folder but the log, which tells times of the wall clock, and the event
// archive, whose pages hold the times of its commits.
std::map<QString, QByteArray> FilesIn(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (name != "pelorus.log" && name != "pelorus.lock" && !name.startsWith("data/pelorus.sqlite"))
            files[name] = ReadAll(path);
    }
    return files;
}

TEST(IqReplay, OneAndFourThreadsWriteTheSameFiles)
{
    QTemporaryDir dir;
    const QString meta = WriteSigmf(dir.path() + "/rtl", IqOf(250'000, Dial - 60'000), "cu8", Start);
    ASSERT_FALSE(meta.isEmpty());
    std::map<QString, QByteArray> files[2];
    for (int i = 0; i < 2; ++i) {
        const QString root = dir.path() + (i == 0 ? "/one" : "/four");
        const ProgramRun run = Replay({"--replay-iq", meta, "--frequency", QString::number(Dial, 'f', 0),
                                       "--threads", i == 0 ? "1" : "4"},
                                      root);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        files[i] = FilesIn(root);
    }
    EXPECT_EQ(DetectionsIn(dir.path() + "/one").size(), Echoes.size());
    ASSERT_TRUE(files[0].count("data/20240305.dat"));
    EXPECT_EQ(files[0], files[1]);
}

TEST(IqReplay, ARecordingThatCannotBeUsedEndsTheProgramAtOnce)
{
    QTemporaryDir dir;
    SynthIq r = IqOf(48'000, Dial);
    r.seconds = 2;
    ASSERT_TRUE(WriteIq(dir.path() + "/good.cu8", r, "cu8"));
    QByteArray bytes = ReadAll(dir.path() + "/good.cu8");
    WriteAll(dir.path() + "/cut.cu8", bytes.left(bytes.size() - 1));
    ASSERT_TRUE(WriteIq(dir.path() + "/ints.cs16", r, "cs16"));
    ASSERT_FALSE(WriteSigmf(dir.path() + "/bad", r, "cu8", Start).isEmpty());
    WriteAll(dir.path() + "/bad.sigmf-meta", "{\"global\": {\"core:datatype\": \"cu8\",");
    ASSERT_FALSE(WriteSigmf(dir.path() + "/real", r, "cu8", Start).isEmpty());
    QByteArray meta = ReadAll(dir.path() + "/real.sigmf-meta");
    WriteAll(dir.path() + "/real.sigmf-meta", meta.replace("\"cu8\"", "\"ri16_le\""));
    ASSERT_FALSE(WriteSigmf(dir.path() + "/lost", r, "cu8", Start).isEmpty());
    QFile::remove(dir.path() + "/lost.sigmf-data");

    const QString rate = "48000", centre = QString::number(Dial, 'f', 0);
    const std::vector<std::pair<QStringList, QString>> cases{
        {{dir.path() + "/cut.cu8", "--iq-rate", rate, "--iq-centre", centre}, "truncated"},
        {{dir.path() + "/ints.cs16", "--iq-format", "cf32", "--iq-rate", rate, "--iq-centre", centre},
         "not cf32"},
        {{dir.path() + "/good.cu8", "--iq-centre", centre}, "--iq-rate"},
        {{dir.path() + "/good.cu8", "--iq-rate", rate, "--iq-centre", centre, "--frequency", "50400000"},
         "outside the band"},
        {{dir.path() + "/bad.sigmf-meta"}, "no SigMF JSON"},
        {{dir.path() + "/real.sigmf-data"}, "ri16_le"},
        {{dir.path() + "/lost.sigmf-meta"}, "no such file"},
        {{dir.path() + "/missing.cu8", "--iq-rate", rate, "--iq-centre", centre}, "no such file"},
    };
    for (const auto& [args, reason] : cases) {
        const ProgramRun run =
            RunPelorus(QStringList{"--headless", "--root", dir.path() + "/station", "--replay-iq"} + args);
        EXPECT_EQ(run.status, 1) << args.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("pelorus: ") && run.err.contains(reason)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/station")) << "nothing was started";
}

} // namespace
