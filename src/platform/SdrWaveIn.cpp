/*
 * Reads I/Q from an SDR through SoapySDR and turns it into audio for the capture buffers. Opening
 * settles rate, gain and centre, then builds the receiver from the values the device reports back.
 * Starting launches a worker that reads, runs the receiver and gathers audio, which a call queued
 * to the driver's thread then writes out. The gathered audio and the worker's failure text are
 * shared under one lock, and a run number ties each queued call to its start. The worker uses
 * device and receiver without a lock, so it must be joined before either is released.
 */
#include "platform/SdrWaveIn.h"

#include "platform/IniFile.h"
#include "platform/SdrReceiver.h"

#include <QLocale>
#include <QMetaObject>
#include <QRegularExpression>
#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>
#include <SoapySDR/Types.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace WaveIn;

namespace {
// Samples asked for at each read: a fiftieth of a second, small beside a capture buffer's 1.024 s
// and large enough that the cost of a read and a hand-over stays small beside the filtering.
constexpr double ReadSeconds = 0.02;
// A fifth of a second. The worker looks at running_ only between reads, so this also bounds
// roughly how long stopDevice() waits for it on a silent device.
constexpr long ReadTimeoutUs = 200000;

// The arguments that select a found device again, the driver first, as one writes them.
QString ArgsText(const SoapySDR::Kwargs& args)
{
    // For example driver=rtlsdr, label=Generic and serial=00000001 give
    // "driver=rtlsdr,serial=00000001". The label only describes the device, so it is left out.
    QStringList parts;
    const auto driver = args.find("driver");
    if (driver != args.end())
        parts << QString::fromStdString("driver=" + driver->second);
    for (const auto& [key, value] : args)
        if (key != "label" && key != "driver")
            parts << QString::fromStdString(key + "=" + value);
    return parts.join(QLatin1Char(','));
}

// SoapySDR's modules say what they do on standard error; a station wants its warnings only.
void QuietSoapy()
{
    // A static local is initialised once, even with several threads calling, so the level is set
    // at the first call and left alone afterwards.
    static const bool once = [] {
        SoapySDR::setLogLevel(SOAPY_SDR_WARNING);
        return true;
    }();
    Q_UNUSED(once);
}

// Owns the device from construction to unmake() and uses receive channel 0 throughout. Exceptions
// from the tuning calls pass through to openDevice(), which catches them; start() and read()
// report failures as text instead.
class SoapyDevice final : public SdrDevice {
public:
    SoapyDevice(SoapySDR::Device* d, SoapySDR::Kwargs args) : d_(d), args_(std::move(args)) {}
    ~SoapyDevice() override
    {
        // The stream belongs to the device, so it has to be closed before the device is given
        // back.
        stop();
        SoapySDR::Device::unmake(d_);
    }
    std::vector<std::pair<double, double>> sampleRateRanges() const override
    {
        std::vector<std::pair<double, double>> ranges;
        for (const SoapySDR::Range& r : d_->getSampleRateRange(SOAPY_SDR_RX, 0))
            ranges.emplace_back(r.minimum(), r.maximum());
        // A device that gives no ranges may still list single rates. Each becomes a range with
        // equal ends, 250000 giving (250000, 250000), so NearestSampleRate() needs no second case.
        if (ranges.empty())
            for (double rate : d_->listSampleRates(SOAPY_SDR_RX, 0))
                ranges.emplace_back(rate, rate);
        return ranges;
    }
    void setSampleRate(double rate) override { d_->setSampleRate(SOAPY_SDR_RX, 0, rate); }
    double sampleRate() const override { return d_->getSampleRate(SOAPY_SDR_RX, 0); }
    void setFrequency(double hz) override { d_->setFrequency(SOAPY_SDR_RX, 0, hz); }
    double frequency() const override { return d_->getFrequency(SOAPY_SDR_RX, 0); }
    bool hasAutoGain() const override { return d_->hasGainMode(SOAPY_SDR_RX, 0); }
    void setAutoGain(bool on) override { d_->setGainMode(SOAPY_SDR_RX, 0, on); }
    void setGain(double db) override { d_->setGain(SOAPY_SDR_RX, 0, db); }
    bool hasFrequencyCorrection() const override { return d_->hasFrequencyCorrection(SOAPY_SDR_RX, 0); }
    void setFrequencyCorrection(double ppm) override { d_->setFrequencyCorrection(SOAPY_SDR_RX, 0, ppm); }
    QString start() override
    {
        try {
            // The device arguments go to the stream too: some modules take their stream's settings
            // there (the audio module its channel layout, chan=stereo_iq).
            stream_ = d_->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, args_);
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        }
        if (!stream_)
            return QStringLiteral("the device gives no stream");
        // Activation reports failure by a code. The stream is closed and nulled then, so a later
        // stop() finds nothing to close and another start() sets up afresh.
        const int rc = d_->activateStream(stream_);
        if (rc != 0) {
            d_->closeStream(stream_);
            stream_ = nullptr;
            return QString::fromLatin1(SoapySDR::errToStr(rc));
        }
        return {};
    }
    int read(std::complex<float>* out, int count, long timeoutUs, QString& why) override
    {
        void* buffers[] = {out};
        int flags = 0;
        long long timeNs = 0;
        const int rc = d_->readStream(stream_, buffers, static_cast<size_t>(count), flags, timeNs, timeoutUs);
        if (rc >= 0)
            return rc;
        // Neither ends the run: readLoop() takes 0 as nothing yet and reads again. Other negative
        // codes become -1 and end its loop.
        if (rc == SOAPY_SDR_TIMEOUT || rc == SOAPY_SDR_OVERFLOW)
            return 0;
        why = QString::fromLatin1(SoapySDR::errToStr(rc));
        return -1;
    }
    void stop() override
    {
        // Reached from stopDevice() and again from the destructor; the null stream makes the
        // second call do nothing.
        if (!stream_)
            return;
        d_->deactivateStream(stream_);
        d_->closeStream(stream_);
        stream_ = nullptr;
    }

private:
    SoapySDR::Device* d_;
    SoapySDR::Kwargs args_;
    SoapySDR::Stream* stream_ = nullptr;
};
} // namespace

SdrSettings ReadSdrSettings(const IniFile& ini)
{
    const IniFile::Snapshot file = ini.Load();
    const QString section = QStringLiteral("SDR");
    SdrSettings s;
    // Leaves the value as it was when the key is missing or holds no number. The C locale keeps
    // the decimal point a point on every system, and the finite test turns away "inf" and "nan",
    // which parse as numbers.
    auto number = [&](const char* key, double& value) {
        bool ok = false;
        const double v = QLocale::c().toDouble(file.ReadString(section, QLatin1String(key), QString()), &ok);
        if (ok && std::isfinite(v))
            value = v;
    };
    s.deviceArgs = file.ReadString(section, QStringLiteral("Device"), QString());
    number("Frequency", s.dialHz);
    number("SampleRate", s.sampleRate);
    number("PPM", s.ppm);
    const QString gain = file.ReadString(section, QStringLiteral("Gain"), QStringLiteral("auto"));
    // Any text that is not a number means automatic, not just "auto"; gainDb then keeps its
    // default of 0. "20.5" means a fixed 20.5 dB.
    bool ok = false;
    const double db = QLocale::c().toDouble(gain, &ok);
    s.autoGain = !ok;
    if (ok)
        s.gainDb = db;
    return s;
}

std::vector<std::pair<QString, QString>> SdrSettingsValues(const SdrSettings& s)
{
    auto text = [](double v) {
        // Six decimals, then the trailing zeros go, and the point with them if nothing follows it:
        // 1.500000 becomes "1.5" and 250000.000000 becomes "250000". Zeros before the point stay,
        // because a point is always written.
        return QLocale::c().toString(v, 'f', 6).remove(QRegularExpression("\\.?0+$"));
    };
    return {{QStringLiteral("Device"), s.deviceArgs},
            {QStringLiteral("Frequency"), text(s.dialHz)},
            {QStringLiteral("SampleRate"), text(s.sampleRate)},
            {QStringLiteral("Gain"), s.autoGain ? QStringLiteral("auto") : text(s.gainDb)},
            {QStringLiteral("PPM"), text(s.ppm)}};
}

void WriteSdrSettings(IniFile& ini, const SdrSettings& s)
{
    ini.WriteStrings(QStringLiteral("SDR"), SdrSettingsValues(s));
}

std::vector<SdrDeviceFound> FindSdrDevices()
{
    QuietSoapy();
    std::vector<SdrDeviceFound> found;
    try {
        for (const SoapySDR::Kwargs& args : SoapySDR::Device::enumerate()) {
            const auto label = args.find("label");
            found.push_back(
                {ArgsText(args), label != args.end() ? QString::fromStdString(label->second) : QString()});
        }
    } catch (const std::exception&) {
        // A module that fails to search finds nothing.
    }
    return found;
}

std::unique_ptr<SdrDevice> OpenSoapySdrDevice(const QString& args, QString& why)
{
    QuietSoapy();
    try {
        const SoapySDR::Kwargs kwargs = SoapySDR::KwargsFromString(args.toStdString());
        return std::make_unique<SoapyDevice>(SoapySDR::Device::make(kwargs), kwargs);
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
}

// Clamps the wanted rate into each range and keeps the result that moved least. For 500000 with
// ranges 225000-300000 and 900000-3200000 the moves are 200000 and 400000, so 300000 wins. On a
// tie the earlier range stays; with no ranges the wanted rate itself comes back.
double NearestSampleRate(const std::vector<std::pair<double, double>>& ranges, double wanted)
{
    double best = wanted, distance = INFINITY;
    for (const auto& [low, high] : ranges) {
        const double inside = std::clamp(wanted, low, high);
        if (std::abs(inside - wanted) < distance) {
            distance = std::abs(inside - wanted);
            best = inside;
        }
    }
    return best;
}

SdrWaveInDriver::SdrWaveInDriver(SdrSettings settings, SdrDeviceOpener opener, QObject* parent)
    : StreamWaveInDriver(parent), settings_(std::move(settings)), opener_(std::move(opener))
{
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses the
// members, so it is joined here first.
SdrWaveInDriver::~SdrWaveInDriver()
{
    stopDevice();
    closeDevice();
}

QStringList SdrWaveInDriver::deviceNames() const
{
    if (settings_.deviceArgs.trimmed().isEmpty())
        return {};
    return {QStringLiteral("SDR receiver %1").arg(settings_.deviceArgs.trimmed())};
}

QString SdrWaveInDriver::errorText(int code) const
{
    QString text = StreamWaveInDriver::errorText(code);
    if (code == DeviceFailed && !failure_.isEmpty())
        text += QStringLiteral(" (%1)").arg(failure_);
    return text;
}

double SdrWaveInDriver::receiverDelaySeconds() const
{
    return receiver_ ? receiver_->delaySeconds() : 0.0;
}

void SdrWaveInDriver::tell(const QString& text)
{
    if (notice_)
        notice_(text);
}

int SdrWaveInDriver::openDevice(quint32 device, const WaveFormat& format)
{
    if (device != 0 && device != WAVE_MAPPER)
        return BadDeviceId;
    if (format.samplesPerSec != static_cast<quint32>(SdrReceiver::AudioRate))
        return BadFormat;
    failure_.clear();
    rate_ = centreHz_ = 0;
    const QString args = settings_.deviceArgs.trimmed();
    if (args.isEmpty()) {
        failure_ = QStringLiteral("no SDR device is chosen");
        return NoDriver;
    }
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(settings_.dialHz > 0)) {
        failure_ = QStringLiteral("the SDR's dial frequency is not set");
        return DeviceFailed;
    }
    QString why;
    device_ = opener_(args, why);
    if (!device_) {
        failure_ = QStringLiteral("no SDR device answers to '%1': %2").arg(args, why);
        // Said where the observer looks, not only in the capture's failure.
        tell(failure_);
        return DeviceFailed;
    }
    try {
        const std::vector<std::pair<double, double>> ranges = device_->sampleRateRanges();
        double rate = settings_.sampleRate;
        if (!ranges.empty())
            rate = NearestSampleRate(ranges, settings_.sampleRate);
        // Tested after the nearest rate is chosen; when the device lists no rates, this tests the
        // setting itself.
        if (rate < SdrReceiver::FilterRate) {
            failure_ = QStringLiteral("the SDR offers no sample rate of 8000 samples a second or more");
            device_.reset();
            return BadFormat;
        }
        device_->setSampleRate(rate);
        // The device may settle on a slightly different rate. The receiver's mixing and resampling
        // depend on the true one, so the reported rate is used from here on.
        rate_ = device_->sampleRate();
        if (std::abs(rate_ - settings_.sampleRate) > 0.5)
            tell(QStringLiteral(
                     "the SDR does not offer %1 samples a second; it runs at %2, the nearest it offers")
                     .arg(settings_.sampleRate, 0, 'f', 0)
                     .arg(rate_, 0, 'f', 0));
        if (settings_.ppm != 0) {
            if (device_->hasFrequencyCorrection())
                device_->setFrequencyCorrection(settings_.ppm);
            else
                tell(QStringLiteral("the SDR has no frequency correction; PPM=%1 is not applied")
                         .arg(settings_.ppm));
        }
        // With Gain=auto in the file and no automatic gain in the device, gainDb is still its
        // default, so the device is set to 0 dB.
        if (settings_.autoGain && device_->hasAutoGain()) {
            device_->setAutoGain(true);
        } else {
            if (settings_.autoGain)
                tell(
                    QStringLiteral("the SDR has no automatic gain; its gain is %1 dB").arg(settings_.gainDb));
            if (device_->hasAutoGain())
                device_->setAutoGain(false);
            device_->setGain(settings_.gainDb);
        }
        // The audio band a quarter of the rate above the tuner's centre, clear of its DC spike.
        device_->setFrequency(settings_.dialHz + 1000.0 - rate_ / 4);
        // Read back because a tuner may land beside the frequency asked for. With a dial of
        // 10000000 Hz at 250000 samples a second the request is 9938500; if the tuner reports
        // 9938510, the offset becomes 61490 instead of 61500 and the tones stay right.
        centreHz_ = device_->frequency();
        receiver_ = std::make_unique<SdrReceiver>(rate_, settings_.dialHz - centreHz_);
    } catch (const std::exception& e) {
        failure_ =
            QStringLiteral("the SDR '%1' cannot be set up: %2").arg(args, QString::fromLocal8Bit(e.what()));
        receiver_.reset();
        device_.reset();
        return DeviceFailed;
    }
    return NoError;
}

int SdrWaveInDriver::startDevice()
{
    if (!device_)
        return InvalidHandle;
    const QString why = device_->start();
    if (!why.isEmpty()) {
        failure_ = QStringLiteral("the SDR does not start: %1").arg(why);
        return DeviceFailed;
    }
    // Both flags are set before the thread exists; with running_ still false the loop would end at
    // once. The new run number makes takeAudio() calls left from earlier starts recognisable.
    stopped_ = false;
    running_ = true;
    const quint64 run = ++run_;
    worker_ = std::thread([this, run] { readLoop(run); });
    return NoError;
}

void SdrWaveInDriver::readLoop(quint64 run)
{
    // At 250000 samples a second this is 5000 samples. Below 51200 the floor of 1024 applies.
    const int readSamples = std::max(1024, static_cast<int>(rate_ * ReadSeconds));
    std::vector<std::complex<float>> iq(static_cast<size_t>(readSamples));
    std::vector<float> audio;
    while (running_) {
        QString why;
        const int got = device_->read(iq.data(), readSamples, ReadTimeoutUs, why);
        if (got < 0) {
            std::lock_guard<std::mutex> lock(audioLock_);
            // failure_ belongs to the driver's thread, so the worker leaves its text here and
            // stopDevice() moves it over after the join.
            workerFailure_ = why;
            stopped_ = true;
            break;
        }
        if (got == 0)
            continue;
        // process() appends, so the previous piece must be cleared or it would be sent twice.
        audio.clear();
        receiver_->process(iq.data(), static_cast<size_t>(got), audio);
        if (audio.empty())
            continue;
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            // Must be looked at before the insert and under the same lock. Audio already waiting
            // means a queued takeAudio() has yet to run and will take this piece too.
            first = audio_.empty();
            audio_.insert(audio_.end(), audio.begin(), audio.end());
        }
        // One call on the driver's thread takes whatever has gathered by then.
        if (first)
            QMetaObject::invokeMethod(
                this, [this, run] { takeAudio(run); }, Qt::QueuedConnection);
    }
}

void SdrWaveInDriver::takeAudio(quint64 run)
{
    std::vector<float> audio;
    {
        // The lock covers only the swap, so the worker is not held up while the buffers are
        // written.
        std::lock_guard<std::mutex> lock(audioLock_);
        audio.swap(audio_);
    }
    // Audio of an earlier start is not this start's.
    if (run == run_ && isStarted())
        writeFrames(audio.data(), static_cast<qsizetype>(audio.size()));
}

void SdrWaveInDriver::stopDevice()
{
    // The order matters: the worker may be inside read(), so it is told to end and joined before
    // the stream under it is closed.
    running_ = false;
    if (worker_.joinable())
        worker_.join();
    if (device_)
        device_->stop();
    std::lock_guard<std::mutex> lock(audioLock_);
    // Leftover audio would make the next run's first piece look as if a call were already queued
    // for it.
    audio_.clear();
    if (!workerFailure_.isEmpty()) {
        failure_ = QStringLiteral("the SDR stopped working: %1").arg(workerFailure_);
        workerFailure_.clear();
    }
}

// Takes no lock, so it relies on stopDevice() having joined the worker.
void SdrWaveInDriver::closeDevice()
{
    receiver_.reset();
    device_.reset();
}
