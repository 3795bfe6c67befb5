#pragma once
// The sound card as the wave input, through Qt Multimedia. Device n is the n-th audio input
// Qt lists; the mapper is the first one. When a device will not record at the rate asked for,
// it records at one it offers and the samples are converted with libsoxr; any channel count is
// mixed to mono.
//
// When the sound server goes away, the device stops delivering, as a sound card that is
// unplugged does. A started device then waits for the server: it looks for it every second and
// records again as soon as it is back, whether it went away while recording or was already gone
// when the device was started. Only a device that fails for another reason fails to start.

#include "platform/RateConverter.h"
#include "platform/WaveInDriver.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

class QAudioSource;

class QtAudioWaveInDriver final : public StreamWaveInDriver {
    Q_OBJECT
public:
    explicit QtAudioWaveInDriver(QObject* parent = nullptr);
    ~QtAudioWaveInDriver() override;

    QStringList deviceNames() const override;
    QString errorText(int code) const override;

    // What the opened device records: its format, and whether it differs in rate from what was
    // asked for (so a converter runs).
    QAudioFormat captureFormat() const { return captureFormat_; }
    bool converting() const { return converter_ != nullptr; }
    // Started, but waiting for the sound server to come back.
    bool waitingForServer() const { return probe_.isActive(); }
    static constexpr int ServerProbeMs = 1000;

protected:
    int openDevice(quint32 device, const WaveFormat& format) override;
    int startDevice() override;
    void stopDevice() override;
    void closeDevice() override;

private:
    int startSource();
    void readAvailable();
    void releaseSource();
    void waitForServer();
    void lookForServer();

    QAudioDevice device_;
    QAudioFormat captureFormat_;
    std::unique_ptr<RateConverter> converter_;
    QAudioSource* source_ = nullptr;
    QPointer<QIODevice> io_; // the source owns it and may drop it when the server goes away
    QByteArray partial_;     // bytes of an incomplete frame kept for the next read
    std::vector<float> mono_, converted_;
    QString failure_; // what the device said at its latest failure
    bool serverGone_ = false;
    QTimer probe_; // runs while a started device waits for the server
};
