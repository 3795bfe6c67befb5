/*
 * Queues the caller's buffers, fills them with converted samples and hands them back through
 * posted events. A derived source calls writeFrames, which fills the header at the head of the
 * queue, takes it off once no whole frame fits any more and posts it; the relay later runs the
 * hook and then the callback from the event loop. A successful open comes first, as it gives the
 * handle that the other operations check, and a header must be prepared before it is queued. The
 * queue and the counters have no lock, so the source and the caller must work on one thread.
 */
#include "platform/WaveInDriver.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace WaveIn;

WaveInDriver::~WaveInDriver() = default;

QString WaveInDriver::errorText(int code) const
{
    switch (code) {
    case NoError:
        return QStringLiteral("No error.");
    case BadDeviceId:
        return QStringLiteral("There is no wave input device with this number.");
    case DeviceAllocated:
        return QStringLiteral("The wave input device is already in use.");
    case InvalidHandle:
        return QStringLiteral("The wave input device is not open.");
    case NoDriver:
        return QStringLiteral("No wave input device is installed.");
    case NoMemory:
        return QStringLiteral("Not enough memory for the wave input device.");
    case InvalidParameter:
        return QStringLiteral("A wave input buffer or its header is not valid.");
    case BadFormat:
        return QStringLiteral("The wave input device cannot record in this format.");
    case StillRecording:
        return QStringLiteral("Buffers are still queued on the wave input device.");
    case Unprepared:
        return QStringLiteral("The wave input buffer header is not prepared.");
    case DeviceFailed:
        return QStringLiteral("The wave input device could not be started or stopped working.");
    default:
        return QStringLiteral("Unspecified wave input error (code %1).").arg(code);
    }
}

namespace {

// Qt hands out a number that nothing else registered, which lets the relay tell these events from
// Qt's own.
const QEvent::Type NotificationEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct NotificationEvent : QEvent {
    NotificationEvent() : QEvent(NotificationEventType) {}
    QPointer<Callback> callback;
    Notification what = Notification::Open;
    WaveHeader* header = nullptr;
    std::function<void()> before; // runs first, whether or not the callback still exists
};

} // namespace

// Posted notifications pass through the driver's own object, so that a driver can act right
// before a buffer reaches its owner, and so that a notification whose owner is gone is dropped.
class StreamWaveInDriver::Relay : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override
    {
        if (e->type() != NotificationEventType)
            return QObject::event(e);
        auto* n = static_cast<NotificationEvent*>(e);
        if (n->before)
            n->before();
        // Tested after the action has run, so a callback deleted by that action is skipped too.
        if (n->callback)
            n->callback->waveInNotify(n->what, n->header);
        return true;
    }
};

// The relay is a child of the driver and is deleted with it; Qt then discards the events still
// posted to it, so no stored action outlives the driver it points to.
StreamWaveInDriver::StreamWaveInDriver(QObject* parent) : relay_(new Relay(this))
{
    setParent(parent);
}

StreamWaveInDriver::~StreamWaveInDriver() = default;

int StreamWaveInDriver::open(quint32& handle, quint32 device, const WaveFormat& format, Callback* callback)
{
    if (open_)
        return DeviceAllocated;
    // blockAlign has to be the size of one frame, 2 * 16 / 8 = 4 for 16-bit stereo, because all
    // the buffer arithmetic divides by it.
    if (format.formatTag != WAVE_FORMAT_PCM || format.channels < 1 || format.channels > 2 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec == 0 ||
        format.blockAlign != format.channels * format.bitsPerSample / 8)
        return BadFormat;
    // format_ is set only after the device has accepted, so an openDevice must use the format it
    // is given, not openedFormat(). A refusal leaves the driver closed.
    const int rc = openDevice(device, format);
    if (rc != NoError)
        return rc;
    open_ = true;
    started_ = false;
    // Each open gets a new number, so a handle kept from an earlier open is refused. Zero is left
    // out when the counter wraps.
    handle_ = nextHandle_++;
    if (nextHandle_ == 0)
        nextHandle_ = 1;
    handle = handle_;
    format_ = format;
    callback_ = callback;
    positionFrames_ = 0;
    post(Notification::Open, nullptr, 0);
    return NoError;
}

int StreamWaveInDriver::prepareHeader(quint32 handle, WaveHeader* header)
{
    if (!validHandle(handle))
        return InvalidHandle;
    if (!header || !header->data || header->bufferLength < format_.blockAlign)
        return InvalidParameter;
    header->flags |= WHDR_PREPARED;
    return NoError;
}

int StreamWaveInDriver::unprepareHeader(quint32 handle, WaveHeader* header)
{
    if (!validHandle(handle))
        return InvalidHandle;
    if (!header)
        return InvalidParameter;
    if (header->flags & WHDR_INQUEUE)
        return StillRecording;
    header->flags &= ~WHDR_PREPARED;
    return NoError;
}

int StreamWaveInDriver::addBuffer(quint32 handle, WaveHeader* header)
{
    if (!validHandle(handle))
        return InvalidHandle;
    if (!header || !header->data || header->bufferLength < format_.blockAlign)
        return InvalidParameter;
    if (!(header->flags & WHDR_PREPARED))
        return Unprepared;
    if (header->flags & WHDR_INQUEUE)
        return StillRecording;
    // The prepared flag stays, so a returned header can be queued again without preparing it anew.
    header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->bytesRecorded = 0;
    queue_.push_back(header);
    if (started_)
        headerQueued();
    return NoError;
}

int StreamWaveInDriver::start(quint32 handle)
{
    if (!validHandle(handle))
        return InvalidHandle;
    if (started_)
        return NoError;
    // started_ is still false here, so samples written from inside startDevice are not taken.
    const int rc = startDevice();
    if (rc != NoError)
        return rc;
    started_ = true;
    // One call stands for however many headers were queued before the start, so a source must look
    // at the queue and not count the calls.
    if (!queue_.empty())
        headerQueued();
    return NoError;
}

int StreamWaveInDriver::reset(quint32 handle)
{
    if (!validHandle(handle))
        return InvalidHandle;
    // The queue is still whole and started_ still true at this point, so a source can write its
    // last samples from stopDevice.
    if (started_)
        stopDevice();
    started_ = false;
    positionFrames_ = 0;
    while (!queue_.empty()) {
        WaveHeader* h = queue_.front();
        queue_.pop_front();
        h->flags = (h->flags & ~WHDR_INQUEUE) | WHDR_DONE;
        // bytesRecorded is left as it is and tells the owner how much of the buffer was filled.
        // The count of 0 keeps aboutToDeliver from running for these buffers.
        post(Notification::Data, h, 0);
    }
    return NoError;
}

int StreamWaveInDriver::close(quint32 handle)
{
    if (!validHandle(handle))
        return InvalidHandle;
    if (!queue_.empty())
        return StillRecording;
    if (started_)
        stopDevice();
    started_ = false;
    closeDevice();
    // Posted before callback_ is cleared, because the event copies the pointer. Buffers returned
    // earlier carry their own copy and still arrive ahead of this.
    post(Notification::Close, nullptr, 0);
    open_ = false;
    callback_ = nullptr;
    return NoError;
}

int StreamWaveInDriver::position(quint32 handle, quint64& samples)
{
    if (!validHandle(handle))
        return InvalidHandle;
    samples = positionFrames_;
    return NoError;
}

qsizetype StreamWaveInDriver::headFramesLeft() const
{
    if (queue_.empty() || format_.blockAlign == 0)
        return 0;
    const WaveHeader* h = queue_.front();
    return static_cast<qsizetype>((h->bufferLength - h->bytesRecorded) / format_.blockAlign);
}

qsizetype StreamWaveInDriver::queuedSpaceFrames() const
{
    qsizetype frames = 0;
    // Divided buffer by buffer, as a frame never spans two: two buffers of 7 bytes with 4-byte
    // frames hold 2 frames, not 3.
    for (const WaveHeader* h : queue_)
        frames += static_cast<qsizetype>((h->bufferLength - h->bytesRecorded) / format_.blockAlign);
    return frames;
}

// Spreads a block over as many headers as it needs: 300 frames with room for 200 in each header
// complete the first, which is posted, and leave 100 in the second, which stays queued. The result
// is less than `frames` when the queue runs empty, and only frames taken are counted.
qsizetype StreamWaveInDriver::writeFrames(const float* mono, qsizetype frames)
{
    if (!open_ || !started_)
        return 0;
    const int bytesPerSample = format_.bitsPerSample / 8;
    const int channels = format_.channels;
    qsizetype taken = 0;
    while (taken < frames && !queue_.empty()) {
        WaveHeader* h = queue_.front();
        const qsizetype room =
            static_cast<qsizetype>((h->bufferLength - h->bytesRecorded) / format_.blockAlign);
        const qsizetype n = std::min(room, frames - taken);
        char* out = h->data + h->bytesRecorded;
        if (bytesPerSample == 2 && channels == 1) {
            Samples16(mono + taken, out, n); // the usual format
        } else {
            for (qsizetype i = 0; i < n; ++i) {
                const float x = mono[taken + i];
                if (bytesPerSample == 2) {
                    const qint16 v = Sample16(x);
                    for (int c = 0; c < channels; ++c) {
                        std::memcpy(out, &v, 2); // the samples are little-endian, as on every target
                        out += 2;
                    }
                } else {
                    // Silence is 128 in unsigned 8-bit samples: 0.5 gives 64 + 128 = 192, and 1.0
                    // gives 256, which is held to 255.
                    const auto v = static_cast<quint8>(std::clamp(std::lrint(x * 128.0f) + 128L, 0L, 255L));
                    for (int c = 0; c < channels; ++c)
                        *out++ = static_cast<char>(v);
                }
            }
        }
        h->bytesRecorded += static_cast<quint32>(n * format_.blockAlign);
        taken += n;
        positionFrames_ += static_cast<quint64>(n);
        totalFrames_ += static_cast<quint64>(n);
        // A rest smaller than a frame counts as full, so a 7-byte buffer with 4-byte frames goes
        // back after 4 bytes. Left in the queue it would have no room, and the loop would never
        // end.
        if (h->bufferLength - h->bytesRecorded < format_.blockAlign) {
            queue_.pop_front();
            h->flags = (h->flags & ~WHDR_INQUEUE) | WHDR_DONE;
            // The total is stored with the event, since more frames may have been written by the
            // time it is delivered.
            post(Notification::Data, h, totalFrames_);
        }
    }
    return taken;
}

void StreamWaveInDriver::Samples16(const float* in, char* out, qsizetype count)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight at a time. The clamps let a NaN through as -32768 (the maximum's second operand),
    // the mask gives -32768 from 2^63 on, and the conversion rounds as the scalar one does.
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f),
                 beyond = _mm_set1_ps(0x1p63f);
    const auto four = [&](const float* x) {
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(x), scale);
        const __m128 held = _mm_min_ps(_mm_max_ps(y, low), high);
        // Compares the value before the clamps, since afterwards a huge one could not be told from
        // 32767.
        const __m128 inRange = _mm_cmplt_ps(y, beyond);
        return _mm_cvtps_epi32(_mm_or_ps(_mm_and_ps(inRange, held), _mm_andnot_ps(inRange, low)));
    };
    // Of 19 samples, two rounds take 16 and the loop below does the last 3. The values are already
    // in range, so the packing only narrows them.
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_packs_epi32(four(in + i), four(in + i + 4)));
#endif
    for (; i < count; ++i) {
        const qint16 v = Sample16(in[i]);
        std::memcpy(out + 2 * i, &v, 2); // the samples are little-endian, as on every target
    }
}

void StreamWaveInDriver::post(Notification what, WaveHeader* header, quint64 framesAfter)
{
    auto* e = new NotificationEvent;
    e->callback = callback_;
    e->what = what;
    e->header = header;
    if (framesAfter > 0)
        e->before = [this, framesAfter] { aboutToDeliver(framesAfter); };
    QCoreApplication::postEvent(relay_, e);
}

void StreamWaveInDriver::postAfterNotifications(std::function<void()> action)
{
    // The callback stays null, so the relay runs the action and notifies nobody. Qt delivers
    // events of equal priority in posting order, which puts the action behind the earlier
    // notifications.
    auto* e = new NotificationEvent;
    e->before = std::move(action);
    QCoreApplication::postEvent(relay_, e);
}
