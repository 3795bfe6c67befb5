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
// an application filter. So the engines are recognised there by their class name, and when a
// start fails for want of a server, each one is told again that its connection failed: it then
// drops what is left of it and connects afresh three seconds later, in time for the next try.
class SoundServerReconnect : public QObject {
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

    void reconnect()
    {
        for (Engine& e : engines_)
            if (e.object && e.quiet.hasExpired()) {
                // Never while the backend's own retry may still be due: two would overlap.
                e.quiet.setRemainingTime(RetryDelayMs);
                QMetaObject::invokeMethod(e.object, "onContextFailed", Qt::DirectConnection);
            }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall &&
            std::strcmp(watched->metaObject()->className(), "QPulseAudioEngine") == 0) {
            auto known = std::find_if(engines_.begin(), engines_.end(),
                                      [&](const Engine& e) { return e.object == watched; });
            if (known == engines_.end())
                known = engines_.insert(engines_.end(), Engine{watched, {}});
            known->quiet.setRemainingTime(RetryDelayMs);
        }
        return false;
    }

private:
    using QObject::QObject;
    static constexpr int RetryDelayMs = 3500; // the backend retries after 3 s
    struct Engine {
        QPointer<QObject> object;
        QDeadlineTimer quiet;
    };
    std::vector<Engine> engines_;
};

} // namespace

QtAudioWaveInDriver::QtAudioWaveInDriver(QObject* parent) : StreamWaveInDriver(parent)
{
    if (QCoreApplication::instance())
        SoundServerReconnect::instance();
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
    const int rc = startSource();
    if (rc == DeviceFailed && serverGone_)
        SoundServerReconnect::instance().reconnect();
    return rc;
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
        if (source_ && s == QAudio::StoppedState && source_->error() != QAudio::NoError)
            failure_ = QtAudioErrorText(source_->error());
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
    releaseSource();
}

void QtAudioWaveInDriver::closeDevice()
{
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
