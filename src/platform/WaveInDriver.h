#pragma once
// The wave input driver: the operations a capture component needs from a source of sound
// buffers, and the notifications it gets back.
//
// The caller owns the buffers and their headers. It prepares a header, queues it, and the driver
// fills queued buffers strictly in queuing order and returns each one with a buffer-done
// notification. A reset returns every queued buffer at once (partly filled or empty) and the
// driver keeps no reference to any of them afterwards, so after reset and close the caller may
// free its memory. Notifications are never delivered from inside a driver call: they are posted
// and reach the callback object through its thread's event loop, one at a time, in the order the
// driver posted them. A notification for a callback object that has been deleted is dropped.
//
// Every operation returns 0 on success or an error code whose text errorText() gives.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

namespace WaveIn {

// Device number that selects the system's default input.
constexpr quint32 WAVE_MAPPER = 0xFFFFFFFFu;
// A device number that no driver lists: opening it fails with the driver's own text.
constexpr quint32 NoSuchDevice = WAVE_MAPPER - 1;
constexpr quint16 WAVE_FORMAT_PCM = 1;

// Header flags.
constexpr quint32 WHDR_DONE = 0x01;     // the driver has returned the buffer
constexpr quint32 WHDR_PREPARED = 0x02; // the header may be queued
constexpr quint32 WHDR_INQUEUE = 0x10;  // the buffer is with the driver

enum Error : int {
    NoError = 0,
    UnspecifiedError = 1,
    BadDeviceId = 2,
    DeviceAllocated = 4,
    InvalidHandle = 5,
    NoDriver = 6,
    NoMemory = 7,
    InvalidParameter = 11,
    BadFormat = 32,
    StillRecording = 33,
    Unprepared = 34,
    DeviceFailed = 64, // the device refused to start or stopped working
};

// Format of the samples the caller wants: PCM, 8 (unsigned) or 16 (signed, little-endian) bits.
#pragma pack(push, 1)
struct WaveFormat {
    quint16 formatTag = WAVE_FORMAT_PCM;
    quint16 channels = 1;
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint16 extraSize = 0;
};
#pragma pack(pop)

// One buffer handed to the driver. `data` and `bufferLength` are the caller's; the driver writes
// `bytesRecorded` and the done/in-queue flags.
struct WaveHeader {
    char* data = nullptr;
    quint32 bufferLength = 0;
    quint32 bytesRecorded = 0;
    quintptr user = 0;
    quint32 flags = 0;
    quint32 loops = 0;
    WaveHeader* next = nullptr;
    quintptr reserved = 0;
};

enum class Notification { Open, Data, Close };

// Receives a driver's notifications for one open device.
class Callback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // `header` is the returned buffer's header for Data, null otherwise.
    virtual void waveInNotify(Notification what, WaveHeader* header) = 0;
};

} // namespace WaveIn

class WaveInDriver : public QObject {
    Q_OBJECT
public:
    using Callback = WaveIn::Callback;
    using WaveFormat = WaveIn::WaveFormat;
    using WaveHeader = WaveIn::WaveHeader;

    ~WaveInDriver() override;

    // Names of the input devices; device n of open() is entry n.
    virtual QStringList deviceNames() const = 0;

    // Opens device `device` (or WAVE_MAPPER) for `format`; notifications go to `callback`.
    virtual int open(quint32& handle, quint32 device, const WaveFormat& format, Callback* callback) = 0;
    virtual int prepareHeader(quint32 handle, WaveHeader* header) = 0;
    virtual int unprepareHeader(quint32 handle, WaveHeader* header) = 0;
    virtual int addBuffer(quint32 handle, WaveHeader* header) = 0;
    virtual int start(quint32 handle) = 0;
    // Stops recording and returns every queued buffer.
    virtual int reset(quint32 handle) = 0;
    // Fails with StillRecording while buffers are queued.
    virtual int close(quint32 handle) = 0;
    // Sample frames recorded since the device was started.
    virtual int position(quint32 handle, quint64& samples) = 0;
    virtual QString errorText(int code) const;
};

// A source whose coming samples can be read before their buffers are delivered: a recording,
// the simulated receiver. Frames are counted as the driver's buffers deliver them.
class SamplesAhead {
public:
    virtual ~SamplesAhead() = default;
    // Frames delivered in whole buffers so far: while a buffer is being processed, the frame
    // after its last one.
    virtual quint64 framesDelivered() const = 0;
    // The 16-bit samples of frames from..from+count-1 as the coming buffers will hold them;
    // false for frames that will not come or have been delivered already.
    virtual bool samplesAhead(quint64 from, int count, qint16* out) = 0;
};

// The common body of the drivers here: handles, the queue of headers, filling buffers in order,
// posting the notifications. A driver derived from it only produces samples: it calls
// writeFrames() with mono samples in -1..1 at the opened rate whenever it has some.
class StreamWaveInDriver : public WaveInDriver {
    Q_OBJECT
public:
    explicit StreamWaveInDriver(QObject* parent = nullptr);
    ~StreamWaveInDriver() override;

    int open(quint32& handle, quint32 device, const WaveFormat& format, Callback* callback) override;
    int prepareHeader(quint32 handle, WaveHeader* header) override;
    int unprepareHeader(quint32 handle, WaveHeader* header) override;
    int addBuffer(quint32 handle, WaveHeader* header) override;
    int start(quint32 handle) override;
    int reset(quint32 handle) override;
    int close(quint32 handle) override;
    int position(quint32 handle, quint64& samples) override;

    bool isOpen() const { return open_; }
    bool isStarted() const { return started_; }
    int queuedHeaders() const { return static_cast<int>(queue_.size()); }
    const WaveFormat& openedFormat() const { return format_; }
    // Frames written into buffers since the driver was made, across every open.
    quint64 totalFramesRecorded() const { return totalFrames_; }
    // A sample in -1..1 as a 16-bit buffer holds it: rounded to the nearest integer (ties to
    // even) and held to the 16-bit range; -32768 for a value that has no nearest 64-bit integer
    // (not a number, or 2^63 and beyond), as the processor's conversion to one gives it.
    static qint16 Sample16(float x)
    {
        const float y = x * 32768.0f;
        // Without a call: in the 16-bit range, adding 1.5 * 2^23 rounds to an integer as the
        // conversion does.
        const float held = y < 0x1p63f ? std::min(std::max(y, -32768.0f), 32767.0f) : -32768.0f;
        return static_cast<qint16>(static_cast<int>((held + 12582912.0f) - 12582912.0f));
    }
    // Sample16 of `count` samples, written as 16-bit little-endian samples from `out` on (which
    // need not be aligned), several at a time where the processor has vector instructions.
    static void Samples16(const float* in, char* out, qsizetype count);

protected:
    // Hooks for the producing side. openDevice may refuse the device or the format.
    virtual int openDevice(quint32 device, const WaveFormat& format) = 0;
    virtual int startDevice() { return WaveIn::NoError; }
    virtual void stopDevice() {}
    virtual void closeDevice() {}
    // A header was queued while the device is started (a source that produces on demand).
    virtual void headerQueued() {}
    // Runs right before a buffer-done notification reaches the callback; `framesAfter` is
    // totalFramesRecorded() at the end of that buffer.
    virtual void aboutToDeliver(quint64 framesAfter) { Q_UNUSED(framesAfter); }

    // Writes mono frames into the queued buffers, in order; returns the frames taken. Frames
    // beyond the queued space are dropped, as a sound card drops what nobody has room for.
    qsizetype writeFrames(const float* mono, qsizetype frames);
    // Frames that fit into the queued buffers right now.
    qsizetype queuedSpaceFrames() const;
    // Frames that fill the head buffer exactly (what is left of it).
    qsizetype headFramesLeft() const;
    // Posts `action` behind the notifications posted so far.
    void postAfterNotifications(std::function<void()> action);

private:
    class Relay;
    void post(WaveIn::Notification what, WaveHeader* header, quint64 framesAfter);
    bool validHandle(quint32 handle) const { return open_ && handle == handle_; }

    Relay* relay_;
    bool open_ = false;
    bool started_ = false;
    quint32 handle_ = 0;
    quint32 nextHandle_ = 1;
    WaveFormat format_;
    QPointer<Callback> callback_;
    std::deque<WaveHeader*> queue_;
    quint64 positionFrames_ = 0;
    quint64 totalFrames_ = 0;
};
