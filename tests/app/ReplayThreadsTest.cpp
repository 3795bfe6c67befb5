// A replay whose spectra are computed ahead on several threads leaves the very files of one
// computed in turn: through an hour turn, echoes, bursts, digital silence and a recording that
// cannot be read to its end.
#include "Recording.h"
#include "TestSupport.h"
#include "Waiting.h"

#include "platform/RecordingWaveIn.h"
#include "platform/SimulatedReceiver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every file the program left under `root`, by its path there. The log is left out: it tells
// the machine's own timings; and so is the archive, whose pages are laid out as its commits
// came (its detections are held against the files in the archive's own tests).
std::map<QString, QByteArray> FilesUnder(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (name != QLatin1String("pelorus.log") && !name.startsWith(QLatin1String("data/pelorus.sqlite")))
            files[name] = ReadAll(path);
    }
    return files;
}

struct Replayed {
    ProgramRun run;
    std::map<QString, QByteArray> files;
};

// Every picture switched on, so that each kind is written and compared.
void SwitchEveryPictureOn(const QString& root)
{
    QDir().mkpath(root);
    WriteAll(root + "/pelorus.ini",
             "[ImageSaveSettings]\r\nSaveSpectrograms=True\r\nSaveBurstImages=True\r\n"
             "SavePingImages=True\r\nSaveDailyRatesCharts=True\r\nSaveFmaxCharts=True\r\n"
             "SaveColorgrams=True\r\n");
}

Replayed ReplayWithThreads(const QString& recording, const QString& root, int threads)
{
    SwitchEveryPictureOn(root);
    Replayed r;
    r.run = RunPelorus({"--headless", "--root", root, "--replay", recording, "--start",
                        "2024-03-05T07:52:00Z", "--speed", "max", "--threads", QString::number(threads)});
    r.files = FilesUnder(root);
    return r;
}

// Names of the files that differ or exist on one side only.
QStringList Differences(const std::map<QString, QByteArray>& a, const std::map<QString, QByteArray>& b)
{
    QStringList names;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            names << name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name))
            names << name;
    return names;
}

QString LastLine(const QString& text)
{
    return text.trimmed().split(QLatin1Char('\n')).last();
}

TEST(ReplayThreads, OneAndFourThreadsWriteTheSameFiles)
{
    QTemporaryDir dir;
    SynthRecording r;
    r.seconds = 900; // 07:52 to 08:07
    r.echoes = {{40, 0.4, 700, 9000},
                {95, 12, 650, 14000, 5, 1, 0.5},
                {200, 0.3, 760, 8000},
                {470, 0.5, 690, 9000},
                {485, 12, 720, 14000, 5, 1, 0.5},
                {600, 0.4, 640, 9000},
                {700, 12, 700, 14000, 5, 1, 0.5}};
    r.silences = {{300, 330}, {520, 521}};
    const QString recording = dir.path() + "/station.wav";
    ASSERT_TRUE(WriteRecording(recording, r));

    const Replayed one = ReplayWithThreads(recording, dir.path() + "/one", 1);
    const Replayed four = ReplayWithThreads(recording, dir.path() + "/four", 4);
    ASSERT_EQ(one.run.status, 0) << one.run.err.toStdString();
    ASSERT_EQ(four.run.status, 0) << four.run.err.toStdString();
    // What there is to compare: both hours' detections, the hour's count, bursts with their
    // pictures, the debug log.
    EXPECT_TRUE(LastLine(one.run.err).endsWith(" s: 7 detections")) << one.run.err.toStdString();
    for (const char* name : {"data/20240305.dat", "data/Hourly.dat", "debug.csv", "Last_Ping.jpg"})
        EXPECT_TRUE(one.files.count(name)) << name;
    int bursts = 0;
    for (const auto& [name, bytes] : one.files)
        bursts += name.startsWith("images/") && name.endsWith("_Burst.jpg");
    EXPECT_EQ(bursts, 3);
    EXPECT_EQ(Differences(one.files, four.files).join(' ').toStdString(), "");
}

// A recording that cannot be read past its middle ends the replay there, the same way however
// far ahead the spectra were being computed.
TEST(ReplayThreads, AReadErrorAheadEndsTheReplayWhereOneThreadEndsIt)
{
    QTemporaryDir dir;
    SynthRecording r;
    r.seconds = 120;
    r.flac = true;
    r.echoes = {{20, 0.4, 700, 9000}, {100, 0.4, 700, 9000}};
    const QString recording = dir.path() + "/broken.flac";
    ASSERT_TRUE(WriteRecording(recording, r));
    {
        // Garbage over a stretch in the middle: the decoder gives up there.
        QFile f(recording);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() / 2));
        f.write(QByteArray(20000, '\x5a'));
    }
    const Replayed one = ReplayWithThreads(recording, dir.path() + "/one", 1);
    const Replayed four = ReplayWithThreads(recording, dir.path() + "/four", 4);
    ASSERT_EQ(one.run.status, 0) << one.run.err.toStdString();
    ASSERT_EQ(four.run.status, 0) << four.run.err.toStdString();
    const QString summary = LastLine(one.run.err);
    EXPECT_TRUE(summary.contains("1 detection")) << "the echo after the broken stretch is never read";
    EXPECT_FALSE(summary.contains(" 29 buffers"))
        << "the replay ends at the broken stretch, not at the file's end";
    EXPECT_EQ(LastLine(four.run.err).section(" in ", 0, 0), summary.section(" in ", 0, 0));
    EXPECT_EQ(Differences(one.files, four.files).join(' ').toStdString(), "");
}

// A hot restart in the middle of a replay, at the same moment of the recording whatever the
// thread count: what was computed ahead is dropped, the new run's windows start empty as they
// do with one thread, and after the end no worker is left.
TEST(ReplayThreads, AHotRestartInTheMiddleLeavesTheFilesOfOneThread)
{
    QTemporaryDir dir;
    SynthRecording r;
    r.seconds = 240; // 07:58 to 08:02
    r.echoes = {
        {30, 0.4, 700, 9000}, {100, 12, 690, 14000, 5, 1, 0.5}, {170, 0.4, 710, 9000}, {200, 0.4, 650, 9000}};
    const QString recording = dir.path() + "/station.wav";
    ASSERT_TRUE(WriteRecording(recording, r));
    const TDateTime start = EncodeDateTime(2024, 3, 5, 7, 58);

    std::map<int, std::map<QString, QByteArray>> files;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        FormFixture fx(start, [&](Environment& env) {
            auto driver = std::make_shared<RecordingWaveInDriver>(RecordingFile::open(recording, nullptr), 0);
            auto clock = std::static_pointer_cast<SimulatedClock>(env.clock);
            driver->onAudioTime([clock, start = clock->nowMs()](qint64 ms) { clock->setMs(start + ms); });
            env.waveIn = driver;
            env.spectrumThreads = threads;
        });
        SwitchEveryPictureOn(fx.root());
        TForm1& f = fx.create();
        ASSERT_EQ(f.station().spectraAhead() != nullptr, threads > 1);
        bool finished = false;
        QObject::connect(static_cast<RecordingWaveInDriver*>(fx.env.waveIn.get()),
                         &RecordingWaveInDriver::recordingFinished, [&] { finished = true; });
        // Two minutes and a half into the recording, between two passes.
        int aheadAfterRestart = -1;
        ClockTimer restart(*fx.clock, 150000, true);
        QObject::connect(&restart, &ClockTimer::timeout, [&] {
            restart.setEnabled(false);
            f.HotRestart();
            if (f.station().spectraAhead())
                aheadAfterRestart = f.station().spectraAhead()->ahead();
        });
        ASSERT_TRUE(WaitFor([&] { return finished; }, 120000));
        if (f.station().spectraAhead()) {
            EXPECT_EQ(aheadAfterRestart, 0);
            EXPECT_EQ(f.station().spectraAhead()->workersRunning(), 0) << "no worker left after the end";
            EXPECT_GT(f.station().spectraAhead()->given(), f.station().BuffersProcessed() * 9 / 10)
                << "of " << f.station().BuffersProcessed();
        }
        EXPECT_EQ(f.station().recorder().DetectionsRecorded(), 4);
        files[threads] = FilesUnder(fx.root());
    }
    EXPECT_TRUE(files[1].count("data/Hourly.dat"));
    EXPECT_EQ(Differences(files[1], files[4]).join(' ').toStdString(), "");
}

// The simulated receiver at full speed, across an hour turn, up to an end the run's clock sets
// (as --until does): the same files on four threads as on one, and no worker left after it.
TEST(ReplayThreads, ADemoAboveRealTimeWritesTheSameFilesOnFourThreads)
{
    const TDateTime start = EncodeDateTime(2024, 3, 5, 5, 45);
    std::map<int, std::map<QString, QByteArray>> files;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        FormFixture fx(start, [&](Environment& env) {
            auto clock = std::static_pointer_cast<SimulatedClock>(env.clock);
            auto driver = std::make_shared<SimulatedReceiverWaveInDriver>(11, 0, clock->nowMs());
            driver->onAudioTime([clock, begin = clock->nowMs()](qint64 ms) { clock->setMs(begin + ms); });
            env.waveIn = driver;
            env.spectrumThreads = threads;
        });
        SwitchEveryPictureOn(fx.root());
        TForm1& f = fx.create();
        bool ended = false;
        ClockTimer end(*fx.clock, 30 * 60000, true);
        QObject::connect(&end, &ClockTimer::timeout, [&] {
            end.setEnabled(false);
            f.station().StopSpectraAhead();
            f.Action_StopClick();
            ended = true;
        });
        ASSERT_TRUE(WaitFor([&] { return ended; }, 120000));
        if (threads > 1) {
            EXPECT_EQ(f.station().spectraAhead()->workersRunning(), 0);
            EXPECT_GT(f.station().spectraAhead()->given(), f.station().BuffersProcessed() * 9 / 10)
                << "of " << f.station().BuffersProcessed();
        }
        EXPECT_GT(f.station().recorder().DetectionsRecorded(), 0);
        files[threads] = FilesUnder(fx.root());
    }
    EXPECT_TRUE(files[1].count("data/Hourly.dat"));
    EXPECT_EQ(Differences(files[1], files[4]).join(' ').toStdString(), "");
}

} // namespace
