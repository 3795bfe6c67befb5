#include "platform/RecordingWaveIn.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sndfile.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// Delivered samples are dropped from the front of the converted ones at least this many at a
// time, and never fewer than are kept: the samples read ahead for the workers can run to
// megabytes, and each drop moves what is kept to the front.
constexpr quint64 ForgetInSteps = 65536;

SNDFILE* sf(void* p)
{
    return static_cast<SNDFILE*>(p);
}

const QDateTime& Origin()
{
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
    return origin;
}
} // namespace

// Why `path` cannot be a recording before it is opened, or nothing when it is a file: a named
// pipe would block the opening, and the observer should learn what the name stands for.
QString WhatIsNotARecording(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file")
                                                   : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a regular file");
#else
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    return info.isFile() ? QString() : QStringLiteral("it is not a regular file");
#endif
}

RecordingFile::~RecordingFile()
{
    if (file_)
        sf_close(sf(file_));
}

std::unique_ptr<RecordingFile> RecordingFile::open(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::unique_ptr<RecordingFile>();
    };
    const QString notAFile = WhatIsNotARecording(path);
    if (!notAFile.isEmpty())
        return fail(QStringLiteral("cannot read recording '%1': %2").arg(path, notAFile));
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return fail(QStringLiteral("cannot read recording '%1': %2")
                        .arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))));
    std::unique_ptr<RecordingFile> r(new RecordingFile);
    r->file_ = f;
    r->path_ = path;
    r->rate_ = info.samplerate;
    r->channels_ = info.channels;
    r->frames_ = info.frames;
    if (r->rate_ <= 0 || r->channels_ <= 0)
        return fail(QStringLiteral("cannot read recording '%1': no sample rate or channels").arg(path));
    if (r->frames_ <= 0 || r->frames_ == SF_COUNT_MAX)
        return fail(QStringLiteral("recording '%1' holds no audio").arg(path));
    const int major = info.format & SF_FORMAT_TYPEMASK;
    r->mono16_ = info.channels == 1 && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
                 (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
                 sf_command(f, SFC_GET_NORM_FLOAT, nullptr, 0) == SF_TRUE;
    return r;
}

qsizetype RecordingFile::read(float* out, qsizetype count)
{
    if (mono16_) {
        // The library's own scaling of 16-bit samples: times 1 / 32768, which is exact.
        raw_.resize(static_cast<size_t>(std::max<qsizetype>(count, 0)));
        const sf_count_t got = sf_readf_short(sf(file_), raw_.data(), count);
        constexpr float Scale = 1.0f / 32768.0f;
        for (sf_count_t i = 0; i < got; ++i)
            out[i] = static_cast<float>(raw_[static_cast<size_t>(i)]) * Scale;
        return static_cast<qsizetype>(got);
    }
    if (channels_ == 1) {
        const sf_count_t got = sf_readf_float(sf(file_), out, count);
        // As the mean below gives it: a sum from +0, so -0 becomes +0.
        for (sf_count_t i = 0; i < got; ++i)
            out[i] += 0.0f;
        return static_cast<qsizetype>(got);
    }
    interleaved_.resize(static_cast<size_t>(count) * static_cast<size_t>(channels_));
    const sf_count_t got = sf_readf_float(sf(file_), interleaved_.data(), count);
    for (sf_count_t i = 0; i < got; ++i) {
        // Channels are mixed by their mean, so a mono recording passes unchanged.
        float sum = 0;
        for (int c = 0; c < channels_; ++c)
            sum += interleaved_[static_cast<size_t>(i * channels_ + c)];
        out[i] = sum / static_cast<float>(channels_);
    }
    return static_cast<qsizetype>(got);
}

RecordingWaveInDriver::RecordingWaveInDriver(std::unique_ptr<RecordingSource> file, double speed,
                                             QObject* parent)
    : StreamWaveInDriver(parent), file_(std::move(file)), speed_(speed)
{
    pace_.setTimerType(Qt::PreciseTimer);
    connect(&pace_, &QTimer::timeout, this, &RecordingWaveInDriver::paceTick);
}

RecordingWaveInDriver::~RecordingWaveInDriver() = default;

QStringList RecordingWaveInDriver::deviceNames() const
{
    return {QStringLiteral("Recording %1").arg(QFileInfo(file_->path()).fileName())};
}

int RecordingWaveInDriver::openDevice(quint32, const WaveFormat& format)
{
    // The recording is the input whatever device is chosen. Its rate is fixed by the first
    // open; a later open at another rate would make the clock and the audio disagree.
    if (outRate_ == 0) {
        outRate_ = format.samplesPerSec;
        if (file_->sampleRate() != static_cast<int>(format.samplesPerSec))
            converter_ = std::make_unique<RateConverter>(file_->sampleRate(), format.samplesPerSec);
    } else if (outRate_ != format.samplesPerSec) {
        return WaveIn::BadFormat;
    }
    return WaveIn::NoError;
}

int RecordingWaveInDriver::startDevice()
{
    if (speed_ > 0) {
        paceClock_.start();
        nextDueMs_ = 0;
        // Looked at about eight times a buffer period (of the usual 1.024 s).
        pace_.start(std::clamp(static_cast<int>(1024.0 / speed_ / 8.0), 1, 100));
    }
    return WaveIn::NoError;
}

void RecordingWaveInDriver::stopDevice()
{
    pace_.stop();
}

void RecordingWaveInDriver::headerQueued()
{
    if (speed_ > 0 || fillPosted_ || finished_)
        return;
    // Filled behind the notifications already posted, never inside the caller's addBuffer, so
    // a fast replay runs through the event loop like a live capture.
    fillPosted_ = true;
    postAfterNotifications([this] {
        fillPosted_ = false;
        while (isStarted() && queuedHeaders() > 0 && fillHeadBuffer()) {
        }
    });
}

void RecordingWaveInDriver::paceTick()
{
    if (!isStarted() || finished_)
        return;
    const double bufferMs =
        1000.0 * static_cast<double>(headFramesLeft() > 0 ? headFramesLeft() : 0) / outRate_;
    if (bufferMs <= 0)
        return; // no buffer queued: the recording waits, nothing is lost
    if (nextDueMs_ == 0)
        nextDueMs_ = bufferMs / speed_;
    const double now = static_cast<double>(paceClock_.nsecsElapsed()) / 1e6;
    if (now < nextDueMs_)
        return;
    if (fillHeadBuffer())
        nextDueMs_ += bufferMs / speed_;
    if (now > nextDueMs_ + 1000.0)
        nextDueMs_ = now; // after a stall of the program, go on at the pace without a burst
}

bool RecordingWaveInDriver::readUntil(quint64 end)
{
    constexpr qsizetype Piece = 8192;
    while (pendingStart_ + pending_.size() < end && !fileEnded_) {
        qsizetype got = 0;
        if (converter_) {
            piece_.resize(Piece);
            got = file_->read(piece_.data(), Piece);
            converter_->process(piece_.data(), static_cast<size_t>(got), pending_);
            if (got < Piece)
                converter_->flush(pending_);
        } else {
            // At the file's own rate the samples are read straight into place.
            const size_t at = pending_.size();
            pending_.resize(at + Piece);
            got = file_->read(pending_.data() + at, Piece);
            pending_.resize(at + static_cast<size_t>(got));
        }
        if (got < Piece)
            fileEnded_ = true;
    }
    return pendingStart_ + pending_.size() >= end;
}

bool RecordingWaveInDriver::fillHeadBuffer()
{
    const qsizetype need = headFramesLeft();
    if (finished_ || need <= 0)
        return false;
    const quint64 written = totalFramesRecorded();
    if (!readUntil(written + static_cast<quint64>(need))) {
        finish();
        return false;
    }
    const qsizetype taken = writeFrames(pending_.data() + (written - pendingStart_), need);
    return taken == need;
}

bool RecordingWaveInDriver::samplesAhead(quint64 from, int count, qint16* out)
{
    if (finished_ || from < delivered_ || from < pendingStart_ || count < 0 ||
        !readUntil(from + static_cast<quint64>(count)))
        return false;
    Samples16(pending_.data() + (from - pendingStart_), reinterpret_cast<char*>(out), count);
    return true;
}

void RecordingWaveInDriver::aboutToDeliver(quint64 framesAfter)
{
    delivered_ = framesAfter;
    if (audioTime_)
        audioTime_(std::llround(1000.0 * static_cast<double>(framesAfter) / outRate_));
    // Samples up to the delivered ones are asked for no more; let them go a few buffers at a time,
    // and only once they are at least as many as the samples kept, so that each sample is moved
    // at most once however far ahead the reading runs.
    const quint64 keepFrom = std::min(framesAfter, totalFramesRecorded());
    const quint64 done =
        std::min<quint64>(keepFrom > pendingStart_ ? keepFrom - pendingStart_ : 0, pending_.size());
    if (done > ForgetInSteps && done >= pending_.size() - done) {
        const auto drop = static_cast<std::ptrdiff_t>(done);
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingStart_ += static_cast<quint64>(drop);
    }
}

void RecordingWaveInDriver::finish()
{
    if (finished_)
        return;
    finished_ = true;
    pace_.stop();
    pending_.clear();
    postAfterNotifications([this] { Q_EMIT recordingFinished(); });
}

qint64 RecordingStartFromFileTime(const QString& path, double seconds)
{
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    return Origin().msecsTo(modified) - std::llround(seconds * 1000.0);
}

std::optional<qint64> ParseUtcStart(const QString& text)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    return Origin().msecsTo(t);
}
