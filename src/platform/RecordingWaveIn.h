#pragma once
// A recording as the wave input: any file libsndfile reads (WAV, FLAC, AIFF, ... in any PCM or
// float sample format), mixed to mono and converted to the rate the capture asks for. Like a
// sound card it hands over whole buffers only, so a last part shorter than a buffer is dropped.
//
// Pacing: in real time, at a multiple of it, or (speed 0) as fast as the buffers come back.
// The recording goes on across stops and starts; nothing is skipped while the capture is
// stopped. Before each buffer is delivered it tells the milliseconds of audio delivered with it,
// so the program's clock can follow the recording.

#include "platform/RateConverter.h"
#include "platform/WaveInDriver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a replay reads: mono float samples at the source's own rate, from a sound file or from
// an I/Q recording through the receiver in software.
class RecordingSource {
public:
    virtual ~RecordingSource() = default;
    virtual const QString& path() const = 0;
    virtual int sampleRate() const = 0;
    // The samples the source holds, as far as it can tell before reading them.
    virtual qint64 frames() const = 0;
    double seconds() const { return static_cast<double>(frames()) / sampleRate(); }
    // Up to `count` mono samples; fewer only at the end of the source or when it cannot be read on.
    virtual qsizetype read(float* out, qsizetype count) = 0;
};

// Reads a sound file as mono float samples at its own rate.
class RecordingFile final : public RecordingSource {
public:
    ~RecordingFile() override;
    // Null and a one-line reason when the file cannot be read.
    static std::unique_ptr<RecordingFile> open(const QString& path, QString* error);

    const QString& path() const override { return path_; }
    int sampleRate() const override { return rate_; }
    int channels() const { return channels_; }
    qint64 frames() const override { return frames_; }
    qsizetype read(float* out, qsizetype count) override;

private:
    RecordingFile() = default;
    void* file_ = nullptr;
    QString path_;
    int rate_ = 0, channels_ = 0;
    qint64 frames_ = 0;
    std::vector<float> interleaved_;
    // Mono 16-bit WAV, the usual recording: read as the integers it holds and scaled here, to the
    // same floats the library gives, several times faster.
    bool mono16_ = false;
    std::vector<short> raw_;
};

class RecordingWaveInDriver final : public StreamWaveInDriver, public SamplesAhead {
    Q_OBJECT
public:
    // speed: a multiple of real time; 0 means as fast as the capture takes the buffers.
    RecordingWaveInDriver(std::unique_ptr<RecordingSource> file, double speed, QObject* parent = nullptr);
    ~RecordingWaveInDriver() override;

    QStringList deviceNames() const override;
    // Called before each buffer is delivered with the milliseconds of audio delivered so far,
    // that buffer included.
    void onAudioTime(std::function<void(qint64 audioMs)> told) { audioTime_ = std::move(told); }
    const RecordingSource& file() const { return *file_; }
    bool finished() const { return finished_; }
    // Frames delivered in whole buffers so far, at the capture's rate: while a buffer is being
    // processed, the frame after its last one.
    quint64 framesDelivered() const override { return delivered_; }
    // Reads the recording ahead as far as asked; the frames it does not hold (its end, a read
    // error) will not come.
    bool samplesAhead(quint64 from, int count, qint16* out) override;

Q_SIGNALS:
    // The last whole buffer has been delivered and processed; nothing more will come.
    void recordingFinished();

protected:
    int openDevice(quint32 device, const WaveFormat& format) override;
    int startDevice() override;
    void stopDevice() override;
    void headerQueued() override;
    void aboutToDeliver(quint64 framesAfter) override;

private:
    bool fillHeadBuffer();
    // Reads and converts until the converted samples reach frame `end`; false when they cannot.
    bool readUntil(quint64 end);
    void paceTick();
    void finish();

    std::unique_ptr<RecordingSource> file_;
    double speed_;
    std::unique_ptr<RateConverter> converter_;
    double outRate_ = 0;
    // Converted samples from frame pendingStart_ on: those not yet in a buffer, and the ones
    // in buffers not yet delivered, which a look ahead may still ask for.
    std::vector<float> pending_;
    quint64 pendingStart_ = 0;
    std::vector<float> piece_; // the file's samples on their way through the converter
    bool fileEnded_ = false, finished_ = false, fillPosted_ = false;
    std::function<void(qint64)> audioTime_;
    quint64 delivered_ = 0;
    QTimer pace_;
    QElapsedTimer paceClock_;
    double nextDueMs_ = 0;
};

// The time of the first sample when none is given: the file's modification time minus its
// duration. In ms since the date-time origin, UTC.
qint64 RecordingStartFromFileTime(const QString& path, double seconds);
// Why `path` cannot be a recording before it is opened (no such file, a folder, a named pipe,
// which would block the opening), or nothing when it is a regular file.
QString WhatIsNotARecording(const QString& path);
// Parses an ISO 8601 UTC time ("2024-03-05T07:00:00Z"; an offset is honoured, none means UTC).
std::optional<qint64> ParseUtcStart(const QString& text);
