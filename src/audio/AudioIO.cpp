#include "audio/AudioIO.h"

#include <algorithm>
#include <new>
#include <stdexcept>

using namespace WaveIn;

TAudioIO::TAudioIO(WaveInDriver& driver, QObject* owner) : QObject(owner), Driver(driver)
{
    FWaveFmtEx.formatTag = WAVE_FORMAT_PCM;
    FWaveFmtEx.channels = 1;
    FWaveFmtEx.samplesPerSec = 22050;
    FWaveFmtEx.bitsPerSample = 16;
    FWaveFmtEx.extraSize = 0;
    RecalcFormat();
    if (AllocateHeaders())
        AllocateBuffers();
}

TAudioIO::~TAudioIO()
{
    ReleaseBuffers();
    ReleaseHeaders();
}

void TAudioIO::RecalcFormat()
{
    FWaveFmtEx.blockAlign = static_cast<quint16>((FWaveFmtEx.bitsPerSample / 8) * FWaveFmtEx.channels);
    FWaveFmtEx.avgBytesPerSec = FWaveFmtEx.samplesPerSec * FWaveFmtEx.blockAlign;
    FBufferSize = FRequestedBufferSize - FRequestedBufferSize % std::max<qint32>(1, FWaveFmtEx.blockAlign);
}

void TAudioIO::setBufferSize(qint32 value)
{
    FRequestedBufferSize = std::max<qint32>(value, 512);
    RecalcFormat();
    ReleaseBuffers();
    AllocateBuffers();
}

void TAudioIO::setNumBuffers(qint32 value)
{
    FNumBuffers = std::clamp<qint32>(value, 2, MaxBuffers);
}

void TAudioIO::setFrameRate(qint32 value)
{
    if (value < 0)
        throw std::out_of_range("Range check error: negative frame rate");
    FWaveFmtEx.samplesPerSec = static_cast<quint32>(value);
    RecalcFormat();
}

void TAudioIO::setStereo(bool value)
{
    FWaveFmtEx.channels = value ? 2 : 1;
    RecalcFormat();
}

void TAudioIO::setQuantization(quint16 value)
{
    FWaveFmtEx.bitsPerSample = value <= 8 ? 8 : 16;
    RecalcFormat();
}

bool TAudioIO::AllocateHeaders()
{
    try {
        for (auto& h : WaveHdr)
            h = std::make_unique<WaveHeader>();
    } catch (const std::bad_alloc&) {
        ErrorMessage = QStringLiteral("Error allocating wave header memory");
        ReleaseHeaders();
        return false;
    }
    return true;
}

bool TAudioIO::AllocateBuffers()
{
    try {
        for (qint32 i = 0; i < FNumBuffers; ++i) {
            WaveBuffer[i].reset(new char[static_cast<size_t>(FBufferSize)]());
            // A header that could not be allocated gets no address.
            if (WaveHdr[i])
                WaveHdr[i]->data = WaveBuffer[i].get();
        }
    } catch (const std::bad_alloc&) {
        ErrorMessage = QStringLiteral("Error allocating wave buffer memory");
        ReleaseBuffers();
        return false;
    }
    return true;
}

bool TAudioIO::ReleaseBuffers()
{
    bool freed = false;
    for (size_t i = 0; i < WaveBuffer.size(); ++i) {
        if (WaveBuffer[i]) {
            WaveBuffer[i].reset();
            freed = true;
        }
        if (WaveHdr[i])
            WaveHdr[i]->data = nullptr;
    }
    return freed;
}

bool TAudioIO::ReleaseHeaders()
{
    bool freed = false;
    for (auto& h : WaveHdr) {
        freed = freed || h != nullptr;
        h.reset();
    }
    return freed;
}

void TAudioIO::StopAtOnce()
{
    Active = false;
    ContinueProcessing = false;
}

void TAudioIO::StopGracefully()
{
    ContinueProcessing = false;
}

TCallBackWinIn::TCallBackWinIn(TAudioIn* component, quint64 run)
    : WaveIn::Callback(component), AudioComponent(component), Run(run)
{
}

void TCallBackWinIn::waveInNotify(Notification what, WaveHeader* header)
{
    AudioComponent->Notified(this, what, header);
}

TAudioIn::TAudioIn(WaveInDriver& driver, QObject* owner) : TAudioIO(driver, owner) {}

TAudioIn::~TAudioIn()
{
    // The driver must let go of the buffers before they are released.
    if (WaveDeviceOpen)
        TAudioIn::StopAtOnce();
}

bool TAudioIn::Start()
{
    if (!OpenInputDevice())
        return false;
    return StartRecording();
}

bool TAudioIn::OpenInputDevice()
{
    if (WaveDeviceOpen) {
        ErrorMessage = QStringLiteral("Wave Input device is already open");
        return false;
    }
    for (qint32 i = 0; i < FNumBuffers; ++i)
        if (!WaveHdr[i]) {
            ErrorMessage = QStringLiteral("Error allocating wave header memory");
            return false;
        }
    BufIndex = 0;
    // A new receiver for every open: whatever the driver still posts to the previous one
    // belongs to a run that is over.
    if (CallBackWin_)
        CallBackWin_->deleteLater();
    CallBackWin_ = new TCallBackWinIn(this, ++Run);
    const int rc = Driver.open(WaveHandle, FWaveDevice, FWaveFmtEx, CallBackWin_);
    if (rc != NoError) {
        ErrorMessage = Driver.errorText(rc);
        return false;
    }
    WaveDeviceOpen = true;
    ResetHeaders();
    for (qint32 i = 0; i < FNumBuffers; ++i) {
        const int prc = Driver.prepareHeader(WaveHandle, WaveHdr[i].get());
        if (prc != NoError) {
            ErrorMessage = Driver.errorText(prc);
            CloseInputDevice();
            return false;
        }
    }
    QueuedBuffers = 0;
    ProcessedBuffers = 0;
    FilledBuffers = 0;
    ContinueProcessing = true;
    Active = true;
    return true;
}

void TAudioIn::ResetHeaders()
{
    RecalcFormat();
    for (qint32 i = 0; i < FNumBuffers; ++i) {
        WaveHeader& h = *WaveHdr[i];
        h.data = WaveBuffer[i].get();
        h.bufferLength = static_cast<quint32>(FBufferSize);
        h.bytesRecorded = 0;
        h.user = 0;
        h.flags = 0;
        h.loops = 0;
        h.next = nullptr;
        h.reserved = 0;
    }
}

bool TAudioIn::StartRecording()
{
    const int rc = Driver.start(WaveHandle);
    if (rc != NoError) {
        CloseInputDevice();
        ErrorMessage = QStringLiteral("Error starting wave record: ") + Driver.errorText(rc);
        return false;
    }
    Active = true;
    for (qint32 i = 0; i < FNumBuffers; ++i)
        if (!QueueBuffer(BufIndex)) {
            CloseInputDevice();
            return false;
        }
    return true;
}

bool TAudioIn::QueueBuffer(qint32 index)
{
    WaveHeader* h = WaveHdr[index].get();
    h->flags = WHDR_PREPARED;
    const int rc = Driver.addBuffer(WaveHandle, h);
    if (rc != NoError) {
        ErrorMessage = Driver.errorText(rc);
        StopGracefully();
        return false;
    }
    BufIndex = (index + 1) % FNumBuffers;
    QueuedBuffers += 1;
    return true;
}

void TAudioIn::CloseInputDevice()
{
    Active = false;
    for (qint32 i = 0; i < FNumBuffers; ++i)
        Driver.unprepareHeader(WaveHandle, WaveHdr[i].get());
    Driver.reset(WaveHandle);
    Driver.close(WaveHandle);
    WaveDeviceOpen = false;
}

void TAudioIn::StopAtOnce()
{
    if (!WaveDeviceOpen)
        return;
    Active = false;
    ContinueProcessing = false;
    Driver.reset(WaveHandle);
    CloseInputDevice();
}

void TAudioIn::StopGracefully()
{
    if (!WaveDeviceOpen)
        return;
    ContinueProcessing = false;
}

double TAudioIn::ElapsedTime()
{
    if (!Active || FrameRate() <= 0)
        return 0;
    quint64 samples = 0;
    if (Driver.position(WaveHandle, samples) != NoError)
        return 0;
    return static_cast<double>(samples) / FrameRate();
}

bool TAudioIn::DeliverBuffer(char* buffer, qint32 size)
{
    if (!ContinueProcessing)
        return false;
    // The handler gets a count of its own; what it writes there is not used.
    qint32 count = size;
    const bool result = OnBufferFilled ? OnBufferFilled(buffer, count) : true;
    if (result)
        FilledBuffers += 1;
    return result;
}

qint32 TAudioIn::HeaderIndex(const WaveHeader* header) const
{
    for (qint32 i = 0; i < MaxBuffers; ++i)
        if (WaveHdr[i].get() == header)
            return i;
    return -1;
}

void TAudioIn::Notified(TCallBackWinIn* from, Notification what, WaveHeader* header)
{
    if (from->Run != Run)
        return; // left over from a run that has been stopped and started again
    Waiting.push_back({from, from->Run, what, header});
    if (Delivering)
        return; // the handler is still reading a buffer: this one waits its turn
    Delivering = true;
    while (!Waiting.empty()) {
        const PendingNotification n = Waiting.front();
        Waiting.pop_front();
        // A handler may have stopped the run and started the next while this one waited.
        if (n.run != Run)
            continue;
        switch (n.what) {
        case Notification::Open:
            if (OnStart)
                OnStart(n.from.data());
            break;
        case Notification::Close:
            if (OnStop)
                OnStop(n.from.data());
            break;
        case Notification::Data:
            WimData(n.header);
            break;
        }
    }
    Delivering = false;
}

void TAudioIn::WimData(WaveHeader* header)
{
    ProcessedBuffers += 1;
    QueuedBuffers -= 1;
    Active = QueuedBuffers > 0;
    const bool stillActive = Active;
    const quint64 run = Run;
    // The buffer is the one the driver returned; in-order drivers make that the one at BufIndex.
    qint32 index = HeaderIndex(header);
    if (index < 0 || index >= FNumBuffers)
        index = BufIndex;
    const bool requeue = DeliverBuffer(WaveBuffer[index].get(), FBufferSize);
    // A handler that stopped this run (and perhaps started the next) keeps its buffer out: in a
    // new run every buffer is with the driver already.
    if (run != Run)
        return;
    if (requeue && WaveDeviceOpen && ContinueProcessing)
        QueueBuffer(index);
    if (!stillActive) {
        ContinueProcessing = false;
        CloseInputDevice();
    }
}
