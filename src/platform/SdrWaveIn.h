#pragma once
// An SDR receiver as the wave input, through SoapySDR: any device a SoapySDR module serves
// (RTL-SDR, Airspy, HackRF, SDRplay, LimeSDR, a remote one). The receiver in software turns its
// I/Q into the audio of a receiver in upper sideband at the dial, at the 4000 samples a second
// the capture asks for, so nothing after the wave input knows the difference.
//
// The driver lists one device, the SDR its settings name, and none while they name no device.
// The tuner is centred a quarter of the sample rate below the audio band, away from its own DC
// spike. A rate the device does not offer is replaced by the nearest one it does, and said in
// the notices. A device that is absent fails to open with a text that says so; one that stops
// delivering (unplugged) simply delivers nothing more, as a sound card does, and the capture's
// watchdog opens it again until it is back.
//
// The device is read on a worker thread, which also runs the receiver; the audio reaches the
// buffers on the driver's thread, in order.

#include "platform/WaveInDriver.h"

#include <QString>
#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SdrReceiver;

// The [SDR] section of the settings file.
struct SdrSettings {
    QString deviceArgs;         // Device: SoapySDR device arguments, e.g. "driver=rtlsdr"
    double dialHz = 0;          // Frequency: the dial, in Hz
    double sampleRate = 250000; // SampleRate
    bool autoGain = true;       // Gain=auto
    double gainDb = 0;          // Gain, in dB, when not automatic
    double ppm = 0;             // PPM: the tuner's frequency correction
};

class IniFile;
// The [SDR] section as the settings file has it: keys Device, Frequency, SampleRate, Gain ("auto"
// or dB) and PPM; what is missing or no number keeps its default.
SdrSettings ReadSdrSettings(const IniFile& ini);
// The section's keys and values, in the order the file keeps them.
std::vector<std::pair<QString, QString>> SdrSettingsValues(const SdrSettings& settings);
// Writes the whole section at once; throws IniFileWriteError when the file refuses it.
void WriteSdrSettings(IniFile& ini, const SdrSettings& settings);

// One device a SoapySDR module found.
struct SdrDeviceFound {
    QString args;  // what selects it, e.g. "driver=rtlsdr,serial=00000001"
    QString label; // what it calls itself
};
// The devices SoapySDR finds now (every module is asked; a remote one may take a moment).
std::vector<SdrDeviceFound> FindSdrDevices();

// One opened SDR device, as the driver uses it; over SoapySDR, or scripted by the tests.
class SdrDevice {
public:
    virtual ~SdrDevice() = default;
    // The rates it offers, as ranges (minimum, maximum).
    virtual std::vector<std::pair<double, double>> sampleRateRanges() const = 0;
    virtual void setSampleRate(double rate) = 0;
    virtual double sampleRate() const = 0;
    virtual void setFrequency(double hz) = 0;
    virtual double frequency() const = 0;
    virtual bool hasAutoGain() const = 0;
    virtual void setAutoGain(bool on) = 0;
    virtual void setGain(double db) = 0;
    virtual bool hasFrequencyCorrection() const = 0;
    virtual void setFrequencyCorrection(double ppm) = 0;
    // Starts the stream; an empty text on success, else why not.
    virtual QString start() = 0;
    // Up to `count` samples, waiting at most `timeoutUs`: the number read, 0 on a timeout or an
    // overflow, -1 when the device has stopped working (its text in `why`).
    virtual int read(std::complex<float>* out, int count, long timeoutUs, QString& why) = 0;
    virtual void stop() = 0;
};

// Opens the device `args` selects: null and why not when there is none or it cannot be opened.
using SdrDeviceOpener = std::function<std::unique_ptr<SdrDevice>(const QString& args, QString& why)>;
std::unique_ptr<SdrDevice> OpenSoapySdrDevice(const QString& args, QString& why);

// The rate of `ranges` nearest to `wanted`.
double NearestSampleRate(const std::vector<std::pair<double, double>>& ranges, double wanted);

class SdrWaveInDriver final : public StreamWaveInDriver {
    Q_OBJECT
public:
    explicit SdrWaveInDriver(SdrSettings settings, SdrDeviceOpener opener = OpenSoapySdrDevice,
                             QObject* parent = nullptr);
    ~SdrWaveInDriver() override;

    QStringList deviceNames() const override;
    QString errorText(int code) const override;

    // Takes effect at the next open (a hot restart).
    void setSettings(const SdrSettings& settings) { settings_ = settings; }
    const SdrSettings& settings() const { return settings_; }
    // Told what the observer should know of the device (a rate replaced, a gain it cannot set).
    void onNotice(std::function<void(const QString&)> told) { notice_ = std::move(told); }

    // What the opened device is tuned to.
    double tunerCentreHz() const { return centreHz_; }
    double deviceSampleRate() const { return rate_; }
    // From antenna to audio through the receiver's filters; the device's own buffers add to it.
    double receiverDelaySeconds() const;
    // The worker found the device gone; nothing more comes until it is opened again.
    bool deviceStopped() const { return stopped_; }

protected:
    int openDevice(quint32 device, const WaveFormat& format) override;
    int startDevice() override;
    void stopDevice() override;
    void closeDevice() override;

private:
    void readLoop(quint64 run);
    void takeAudio(quint64 run);
    void tell(const QString& text);

    SdrSettings settings_;
    SdrDeviceOpener opener_;
    std::function<void(const QString&)> notice_;
    std::unique_ptr<SdrDevice> device_;
    std::unique_ptr<SdrReceiver> receiver_;
    double centreHz_ = 0, rate_ = 0;
    QString failure_;
    std::thread worker_;
    std::atomic<bool> running_{false}, stopped_{false};
    std::atomic<quint64> run_{0};
    std::mutex audioLock_;
    std::vector<float> audio_; // made by the worker, not yet written into buffers
    QString workerFailure_;    // under audioLock_
};
