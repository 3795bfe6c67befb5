// The program replaying a recording without a window, as an observer runs it on an old file:
// the program's clock is the recording's, the run ends with a one-line summary, and a file it
// cannot use ends it at once with one line and status 1.
#include "Recording.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString LastLine(const QString& text)
{
    // Trimming first takes off the final line break, which would otherwise leave an empty last
    // line.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last();
}

TEST(Replay, ARecordingRunsOnItsOwnClockAndEndsWithASummary)
{
    QTemporaryDir dir;
    SynthRecording r;
    // 60 s at 4000 Hz are 240000 samples, or 58.6 buffers of 4096. The 58 whole ones last 58 *
    // 1.024 = 59.392 s, hence the "59.4 s" and the end at 07:00:59 below.
    r.seconds = 60; // 58 whole buffers
    r.echoes = {{20.0, 0.5, 700.0, 8000.0}};
    const QString file = dir.path() + "/rec.wav";
    ASSERT_TRUE(WriteRecording(file, r));
    const QString root = dir.path() + "/station";
    const ProgramRun run = RunPelorus({"--headless", "--root", root, "--replay", file, "--start",
                                       "2024-03-05T07:00:00Z", "--speed", "max"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString summary = LastLine(run.err);
    // The summary is checked from both ends because the running time between " in " and " s:"
    // differs from run to run.
    EXPECT_TRUE(summary.startsWith("pelorus: replay of rec.wav done: 58 buffers (59.4 s of audio) from "
                                   "2024-03-05 07:00:00 to 2024-03-05 07:00:59 UTC in "))
        << run.err.toStdString();
    EXPECT_TRUE(summary.endsWith(" s: 1 detection")) << summary.toStdString();
    // The files the program keeps are named after the recording's day, not today.
    EXPECT_TRUE(QFileInfo::exists(root + "/data/20240305.dat"))
        << QDir(root + "/data").entryList().join(' ').toStdString();
}

TEST(Replay, AReversedBandIsSaidOnTheTerminalAndTheDefaultBandIsDetectedOn)
{
    QTemporaryDir dir;
    SynthRecording r;
    r.seconds = 40;
    r.echoes = {{20.0, 0.5, 700.0, 8000.0}};
    const QString file = dir.path() + "/rec.wav";
    ASSERT_TRUE(WriteRecording(file, r));
    const QString root = dir.path() + "/station";
    ASSERT_TRUE(QDir().mkpath(root));
    // The lower limit lies above the upper one. The run must name both values as stored and then
    // detect between 600 and 800 Hz, where the 700 of the echo lies.
    const QByteArray reversed = "[Charts]\r\nSpectrogramFMin=800\r\nSpectrogramFMax=600\r\n";
    WriteAll(root + "/pelorus.ini", reversed);
    const ProgramRun run = RunPelorus({"--headless", "--root", root, "--replay", file, "--start",
                                       "2024-03-05T07:00:00Z", "--speed", "max"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("SpectrogramFMin=800 to SpectrogramFMax=600 Hz")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Detection runs on 600 to 800 Hz")) << run.err.toStdString();
    EXPECT_TRUE(LastLine(run.err).endsWith(" s: 1 detection")) << run.err.toStdString();
    // Only the beginning is compared, so the program may add settings of its own after these
    // lines, but may not swap or correct them.
    EXPECT_TRUE(ReadAll(root + "/pelorus.ini").startsWith(reversed)) << "the observer's band stays as stored";
}

TEST(Replay, WithoutAStartTheFileTimeLessItsDurationIsUsed)
{
    QTemporaryDir dir;
    SynthRecording r;
    // 10 s give 40000 samples at the capture's rate, or 9.8 buffers: 9 whole ones and 9.216 s of
    // audio. Counted back from the file time of 08:00:00 the start is 07:59:50, and the end falls
    // at 07:59:59.
    r.seconds = 10;
    r.sampleRate = 8000; // converted to the capture's 4000 Hz
    r.channels = 2;
    const QString file = dir.path() + "/late.wav";
    ASSERT_TRUE(WriteRecording(file, r));
    {
        // The time is set after the recording is written, since writing would stamp it with the
        // present. The block closes the file before the program opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()),
                                  QFileDevice::FileModificationTime));
    }
    const ProgramRun run =
        RunPelorus({"--headless", "--root", dir.path() + "/station", "--replay", file, "--speed", "max"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(LastLine(run.err).contains(
        "9 buffers (9.2 s of audio) from 2024-03-05 07:59:50 to 2024-03-05 07:59:59 UTC"))
        << run.err.toStdString();
}

TEST(Replay, ARecordingThatCannotBeUsedEndsTheProgramAtOnce)
{
    QTemporaryDir dir;
    WriteAll(dir.path() + "/text.wav", "this is no sound file\n");
    SynthRecording tiny;
    // 0.5 s are 2000 samples at 4000 Hz, fewer than the 4096 of a buffer.
    tiny.seconds = 0.5; // less than one buffer
    ASSERT_TRUE(WriteRecording(dir.path() + "/tiny.wav", tiny));
    QDir().mkdir(dir.path() + "/recordings.wav");
    // Opening a named pipe for reading waits for a writer, and none ever comes here. The program
    // has to look at the kind of file before it opens it, or this run would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/pipe.wav").constData(), 0600), 0);
    const std::vector<std::pair<QString, QString>> cases{
        {dir.path() + "/missing.wav", "no such file"},
        {dir.path() + "/recordings.wav", "it is a folder, not a file"},
        {dir.path() + "/pipe.wav", "it is a named pipe, not a file"},
        {dir.path() + "/text.wav", "cannot read recording"},
        {dir.path() + "/tiny.wav", "less audio than one buffer"},
    };
    for (const auto& [file, reason] : cases) {
        const ProgramRun run =
            RunPelorus({"--headless", "--root", dir.path() + "/station", "--replay", file});
        EXPECT_EQ(run.status, 1) << file.toStdString();
        // With the final line break trimmed off, no break may be left: the message is a single
        // line.
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("pelorus: ") && run.err.contains(reason)) << run.err.toStdString();
    }
    // All the cases share this root, so one look after the loop shows that none of them got as far
    // as creating it.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/station")) << "nothing was started";
}

} // namespace
