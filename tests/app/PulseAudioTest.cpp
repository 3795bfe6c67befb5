// The sound-card capture against a real sound server of the test's own, fed by paplay. What the
// program records must be what was played, sample for sample.
#include "SoundServer.h"
#include "TestSupport.h"
#include "Waiting.h"

#include "audio/AudioIO.h"
#include "platform/QtAudioWaveIn.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// The ramp leaves out 0, so a zero sample can only be silence, and its top of 20000 fits a 16-bit
// sample. Within the ramp each value also fixes the next, so a lost or repeated sample shows as a
// wrong step.
constexpr int RampPeriod = 20000; // the ramp runs 1, 2, ..., 20000, 1, 2, ...
constexpr int RampSeconds = 8;

// A 16-bit mono WAV at 4000 Hz holding the ramp.
QString WriteRamp(const QString& dir)
{
    // 8 s at 4000 Hz make 32000 samples: one full ramp up to 20000 and a second that stops at
    // 12000.
    std::vector<qint16> ramp(static_cast<size_t>(RampSeconds * 4000));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<qint16>(1 + static_cast<int>(i % RampPeriod));
    const QString path = dir + QStringLiteral("/ramp.wav");
    SF_INFO info{};
    info.samplerate = 4000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // If the file cannot be opened for writing, the caller gets an empty path, which the test
    // asserts against before it plays anything.
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return {};
    sf_write_short(f, ramp.data(), static_cast<sf_count_t>(ramp.size()));
    sf_close(f);
    return path;
}

// Finds the position of an input in Qt's list, the number that both setWaveDevice and the
// WaveDevice setting are given here. The ids are compared as UTF-8 bytes, since Qt holds them as a
// byte array; -1 means the input is not listed.
int InputIndex(const QString& id)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i].id() == id.toUtf8())
            return i;
    return -1;
}

using PulseAudioCapture = StationSoundServerTest;

TEST_F(PulseAudioCapture, RampComesBackWithoutALostOrRepeatedSample)
{
    const int device = InputIndex(QStringLiteral("receiver_input"));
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
    // The size arrives in bytes, so a buffer of 8192 holds 4096 samples of 16 bits. The samples
    // are copied out here and judged only after the capture has stopped.
    capture.OnBufferFilled = [&](char* buffer, qint32& size) {
        sizes.push_back(size);
        const auto* s = reinterpret_cast<const qint16*>(buffer);
        received.insert(received.end(), s, s + size / 2);
        return true;
    };
    ASSERT_TRUE(capture.Start()) << capture.ErrorMessage.toStdString();
    EXPECT_EQ(driver.captureFormat().sampleRate(), 4000);
    // Without this the comparison below would mean little: a conversion of the rate would change
    // the sample values even if none were lost.
    EXPECT_FALSE(driver.converting());

    const QString ramp = WriteRamp(server->path());
    ASSERT_FALSE(ramp.isEmpty());
    // The capture is already running when the player starts, so the received samples begin with
    // silence and the start of the ramp has to be searched for.
    auto player = server->play(ramp, QStringLiteral("receiver_sink"));
    // The whole ramp and a little of the silence after it.
    auto rampStart = [&] {
        return std::find_if(received.begin(), received.end(), [](qint16 v) { return v != 0; });
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            // At least 32000 + 4096 samples counted from the first one that is not zero, so that a
            // stretch of silence is sure to follow the ramp even when it came back whole.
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
    // The first zero after the start of the ramp ends it. A zero put in by a dropout would end it
    // early too, and the check of the last value would then fail.
    const auto last = std::find(first, received.end(), 0);
    ASSERT_NE(last, received.end()) << "the silence after the ramp did not come";
    // 1 + 31999 % 20000 = 12000, the value on which the second ramp stops.
    const int lastValue = 1 + (RampSeconds * 4000 - 1) % RampPeriod;
    EXPECT_EQ(last[-1], lastValue) << "the ramp's end is missing";
    // More than 28000 of the 32000 samples must be there, which allows for just under a second
    // lost at the beginning.
    EXPECT_GT(last - first, (RampSeconds - 1) * 4000) << "too little of the ramp came back";
    size_t breaks = 0;
    for (auto it = first + 1; it != last; ++it) {
        // The step wraps at the top: after 5 comes 6, and after 20000 comes 20000 % 20000 + 1 = 1.
        const int expected = it[-1] % RampPeriod + 1;
        // The counter goes up at each break, but only the first five are reported one by one; the
        // total is checked after the loop.
        if (*it != expected && breaks++ < 5)
            ADD_FAILURE() << "sample " << (it - first) << " of the ramp is " << *it << " after " << it[-1];
    }
    EXPECT_EQ(breaks, 0u) << "first ramp sample seen: " << *first;
}

TEST_F(PulseAudioCapture, DetectionComesBackAfterTheServerIsKilledAndStartedAgain)
{
    const int device = InputIndex(QStringLiteral("receiver_input"));
    ASSERT_GE(device, 0);
    // The real clock and the real capture driver replace the fixture's own, so this test runs in
    // real time and its waits are true seconds.
    FormFixture fx(0, [](Environment& env) {
        env.clock = std::make_shared<SystemClock>();
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    });
    // Written before create(), so that the program finds the device number in its settings when it
    // starts.
    WriteAll(fx.root() + "pelorus.ini", QStringLiteral("[Audio]\r\nWaveDevice=%1\r\n").arg(device).toUtf8());
    TForm1& f = fx.create();
    ASSERT_TRUE(f.station().AudioIn1());
    ASSERT_TRUE(WaitFor([&] { return f.station().BuffersProcessed() >= 2; }, 30000))
        << "no buffer before the kill";

    server->kill();
    const QString log = fx.root() + "pelorus.log";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(log).contains("restarting the capture"); }, 30000))
        << "the watchdog did not notice the silence";
    ASSERT_TRUE(server->start());
    // Counted only once the server is back, so buffers from before the kill cannot satisfy the
    // wait. Two new ones are asked for, to see the capture go on and not just begin.
    const qint64 before = f.station().BuffersProcessed();
    EXPECT_TRUE(WaitFor([&] { return f.station().BuffersProcessed() >= before + 2; }, 120000))
        << "detection did not come back; log:\n"
        << ReadAll(log).toStdString();
    // The outage must not have left the program in its stopped state: Stop is still the action on
    // offer.
    EXPECT_FALSE(f.Action_Start->isEnabled());
    EXPECT_TRUE(f.Action_Stop->isEnabled());
}

// The sound server killed for a while, then started again: the gap in the processed buffers is
// the outage and at most a few seconds more, whatever back-off the watchdog has reached by then.
class SoundServerOutage : public PulseAudioCapture, public testing::WithParamInterface<int> {};

TEST_P(SoundServerOutage, CaptureIsBackWithinFiveSecondsOfTheServer)
{
    const int outageMs = GetParam() * 1000;
    const int device = InputIndex(QStringLiteral("receiver_input"));
    ASSERT_GE(device, 0);
    FormFixture fx(0, [](Environment& env) {
        env.clock = std::make_shared<SystemClock>();
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    });
    WriteAll(fx.root() + "pelorus.ini", QStringLiteral("[Audio]\r\nWaveDevice=%1\r\n").arg(device).toUtf8());
    TForm1& f = fx.create();
    ASSERT_TRUE(WaitFor([&] { return f.station().BuffersProcessed() >= 2; }, 30000))
        << "no buffer before the kill";

    // The time of the latest buffer, looked at as the event loop runs.
    QElapsedTimer since;
    since.start();
    qint64 seen = f.station().BuffersProcessed(), lastBufferMs = 0;
    // A buffer's time is noted when this is called, not when the buffer arrives. Each wait below
    // therefore calls it in its condition, and the times are as exact as the polling.
    auto watch = [&] {
        if (f.station().BuffersProcessed() != seen) {
            seen = f.station().BuffersProcessed();
            lastBufferMs = since.elapsed();
        }
    };
    // Waits for one buffer to arrive under observation, so that lastBufferMs holds a real time
    // before the gap is measured from it.
    ASSERT_TRUE(WaitFor(
        [&] { return watch(), f.station().BuffersProcessed() > seen - 1 && lastBufferMs > 0; }, 5000));
    server->kill();
    const qint64 killedMs = since.elapsed();
    const qint64 beforeGap = lastBufferMs;
    // The outage is spent inside the wait and not asleep: the event loop runs on, the watchdog
    // with it, and a buffer that came in the meantime would be noted.
    WaitFor([&] { return watch(), since.elapsed() >= killedMs + outageMs; }, outageMs + 1000);
    // A buffer lasts 1.024 s, so one that was being filled at the kill may still be handed over
    // within 1100 ms.
    EXPECT_LE(lastBufferMs, killedMs + 1100) << "buffers came while the server was gone";
    ASSERT_TRUE(server->start());
    const qint64 returnedMs = since.elapsed();
    const qint64 buffersAtReturn = f.station().BuffersProcessed();
    ASSERT_TRUE(WaitFor([&] { return watch(), f.station().BuffersProcessed() > buffersAtReturn; }, 120000))
        << "capture did not come back; log:\n"
        << ReadAll(fx.root() + "pelorus.log").toStdString();
    // The last wait ended on the first new buffer, so lastBufferMs is that buffer's time. The 5 s
    // allowed include the second or so it takes to fill.
    const qint64 backAfterMs = lastBufferMs - returnedMs;
    std::printf("outage %d s: first buffer %.1f s after the server's return, gap %.1f s\n", GetParam(),
                backAfterMs / 1000.0, (lastBufferMs - beforeGap) / 1000.0);
    EXPECT_LT(backAfterMs, 5000) << "the first buffer came " << backAfterMs << " ms after the server";
    const QByteArray log = ReadAll(fx.root() + "pelorus.log");
    EXPECT_TRUE(log.contains("capture resumed")) << log.constData();
}

// The cases are named "10s" and "90s" after their outage. The longer one gives the watchdog's
// back-off time to grow.
INSTANTIATE_TEST_SUITE_P(TenAndNinetySeconds, SoundServerOutage, testing::Values(10, 90),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "s"; });

} // namespace
