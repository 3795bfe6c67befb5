#include "platform/QtAudioWaveIn.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace WaveIn;

namespace {
QString QtAudioErrorText(QAudio::Error e)
{
    switch (e) {
    case QAudio::NoError:
        return QStringLiteral("no error");
    case QAudio::OpenError:
        return QStringLiteral("the device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("reading from the device failed");
    case QAudio::UnderrunError:
        return QStringLiteral("the device ran out of data");
    case QAudio::FatalError:
        return QStringLiteral("the device or its sound server stopped working");
    }
    return QStringLiteral("unknown failure");
}

// The sample in -1..1 at `p` in format `f`.
float SampleAt(const char* p, QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8:
        return (static_cast<float>(static_cast<quint8>(*p)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
        qint16 v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0.0f;
    }
}
// Qt 6.4's PulseAudio backend reconnects to a sound server that went away only if the server is
// back within three seconds; after that it never tries again, and every device fails to start
// for the rest of the program's life. Its engine objects are private, but each one receives a
// queued call when its connection fails, and every object of the thread passes its events past
// an application filter. So the engines are recognised there by their class name; from then on
// their "connection failed" signal tells when one has let its connection go and will try once
// more three seconds later. Once that try is over, an engine whose devices still fail for want of
// a server is asked to connect at once, by the slot its own retry calls; never earlier, since
// two connections made by one engine would leave one of them behind.
class SoundServerReconnect : public QObject {
    Q_OBJECT
public:
    static SoundServerReconnect& instance()
    {
        static SoundServerReconnect* watch = [] {
            auto* w = new SoundServerReconnect(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    // A device failed to start for want of a server: every engine that has let its connection
    // go and has no retry of its own due connects again now. True when one was asked to. An
    // engine that cannot reach the server stays as it was, without a retry of its own, and is
    // asked again at the next failure.
    bool reconnect()
    {
        bool asked = false;
        for (Engine& e : engines_)
            if (e.object && e.released && e.quiet.hasExpired()) {
                QMetaObject::invokeMethod(e.object, "prepare", Qt::DirectConnection);
                asked = true;
            }
        return asked;
    }

    // A device started: the engines are connected, and are asked to connect again only after
    // they have said once more that their connection failed.
    void connected()
    {
        for (Engine& e : engines_)
            e.released = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall &&
            std::strcmp(watched->metaObject()->className(), "QPulseAudioEngine") == 0) {
            auto known = std::find_if(engines_.begin(), engines_.end(),
                                      [&](const Engine& e) { return e.object == watched; });
            if (known == engines_.end()) {
                // The first sign of an engine is the queued call that tells it its connection
                // failed; every later failure it announces itself.
                engines_.push_back(Engine{watched, {}, false});
                connect(watched, SIGNAL(contextFailed()), this, SLOT(engineFailed()));
                noteFailure(engines_.back());
            }
        }
        return false;
    }

private Q_SLOTS:
    void engineFailed()
    {
        for (Engine& e : engines_)
            if (e.object == sender())
                noteFailure(e);
    }

private:
    using QObject::QObject;
    static constexpr int RetryDelayMs = 3500; // the backend retries once, after 3 s
    struct Engine {
        QPointer<QObject> object;
        QDeadlineTimer quiet; // until its own retry is over
        bool released;        // it let its connection go and has not been asked to connect since
    };
    static void noteFailure(Engine& e)
    {
        e.released = true;
        e.quiet.setRemainingTime(RetryDelayMs);
    }
    std::vector<Engine> engines_;
};

} // namespace

QtAudioWaveInDriver::QtAudioWaveInDriver(QObject* parent) : StreamWaveInDriver(parent)
{
    if (QCoreApplication::instance())
        SoundServerReconnect::instance();
    probe_.setInterval(ServerProbeMs);
    connect(&probe_, &QTimer::timeout, this, &QtAudioWaveInDriver::lookForServer);
}

QtAudioWaveInDriver::~QtAudioWaveInDriver()
{
    releaseSource();
}

QStringList QtAudioWaveInDriver::deviceNames() const
{
    QStringList names;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        names << d.description();
    return names;
}

QString QtAudioWaveInDriver::errorText(int code) const
{
    QString text = StreamWaveInDriver::errorText(code);
    if (code == DeviceFailed && !failure_.isEmpty())
        text += QStringLiteral(" (%1)").arg(failure_);
    return text;
}

int QtAudioWaveInDriver::openDevice(quint32 device, const WaveFormat& format)
{
    // The list is taken afresh at every open: devices come and go, and so does the server.
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        return NoDriver;
    if (device == WAVE_MAPPER)
        device = 0; // Qt marks no input as the default one, so the first listed stands for it
    if (device >= static_cast<quint32>(inputs.size()))
        return BadDeviceId;
    device_ = inputs[static_cast<qsizetype>(device)];

    QAudioFormat wanted;
    wanted.setSampleRate(static_cast<int>(format.samplesPerSec));
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    converter_.reset();
    if (device_.isFormatSupported(wanted)) {
        captureFormat_ = wanted;
    } else {
        captureFormat_ = device_.preferredFormat();
        if (!captureFormat_.isValid())
            return BadFormat;
        QAudioFormat mono = captureFormat_;
        mono.setChannelCount(1);
        if (device_.isFormatSupported(mono))
            captureFormat_ = mono;
        if (captureFormat_.sampleRate() != wanted.sampleRate())
            converter_ = std::make_unique<RateConverter>(captureFormat_.sampleRate(), wanted.sampleRate());
    }
    failure_.clear();
    return NoError;
}

int QtAudioWaveInDriver::startDevice()
{
    int rc = startSource();
    if (rc == DeviceFailed && serverGone_ && SoundServerReconnect::instance().reconnect())
        rc = startSource();
    if (rc == DeviceFailed && serverGone_) {
        waitForServer();
        return NoError;
    }
    if (rc == NoError)
        SoundServerReconnect::instance().connected();
    return rc;
}

void QtAudioWaveInDriver::waitForServer()
{
    releaseSource();
    probe_.start();
}

void QtAudioWaveInDriver::lookForServer()
{

    if (startSource() == DeviceFailed && serverGone_ && SoundServerReconnect::instance().reconnect())
        startSource();
    if (source_) {
        probe_.stop();
        SoundServerReconnect::instance().connected();
    }
}

int QtAudioWaveInDriver::startSource()
{
    releaseSource();
    partial_.clear();
    serverGone_ = false;
    source_ = new QAudioSource(device_, captureFormat_, this);
    // About a quarter of a second per piece of data.
    source_->setBufferSize(captureFormat_.bytesForDuration(250000));
    connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State s) {
        if (!source_ || s != QAudio::StoppedState || source_->error() == QAudio::NoError)
            return;
        failure_ = QtAudioErrorText(source_->error());
        // The server went away while recording: wait for it, once the source has finished
        // telling its watchers (it is not deleted from inside its own signal).
        if (source_->error() == QAudio::FatalError && isStarted())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isStarted() && source_ && source_->error() == QAudio::FatalError)
                        waitForServer();
                },
                Qt::QueuedConnection);
    });
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
        failure_ = QtAudioErrorText(source_->error());
        serverGone_ = source_->error() == QAudio::FatalError;
        releaseSource();
        return DeviceFailed;
    }
    connect(io_, &QIODevice::readyRead, this, &QtAudioWaveInDriver::readAvailable);
    return NoError;
}

void QtAudioWaveInDriver::stopDevice()
{
    probe_.stop();
    releaseSource();
}

void QtAudioWaveInDriver::closeDevice()
{
    probe_.stop();
    releaseSource();
    converter_.reset();
}

void QtAudioWaveInDriver::releaseSource()
{
    if (!source_)
        return;
    if (io_)
        disconnect(io_, nullptr, this, nullptr);
    disconnect(source_, nullptr, this, nullptr);
    source_->stop();
    delete source_;
    source_ = nullptr;
    io_ = nullptr;
}

void QtAudioWaveInDriver::readAvailable()
{
    if (!io_)
        return;
    QByteArray bytes = partial_ + io_->readAll();
    const int frameBytes = captureFormat_.bytesPerFrame();
    const int sampleBytes = captureFormat_.bytesPerSample();
    const int channels = captureFormat_.channelCount();
    if (frameBytes <= 0)
        return;
    const qsizetype frames = bytes.size() / frameBytes;
    partial_ = bytes.mid(frames * frameBytes);
    mono_.resize(static_cast<size_t>(frames));
    const char* p = bytes.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += SampleAt(p + i * frameBytes + c * sampleBytes, captureFormat_.sampleFormat());
        mono_[static_cast<size_t>(i)] = sum / static_cast<float>(channels);
    }
    if (converter_) {
        converted_.clear();
        converter_->process(mono_.data(), mono_.size(), converted_);
        writeFrames(converted_.data(), static_cast<qsizetype>(converted_.size()));
    } else {
        writeFrames(mono_.data(), frames);
    }
}

#include "QtAudioWaveIn.moc"
