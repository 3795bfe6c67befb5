#pragma once
// A wave input driver that the tests feed buffer by buffer. It records nothing by itself: a test
// hands it samples with feed(), and it can be told to refuse the next open, start, prepare or
// queue with a given error code, to see how the caller copes.

#include "platform/WaveInDriver.h"

#include <optional>

class ScriptedWaveInDriver final : public StreamWaveInDriver {
    Q_OBJECT
public:
    explicit ScriptedWaveInDriver(QStringList devices = {QStringLiteral("Scripted input")},
                                  QObject* parent = nullptr);

    QStringList deviceNames() const override { return devices_; }
    void setDeviceNames(const QStringList& names) { devices_ = names; }

    // Writes 16-bit samples (one channel; copied to every channel of the format) into the queued
    // buffers; returns how many were taken (fewer when the queue has no room for the rest).
    qsizetype feed(const std::vector<qint16>& samples);
    // One whole buffer of the opened size, every sample `value`.
    qsizetype feedConstant(qint16 value);
    // Frames that complete the buffer at the head of the queue; 0 with nothing queued.
    qsizetype roomInHeadBuffer() const { return headFramesLeft(); }

    // The next call of that kind fails with `code` (once).
    std::optional<int> failNextOpen, failNextStart, failNextPrepare, failNextAddBuffer;

    int addBuffer(quint32 handle, WaveHeader* header) override;
    int prepareHeader(quint32 handle, WaveHeader* header) override;
    int reset(quint32 handle) override;

    // What the caller has done so far.
    int opens = 0, starts = 0, resets = 0;
    quint32 lastDevice = 0;

protected:
    int openDevice(quint32 device, const WaveFormat& format) override;
    int startDevice() override;

private:
    QStringList devices_;
};
