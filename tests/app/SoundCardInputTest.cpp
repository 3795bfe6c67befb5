// The input selection of the program on the sound card, against a real sound server with two
// inputs, "Receiver" and "Second": --list-inputs prints the drop-down's entries and then the SDR
// devices (SoapySDR's audio module serves each sound input as one), and the input stored is the
// one whose echoes are detected.
#include "Recording.h"
#include "SoundServer.h"
#include "TestSupport.h"
#include "Waiting.h"

#include "platform/QtAudioWaveIn.h"

#include <QDir>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SoundCardInput = StationSoundServerTest;

TEST_F(SoundCardInput, ListInputsPrintsTheDropDownsEntries)
{
    QTemporaryDir root;
    const ProgramRun run = RunPelorus({"--list-inputs", "--root", root.path()}, 60000);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0], "Mixer 0:Receiver");
    EXPECT_EQ(lines[1], "Mixer 1:Second");
    // After them the SDR devices, by the arguments --sdr takes.
    QList<QByteArray> sdrs = lines.mid(2);
    sdrs.removeAll(QByteArray());
    EXPECT_FALSE(sdrs.isEmpty()) << run.out.toStdString();
    for (const QByteArray& line : sdrs)
        EXPECT_TRUE(line.startsWith("SDR: driver=")) << line.toStdString();
    EXPECT_TRUE(std::any_of(sdrs.begin(), sdrs.end(), [](const QByteArray& l) {
        return l.contains("driver=audio") && l.endsWith("(Receiver)");
    })) << run.out.toStdString();
    EXPECT_TRUE(QDir(root.path()).isEmpty()) << "listing writes nothing";
}

TEST_F(SoundCardInput, TheStoredInputIsTheOneDetected)
{
    FormFixture fx(0, [](Environment& env) {
        env.clock = std::make_shared<SystemClock>();
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    });
    WriteAll(fx.root() + "pelorus.ini", "[Audio]\r\nWaveDevice=1\r\n");
    SynthRecording r;
    r.seconds = 10;
    r.echoes = {{3.0, 1.0, 700.0, 12000.0}};
    const QString echo = fx.root() + "echo.wav";
    ASSERT_TRUE(WriteRecording(echo, r));
    TForm1& f = fx.create();
    ASSERT_TRUE(f.station().AudioIn1() && f.station().AudioIn1()->DeviceOpen())
        << f.station().AudioIn1()->ErrorMessage.toStdString();
    EXPECT_EQ(f.StatusBar1->currentMessage(), "");

    // Played into "Receiver": the whole echo, and the passes that would have ended it, go by.
    auto player = server->play(echo, "receiver_sink");
    ASSERT_TRUE(WaitFor([&] { return player->state() == QProcess::NotRunning; }, 60000));
    const qint64 after = f.station().BuffersProcessed();
    ASSERT_TRUE(WaitFor([&] { return f.station().BuffersProcessed() >= after + 6; }, 30000));
    EXPECT_EQ(f.station().recorder().DetectionsRecorded(), 0) << "an echo on the other input was detected";

    // Played into "Second", the input stored, it is detected.
    player = server->play(echo, "second_sink");
    EXPECT_TRUE(WaitFor([&] { return f.station().recorder().DetectionsRecorded() >= 1; }, 60000))
        << f.station().BuffersProcessed() << " buffers processed";
    player->waitForFinished(20000);
}

} // namespace
