#pragma once
// The capture component: records from one wave input device into a small ring of buffers and
// hands every filled buffer to its owner, on the owner's thread.
//
// TAudioIO holds the format, the buffer and header memory, the counters and the two stops;
// TAudioIn opens the device, queues the buffers and delivers them. The rule its owner relies on:
// buffers reach OnBufferFilled one at a time, in capture order, and only those of the current
// run. A notification that arrives while the handler is still running waits until it returns;
// a notification left over from a run that has been stopped and started again is dropped; a
// buffer whose handler stopped its run is not queued into the next one.

#include "platform/WaveInDriver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>

// The buffer event: the buffer's first byte and its byte count; True puts the buffer back into
// the ring.
using TBufferEvent = std::function<bool(char* Buffer, qint32& Size)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

class TAudioIO : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBuffers = 4;

    explicit TAudioIO(WaveInDriver& driver, QObject* owner = nullptr);
    ~TAudioIO() override;

    // Bytes per buffer: the size asked for (at least 512) less any part of a sample frame.
    qint32 BufferSize() const { return FBufferSize; }
    void setBufferSize(qint32 value);
    qint32 NumBuffers() const { return FNumBuffers; }
    void setNumBuffers(qint32 value);
    qint32 FrameRate() const { return static_cast<qint32>(FWaveFmtEx.samplesPerSec); }
    // A negative rate is a range error (std::out_of_range).
    void setFrameRate(qint32 value);
    bool Stereo() const { return FWaveFmtEx.channels == 2; }
    void setStereo(bool value);
    quint16 Quantization() const { return FWaveFmtEx.bitsPerSample; }
    void setQuantization(quint16 value);
    quint32 WaveDevice() const { return FWaveDevice; }
    void setWaveDevice(quint32 value) { FWaveDevice = value; }
    TNotifyEvent OnStart; // the driver reports the device open
    TNotifyEvent OnStop;  // the driver reports the device closed

    virtual void StopAtOnce();
    virtual void StopGracefully();

    const WaveIn::WaveFormat& Format() const { return FWaveFmtEx; }
    qint32 BufferIndex() const { return BufIndex; }
    bool Continuing() const { return ContinueProcessing; }

    QString ErrorMessage;        // text of the latest failure
    bool Active = false;         // recording, with buffers out
    qint32 FilledBuffers = 0;    // buffers the handler accepted since the latest open
    qint32 QueuedBuffers = 0;    // buffers with the driver now
    qint32 ProcessedBuffers = 0; // buffer-done notifications since the latest open

protected:
    void RecalcFormat();
    bool AllocateHeaders();
    bool AllocateBuffers();
    bool ReleaseBuffers();
    bool ReleaseHeaders();

    WaveInDriver& Driver;
    qint32 FBufferSize = 0;
    qint32 FRequestedBufferSize = 8192;
    qint32 FNumBuffers = MaxBuffers;
    WaveIn::WaveFormat FWaveFmtEx;
    quint32 FWaveDevice = WaveIn::WAVE_MAPPER;
    std::array<std::unique_ptr<WaveIn::WaveHeader>, MaxBuffers> WaveHdr;
    std::array<std::unique_ptr<char[]>, MaxBuffers> WaveBuffer;
    qint32 BufIndex = 0;
    bool ContinueProcessing = false;
};

class TAudioIn;

// The object that receives the driver's notifications for one open of the device and passes
// them on to its component, tagged with that open, so a late one of an earlier run is known.
class TCallBackWinIn final : public WaveIn::Callback {
    Q_OBJECT
public:
    TCallBackWinIn(TAudioIn* component, quint64 run);
    void waveInNotify(WaveIn::Notification what, WaveIn::WaveHeader* header) override;
    TAudioIn* const AudioComponent;
    const quint64 Run;
};

class TAudioIn final : public TAudioIO {
    Q_OBJECT
public:
    explicit TAudioIn(WaveInDriver& driver, QObject* owner = nullptr);
    // Stops the driver before the buffers are released.
    ~TAudioIn() override;

    // Opens the device and starts recording; False with ErrorMessage set when a step fails.
    bool Start();
    void StopAtOnce() override;
    void StopGracefully() override;
    // Seconds recorded since the start, while Active; 0 otherwise or when the driver cannot say.
    double ElapsedTime();

    TBufferEvent OnBufferFilled;
    quint32 WaveHandle = 0;
    bool DeviceOpen() const { return WaveDeviceOpen; }
    // The receiver of the latest open.
    TCallBackWinIn* CallBackWin() const { return CallBackWin_; }

private:
    friend class TCallBackWinIn;
    bool OpenInputDevice();
    bool StartRecording();
    void ResetHeaders();
    bool QueueBuffer(qint32 index);
    void CloseInputDevice();
    bool DeliverBuffer(char* buffer, qint32 size);
    void Notified(TCallBackWinIn* from, WaveIn::Notification what, WaveIn::WaveHeader* header);
    void WimData(WaveIn::WaveHeader* header);
    qint32 HeaderIndex(const WaveIn::WaveHeader* header) const;

    bool WaveDeviceOpen = false;
    QPointer<TCallBackWinIn> CallBackWin_;
    quint64 Run = 0; // counts the opens; the run of CallBackWin_
    bool Delivering = false;
    struct PendingNotification {
        QPointer<TCallBackWinIn> from;
        quint64 run;
        WaveIn::Notification what;
        WaveIn::WaveHeader* header;
    };
    std::deque<PendingNotification> Waiting;
};
