#pragma once
// I/Q recordings: raw files of interleaved I and Q samples (cu8 as rtl_sdr writes them, cs16,
// cf32), and SigMF recordings (a .sigmf-meta JSON file beside its .sigmf-data samples), whose
// metadata give the rate, the format, the centre frequency and the start time.
//
// The rule its callers rely on: a recording that opens holds a whole number of samples of the
// format it claims, and reads as complex samples with full scale 1; everything that cannot be
// so (a missing or unreadable file, a size that is no whole number of samples, metadata the
// reader does not understand, samples that are no numbers) is refused at open with a one-line
// reason, never read as noise. Reading on after a file shrank or failed gives fewer samples.

#include "platform/RecordingWaveIn.h"
#include "platform/SdrReceiver.h"

#include <QFile>
#include <QString>
#include <complex>
#include <memory>
#include <optional>
#include <vector>

enum class IqFormat { CU8, CS16, CF32 };

// "cu8", "cs16", "cf32" (and SigMF's "cu8", "ci16_le", "cf32_le"); nothing for any other (real
// samples, big-endian ones, other sizes).
std::optional<IqFormat> ParseIqFormat(const QString& name);
QString IqFormatName(IqFormat format);
int IqSampleBytes(IqFormat format);

// What the command line says of a recording; for SigMF each one given replaces the metadata's.
struct IqRecordingOptions {
    std::optional<double> sampleRate;
    std::optional<double> centreHz;
    std::optional<IqFormat> format;
};

class IqRecording {
public:
    // Null and a one-line reason when the recording cannot be used.
    static std::unique_ptr<IqRecording> open(const QString& path, const IqRecordingOptions& options,
                                             QString* error);

    const QString& path() const { return path_; }         // the file named on the command line
    const QString& dataPath() const { return dataPath_; } // the file of the samples
    bool isSigmf() const { return sigmf_; }
    IqFormat format() const { return format_; }
    double sampleRate() const { return rate_; }
    double centreHz() const { return centreHz_; }
    qint64 samples() const { return samples_; }
    // The time of the first sample from the metadata (ms since the date-time origin, UTC).
    std::optional<qint64> startMs() const { return startMs_; }
    // Up to `count` samples; fewer at the end or where the file can be read no further.
    qsizetype read(std::complex<float>* out, qsizetype count);

private:
    IqRecording() = default;
    QString path_, dataPath_;
    bool sigmf_ = false;
    IqFormat format_ = IqFormat::CU8;
    double rate_ = 0, centreHz_ = 0;
    qint64 samples_ = 0;
    std::optional<qint64> startMs_;
    QFile file_;
    QByteArray bytes_;
};

// An I/Q recording as the replay's source: the receiver in software tuned to `dialHz` turns it
// into the audio of a receiver in upper sideband at 4000 samples a second. The audio is taken
// back by the filters' delay, so an echo is heard at the time it was recorded, and the source
// gives as many samples as the recording's duration holds.
class IqAudioSource final : public RecordingSource {
public:
    // Null and a one-line reason when the dial is outside the recording's band.
    static std::unique_ptr<IqAudioSource> open(std::unique_ptr<IqRecording> recording, double dialHz,
                                               QString* error);
    const QString& path() const override { return recording_->path(); }
    int sampleRate() const override { return static_cast<int>(SdrReceiver::AudioRate); }
    qint64 frames() const override { return frames_; }
    qsizetype read(float* out, qsizetype count) override;
    const IqRecording& recording() const { return *recording_; }
    const SdrReceiver& receiver() const { return *receiver_; }

private:
    IqAudioSource() = default;
    std::unique_ptr<IqRecording> recording_;
    std::unique_ptr<SdrReceiver> receiver_;
    qint64 frames_ = 0, given_ = 0;
    int toSkip_ = 0;     // audio of the filters' delay, not yet dropped
    qint64 flushed_ = 0; // zeros fed after the end to bring out the delayed tail
    bool ended_ = false;
    std::vector<std::complex<float>> iq_;
    std::vector<float> audio_;
    std::size_t audioAt_ = 0;
};
