// The sound-card capture against a real sound server: a private PulseAudio on a socket of its
// own, with a null sink whose monitor is remapped into an input (Qt lists no monitor sources),
// fed by paplay. What the program records must be what was played, sample for sample.
#include "TestSupport.h"
#include "Waiting.h"

#include "audio/AudioIO.h"
#include "platform/QtAudioWaveIn.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

constexpr int RampPeriod = 20000; // the ramp runs 1, 2, ..., 20000, 1, 2, ...
constexpr int RampSeconds = 8;

// A sound server of the test's own, started and stopped by its process id.
class PrivateSoundServer {
public:
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty();
    }

    PrivateSoundServer()
    {
        const QString d = dir_.path();
        for (const char* sub : {"runtime", "state"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        socket_ = d + QStringLiteral("/native");
        // The protocol module comes last, so the socket appears once the devices exist.
        WriteAll(d + QStringLiteral("/server.pa"),
                 QStringLiteral("load-module module-null-sink sink_name=pelorus_sink rate=4000 channels=1 "
                                "format=s16le\n"
                                "load-module module-remap-source master=pelorus_sink.monitor "
                                "source_name=pelorus_input channels=1 rate=4000 format=s16le\n"
                                "set-default-source pelorus_input\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                     .arg(socket_)
                     .toUtf8());
        WriteAll(d + QStringLiteral("/client.conf"), "autospawn = no\nenable-memfd = no\n");
        // This process and every child (paplay) talk to this server only.
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket_).toUtf8());
        qputenv("PULSE_CLIENTCONFIG", (d + QStringLiteral("/client.conf")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (d + QStringLiteral("/runtime")).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", (d + QStringLiteral("/runtime")).toUtf8());
        qputenv("PULSE_STATE_PATH", (d + QStringLiteral("/state")).toUtf8());
        qputenv("PULSE_COOKIE", (d + QStringLiteral("/cookie")).toUtf8());
    }

    ~PrivateSoundServer() { stop(); }

    // Starts the server and waits until its socket is there.
    bool start()
    {
        QFile::remove(socket_);
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("-F"),
                         dir_.path() + QStringLiteral("/server.pa"), QStringLiteral("--daemonize=no"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error")});
        if (!process_->waitForStarted(10000))
            return false;
        QFileSystemWatcher watcher({dir_.path()});
        return WaitFor(
                   [&] { return QFileInfo::exists(socket_) || process_->state() == QProcess::NotRunning; },
                   20000, &watcher) &&
               process_->state() == QProcess::Running;
    }

    // Ends the server by its process id, without a word to it.
    void kill()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
            process_->waitForFinished(10000);
        }
        process_.reset();
    }

    void stop()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
            if (!process_->waitForFinished(10000))
                kill();
        }
        process_.reset();
    }

    // Plays a file into the null sink; the process runs on its own.
    std::unique_ptr<QProcess> play(const QString& file) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QStringLiteral("paplay"), {QStringLiteral("--device=pelorus_sink"), file});
        p->waitForStarted(10000);
        return p;
    }

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString socket_;
    std::unique_ptr<QProcess> process_;
};

// A 16-bit mono WAV at 4000 Hz holding the ramp.
QString WriteRamp(const QString& dir)
{
    std::vector<qint16> ramp(static_cast<size_t>(RampSeconds * 4000));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<qint16>(1 + static_cast<int>(i % RampPeriod));
    const QString path = dir + QStringLiteral("/ramp.wav");
    SF_INFO info{};
    info.samplerate = 4000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return {};
    sf_write_short(f, ramp.data(), static_cast<sf_count_t>(ramp.size()));
    sf_close(f);
    return path;
}

int InputIndex(const QString& id)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i].id() == id.toUtf8())
            return i;
    return -1;
}

class PulseAudioCapture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!PrivateSoundServer::available())
            return;
        server = new PrivateSoundServer;
        started = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!PrivateSoundServer::available())
            GTEST_SKIP() << "pulseaudio or paplay is not installed";
        ASSERT_TRUE(started) << "the private sound server did not start";
    }
    static inline PrivateSoundServer* server = nullptr;
    static inline bool started = false;
};

TEST_F(PulseAudioCapture, RampComesBackWithoutALostOrRepeatedSample)
{
    const int device = InputIndex(QStringLiteral("pelorus_input"));
    ASSERT_GE(device, 0) << "the remapped input is not listed";
    QtAudioWaveInDriver driver;
    TAudioIn capture(driver);
    capture.setNumBuffers(4);
    capture.setBufferSize(8192);
    capture.setWaveDevice(static_cast<quint32>(device));
    capture.setFrameRate(4000);
    capture.setStereo(false);
    capture.setQuantization(16);
    std::vector<qint16> received;
    std::vector<qint32> sizes;
    capture.OnBufferFilled = [&](char* buffer, qint32& size) {
        sizes.push_back(size);
        const auto* s = reinterpret_cast<const qint16*>(buffer);
        received.insert(received.end(), s, s + size / 2);
        return true;
    };
    ASSERT_TRUE(capture.Start()) << capture.ErrorMessage.toStdString();
    EXPECT_EQ(driver.captureFormat().sampleRate(), 4000);
    EXPECT_FALSE(driver.converting());

    const QString ramp = WriteRamp(server->path());
    ASSERT_FALSE(ramp.isEmpty());
    auto player = server->play(ramp);
    // The whole ramp and a little of the silence after it.
    auto rampStart = [&] {
        return std::find_if(received.begin(), received.end(), [](qint16 v) { return v != 0; });
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            return rampStart() != received.end() && received.end() - rampStart() > RampSeconds * 4000 + 4096;
        },
        60000))
        << received.size() << " samples received";
    capture.StopAtOnce();
    player->waitForFinished(10000);

    for (qint32 s : sizes)
        EXPECT_EQ(s, 8192);
    // The server may start playing a little way into the file; from the first ramp sample the
    // capture sees, every sample must follow the one before it until the ramp's end.
    const auto first = rampStart();
    const auto last = std::find(first, received.end(), 0);
    ASSERT_NE(last, received.end()) << "the silence after the ramp did not come";
    const int lastValue = 1 + (RampSeconds * 4000 - 1) % RampPeriod;
    EXPECT_EQ(last[-1], lastValue) << "the ramp's end is missing";
    EXPECT_GT(last - first, (RampSeconds - 1) * 4000) << "too little of the ramp came back";
    size_t breaks = 0;
    for (auto it = first + 1; it != last; ++it) {
        const int expected = it[-1] % RampPeriod + 1;
        if (*it != expected && breaks++ < 5)
            ADD_FAILURE() << "sample " << (it - first) << " of the ramp is " << *it << " after " << it[-1];
    }
    EXPECT_EQ(breaks, 0u) << "first ramp sample seen: " << *first;
}

TEST_F(PulseAudioCapture, DetectionComesBackAfterTheServerIsKilledAndStartedAgain)
{
    const int device = InputIndex(QStringLiteral("pelorus_input"));
    ASSERT_GE(device, 0);
    FormFixture fx(0, [](Environment& env) {
        env.clock = std::make_shared<SystemClock>();
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    });
    WriteAll(fx.root() + "pelorus.ini", QStringLiteral("[Audio]\r\nWaveDevice=%1\r\n").arg(device).toUtf8());
    TForm1& f = fx.create();
    ASSERT_TRUE(f.AudioIn1);
    ASSERT_TRUE(WaitFor([&] { return f.BuffersProcessed >= 2; }, 30000)) << "no buffer before the kill";

    server->kill();
    const QString log = fx.root() + "pelorus.log";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(log).contains("restarting the capture"); }, 30000))
        << "the watchdog did not notice the silence";
    ASSERT_TRUE(server->start());
    const qint64 before = f.BuffersProcessed;
    EXPECT_TRUE(WaitFor([&] { return f.BuffersProcessed >= before + 2; }, 120000))
        << "detection did not come back; log:\n"
        << ReadAll(log).toStdString();
    EXPECT_FALSE(f.Action_Start->isEnabled());
    EXPECT_TRUE(f.Action_Stop->isEnabled());
}

} // namespace
