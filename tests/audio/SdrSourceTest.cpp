// The SDR receiver as the capture's wave input: tuning, the rate it settles on, the audio of the
// dial's sideband in whole buffers, a device that is absent or goes away; and the chain that puts
// it after the sound card's inputs. The device is a scripted one that makes I/Q in real time (at
// a multiple of it), so no hardware is needed; SoapySDR itself is asked for a device it has not.
#include "CaptureSetUp.h"
#include "SoundServer.h"
#include "TestBasics.h"
#include "Waiting.h"

#include "audio/AudioIO.h"
#include "platform/IniFile.h"
#include "platform/ScriptedWaveIn.h"
#include "platform/SdrWaveIn.h"
#include "platform/WaveInChain.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sndfile.h>
#include <thread>

namespace {

constexpr double Transmitter = 50'260'700; // heard 700 Hz above a dial at 50.26 MHz

// An SDR that receives one carrier, at a multiple of real time so tests are short.
class ScriptedSdr final : public SdrDevice {
public:
    explicit ScriptedSdr(std::atomic<bool>& gone) : gone_(gone) {}
    std::vector<std::pair<double, double>> sampleRateRanges() const override
    {
        return {{225001, 300000}, {900001, 3200000}}; // as an RTL-SDR offers them
    }
    void setSampleRate(double rate) override { rate_ = rate; }
    double sampleRate() const override { return rate_; }
    void setFrequency(double hz) override { centre_ = std::round(hz); } // a tuner of 1 Hz steps
    double frequency() const override { return centre_; }
    bool hasAutoGain() const override { return true; }
    void setAutoGain(bool on) override { autoGain = on; }
    void setGain(double db) override { gain = db; }
    bool hasFrequencyCorrection() const override { return true; }
    void setFrequencyCorrection(double value) override { ppm = value; }
    QString start() override { return {}; }
    int read(std::complex<float>* out, int count, long, QString& why) override
    {
        if (gone_) {
            why = QStringLiteral("the device was unplugged");
            return -1;
        }
        const double w = 2 * std::numbers::pi * (Transmitter - centre_) / rate_;
        for (int i = 0; i < count; ++i, ++n_)
            out[i] = std::complex<float>(std::polar(0.3, w * static_cast<double>(n_)));
        // The pace of the device, eight times real time.
        std::this_thread::sleep_for(std::chrono::duration<double>(count / rate_ / 8));
        return count;
    }
    void stop() override {}

    bool autoGain = true;
    double gain = -1, ppm = 0;

private:
    std::atomic<bool>& gone_;
    double rate_ = 0, centre_ = 0;
    quint64 n_ = 0;
};

struct Bench {
    Bench(SdrSettings settings = Settings())
        : driver(settings,
                 [this](const QString& args, QString& why) -> std::unique_ptr<SdrDevice> {
                     ++opens;
                     if (!present) {
                         why = QStringLiteral("no match for '%1'").arg(args);
                         return nullptr;
                     }
                     auto d = std::make_unique<ScriptedSdr>(gone);
                     device = d.get();
                     return d;
                 }),
          in(driver)
    {
        SetUpAsTheMainWindowDoes(in);
        in.OnBufferFilled = [this](char* b, qint32& size) {
            const auto* s = reinterpret_cast<const qint16*>(b);
            buffers.emplace_back(s, s + size / 2);
            return true;
        };
        driver.onNotice([this](const QString& text) { notices << text; });
    }
    static SdrSettings Settings()
    {
        SdrSettings s;
        s.deviceArgs = QStringLiteral("driver=scripted");
        s.dialHz = 50'260'000;
        s.sampleRate = 700000; // between the two ranges: 900001 is nearest
        s.autoGain = false;
        s.gainDb = 28;
        s.ppm = -3.5;
        return s;
    }
    std::atomic<bool> gone{false};
    bool present = true;
    int opens = 0;
    ScriptedSdr* device = nullptr;
    SdrWaveInDriver driver;
    TAudioIn in;
    std::vector<std::vector<qint16>> buffers;
    QStringList notices;
};

double ToneAmplitude(const std::vector<qint16>& x, double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / 4000, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint16 v : x) {
        const double s0 = v / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / static_cast<double>(x.size());
}

TEST(SdrSource, TheTransmitterSoundsAt700HzInWholeBuffersWithTheTuningOfTheSettings)
{
    Bench b;
    ASSERT_TRUE(b.in.Start()) << b.in.ErrorMessage.toStdString();
    ASSERT_TRUE(WaitFor([&] { return b.buffers.size() >= 3; }, 20000));
    // The rate it does not offer gives way to the nearest it does, and the log says so.
    EXPECT_EQ(b.driver.deviceSampleRate(), 900001);
    ASSERT_EQ(b.notices.size(), 1);
    EXPECT_TRUE(b.notices[0].contains("does not offer 700000") && b.notices[0].contains("900001"))
        << b.notices[0].toStdString();
    // Tuned below the band by a quarter of the rate, with the gain and correction asked for.
    EXPECT_EQ(b.driver.tunerCentreHz(), std::round(50'261'000 - 900001 / 4.0));
    EXPECT_FALSE(b.device->autoGain);
    EXPECT_EQ(b.device->gain, 28);
    EXPECT_EQ(b.device->ppm, -3.5);
    b.in.StopAtOnce();
    for (size_t k = 1; k < 3; ++k) {
        ASSERT_EQ(b.buffers[k].size(), 4096u);
        EXPECT_NEAR(ToneAmplitude(b.buffers[k], 700), 0.3, 0.02) << "buffer " << k;
        EXPECT_LT(ToneAmplitude(b.buffers[k], 1300), 0.003) << "buffer " << k;
    }
}

TEST(SdrSource, AnAbsentDeviceFailsToStartWithATextThatNamesIt)
{
    Bench b;
    b.present = false;
    EXPECT_FALSE(b.in.Start());
    EXPECT_TRUE(b.in.ErrorMessage.contains("no SDR device answers to 'driver=scripted'"))
        << b.in.ErrorMessage.toStdString();
    // SoapySDR itself, asked for a device no module of this machine serves.
    SdrWaveInDriver real(Bench::Settings());
    TAudioIn in(real);
    SetUpAsTheMainWindowDoes(in);
    EXPECT_FALSE(in.Start());
    EXPECT_TRUE(in.ErrorMessage.contains("no SDR device answers to 'driver=scripted'"))
        << in.ErrorMessage.toStdString();
    // No device named: the driver lists none.
    SdrSettings none = Bench::Settings();
    none.deviceArgs.clear();
    EXPECT_TRUE(SdrWaveInDriver(none).deviceNames().isEmpty());
}

TEST(SdrSource, AnUnpluggedDeviceStopsDeliveringAndARestartBringsItBack)
{
    Bench b;
    ASSERT_TRUE(b.in.Start());
    ASSERT_TRUE(WaitFor([&] { return b.buffers.size() >= 1; }, 20000));
    b.gone = true;
    ASSERT_TRUE(WaitFor([&] { return b.driver.deviceStopped(); }, 5000));
    const size_t before = b.buffers.size();
    // While it is away, a restart (the watchdog's) fails and says why.
    b.in.StopAtOnce();
    b.present = false;
    EXPECT_FALSE(b.in.Start());
    EXPECT_TRUE(b.in.ErrorMessage.contains("no SDR device answers")) << b.in.ErrorMessage.toStdString();
    // Back again: the next restart brings the audio back.
    b.present = true;
    b.gone = false;
    b.in.StopAtOnce();
    ASSERT_TRUE(b.in.Start()) << b.in.ErrorMessage.toStdString();
    ASSERT_TRUE(WaitFor([&] { return b.buffers.size() >= before + 2; }, 20000));
    EXPECT_NEAR(ToneAmplitude(b.buffers.back(), 700), 0.3, 0.02);
    EXPECT_EQ(b.opens, 3);
}

TEST(SdrSource, TheChainListsTheSdrAfterTheSoundCardsInputsAndOpensEither)
{
    auto sound = std::make_shared<ScriptedWaveInDriver>(QStringList{"Line in", "Microphone"});
    Bench b;
    std::shared_ptr<SdrWaveInDriver> sdr(&b.driver, [](SdrWaveInDriver*) {});
    WaveInChain chain(sound, sdr);
    EXPECT_EQ(chain.deviceNames(), (QStringList{"Line in", "Microphone", "SDR receiver driver=scripted"}));
    TAudioIn in(chain);
    SetUpAsTheMainWindowDoes(in);
    std::vector<std::vector<qint16>> got;
    in.OnBufferFilled = [&](char* buffer, qint32& size) {
        got.emplace_back(reinterpret_cast<const qint16*>(buffer),
                         reinterpret_cast<const qint16*>(buffer) + size / 2);
        return true;
    };
    in.setWaveDevice(2);
    ASSERT_TRUE(in.Start()) << in.ErrorMessage.toStdString();
    ASSERT_TRUE(WaitFor([&] { return got.size() >= 2; }, 20000));
    EXPECT_NEAR(ToneAmplitude(got.back(), 700), 0.3, 0.02);
    EXPECT_EQ(sound->opens, 0);
    in.StopAtOnce();
    // The sound card's second input, and a number beyond both lists refused with its driver's text.
    in.setWaveDevice(1);
    ASSERT_TRUE(in.Start()) << in.ErrorMessage.toStdString();
    EXPECT_EQ(sound->lastDevice, 1u);
    in.StopAtOnce();
    in.setWaveDevice(3);
    EXPECT_FALSE(in.Start());
    EXPECT_EQ(sound->lastDevice, 3u);
}

TEST(SdrSource, TheSettingsSectionRoundTripsAndFillsWhatIsMissing)
{
    QTemporaryDir dir;
    IniFile ini(dir.path() + "/pelorus.ini");
    WriteAll(ini.FileName(), "[SDR]\r\nDevice=driver=rtlsdr,serial=7\r\nFrequency=144.1e6\r\nGain=x\r\n");
    SdrSettings s = ReadSdrSettings(ini);
    EXPECT_EQ(s.deviceArgs, "driver=rtlsdr,serial=7");
    EXPECT_EQ(s.dialHz, 144.1e6);
    EXPECT_TRUE(s.autoGain); // no number
    EXPECT_EQ(s.sampleRate, 250000);
    s.autoGain = false;
    s.gainDb = 33.8;
    s.dialHz = 2'400'123'456.0; // beyond a 32-bit integer
    s.ppm = 1.5;
    WriteSdrSettings(ini, s);
    const SdrSettings back = ReadSdrSettings(ini);
    EXPECT_EQ(back.deviceArgs, s.deviceArgs);
    EXPECT_EQ(back.dialHz, s.dialHz);
    EXPECT_FALSE(back.autoGain);
    EXPECT_EQ(back.gainDb, 33.8);
    EXPECT_EQ(back.ppm, 1.5);
}

// The device path through SoapySDR itself: its audio module reads a stereo sound input as I
// (left) and Q (right), here from an input of a sound server of the test's own, into which the
// test plays a recording of the transmitter's I/Q as a stereo file.
TEST(SdrSource, SoapySdrsAudioModuleHearsTheTransmitterFromAStereoInput)
{
    if (!PrivateSoundServer::available())
        GTEST_SKIP() << "pulseaudio or paplay is not installed";
    PrivateSoundServer server(
        {{QStringLiteral("iq_sink"), QStringLiteral("iq_input"), QStringLiteral("IQinput"),
          QStringLiteral("channels=2 rate=48000 format=s16le")}});
    ASSERT_TRUE(server.start());
    SdrDeviceFound input;
    QStringList listed;
    for (const SdrDeviceFound& d : FindSdrDevices()) {
        listed << d.args + " (" + d.label + ")";
        if (d.args.contains("driver=audio") && d.label.contains("IQinput"))
            input = d;
    }
    ASSERT_FALSE(input.args.isEmpty())
        << "SoapySDR's audio module does not list the input: " << listed.join("; ").toStdString();

    SdrSettings settings;
    settings.deviceArgs = input.args + ",chan=stereo_iq";
    settings.dialHz = 50'260'000;
    settings.sampleRate = 48000;
    // The driver tunes a quarter of the rate below the band's middle: the transmitter is there.
    const double centre = settings.dialHz + 1000 - 48000 / 4.0;
    const double baseband = Transmitter - centre;
    const QString file = server.path() + "/iq.wav";
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<float> iq(48000 * 2 * 8);
        for (size_t i = 0; i < iq.size() / 2; ++i) {
            const double phase = 2 * std::numbers::pi * baseband * static_cast<double>(i) / 48000;
            iq[2 * i] = static_cast<float>(0.3 * std::cos(phase));
            iq[2 * i + 1] = static_cast<float>(0.3 * std::sin(phase));
        }
        ASSERT_EQ(sf_writef_float(f, iq.data(), static_cast<sf_count_t>(iq.size() / 2)),
                  static_cast<sf_count_t>(iq.size() / 2));
        sf_close(f);
    }

    SdrWaveInDriver driver(settings);
    TAudioIn in(driver);
    SetUpAsTheMainWindowDoes(in);
    std::vector<std::vector<qint16>> got;
    in.OnBufferFilled = [&](char* buffer, qint32& size) {
        got.emplace_back(reinterpret_cast<const qint16*>(buffer),
                         reinterpret_cast<const qint16*>(buffer) + size / 2);
        return true;
    };
    ASSERT_TRUE(in.Start()) << in.ErrorMessage.toStdString();
    EXPECT_EQ(driver.tunerCentreHz(), centre);
    const auto player = server.play(file, "iq_sink");
    // Recording starts before the file plays: the loudest buffer is one the file fills.
    double loudest = 0, opposite = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (; !got.empty(); got.erase(got.begin())) {
                const double a = ToneAmplitude(got.front(), 700);
                if (a > loudest) {
                    loudest = a;
                    opposite = ToneAmplitude(got.front(), 1300);
                }
            }
            return loudest > 0.2;
        },
        20000))
        << "loudest 700 Hz tone " << loudest;
    in.StopAtOnce();
    player->kill();
    player->waitForFinished(5000);
    EXPECT_NEAR(loudest, 0.3, 0.05);
    EXPECT_LT(opposite, loudest / 100);
}

} // namespace
