/*
 * Turns a recording on disk into complex samples, and those samples into audio for the replay.
 * Opening a recording settles its rate, centre and format from the caller's options and, for
 * SigMF, the JSON metadata, then tests the data file against them before handing out an object.
 * Reading fills a byte buffer, converts it by format and reports how many samples are good; fewer
 * than asked means the end. The audio source owns one opened recording, feeds it piece by piece
 * through the software receiver, drops the receiver's delay from the front and pushes silence in
 * at the end to make up for it.
 */
#include "platform/IqRecording.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// cf32 samples of a receiver stay near full scale 1; beyond this they are no I/Q samples but
// other data read as floats.
constexpr float LargestCf32 = 1.0e6f;
// Looked at when the recording is opened, to refuse a mislabelled file before it is replayed.
constexpr qint64 CheckedAtOpen = 1 << 16;

// Both suffixes are 11 characters long, and IqRecording::open relies on that when it cuts either
// one off with a single length.
const QString MetaSuffix = QStringLiteral(".sigmf-meta");
const QString DataSuffix = QStringLiteral(".sigmf-data");

bool UsableCf32(float x)
{
    return std::isfinite(x) && std::abs(x) <= LargestCf32;
}

// The caller provides 2, 4 or 8 bytes at in for each of the count samples, and room for count
// samples at out.
void Convert(IqFormat format, const char* in, qsizetype count, std::complex<float>* out)
{
    switch (format) {
    case IqFormat::CU8:
        // The cast to quint8 matters where char is signed: byte 255 would otherwise count as -1.
        // Zero lies between two codes, so 0 gives -1, 127 about -0.004, 128 about +0.004 and 255
        // gives +1.
        for (qsizetype i = 0; i < count; ++i) {
            const auto re = static_cast<quint8>(in[2 * i]), im = static_cast<quint8>(in[2 * i + 1]);
            out[i] = {(static_cast<float>(re) - 127.5f) / 127.5f, (static_cast<float>(im) - 127.5f) / 127.5f};
        }
        break;
    case IqFormat::CS16:
        for (qsizetype i = 0; i < count; ++i) {
            qint16 v[2];
            std::memcpy(v, in + 4 * i, 4); // little-endian, as on every target
            // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below +1.
            out[i] = {static_cast<float>(v[0]) / 32768.0f, static_cast<float>(v[1]) / 32768.0f};
        }
        break;
    case IqFormat::CF32:
        // std::complex<float> is laid out as two floats, real part first, so the bytes are copied
        // unscaled. Values that are no usable numbers come through too; IqRecording::read looks
        // for them afterwards.
        std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(count) * 8);
        break;
    }
}
} // namespace

std::optional<IqFormat> ParseIqFormat(const QString& name)
{
    // SigMF names the byte order of multi-byte samples; some writers name it for bytes too, and
    // some leave it out where it is little-endian anyway.
    QString n = name.trimmed().toLower();
    // " CI16_LE " becomes "ci16" and is accepted, whereas "ci16_be" keeps its ending and matches
    // none of the names below.
    if (n.endsWith(QLatin1String("_le")))
        n.chop(3);
    if (n == QLatin1String("cu8"))
        return IqFormat::CU8;
    if (n == QLatin1String("cs16") || n == QLatin1String("ci16"))
        return IqFormat::CS16;
    if (n == QLatin1String("cf32"))
        return IqFormat::CF32;
    return std::nullopt;
}

// Gives one name per format, which ParseIqFormat accepts again: a file labelled "ci16_le" is
// reported as "cs16".
QString IqFormatName(IqFormat format)
{
    switch (format) {
    case IqFormat::CU8:
        return QStringLiteral("cu8");
    case IqFormat::CS16:
        return QStringLiteral("cs16");
    case IqFormat::CF32:
        return QStringLiteral("cf32");
    }
    return {};
}

int IqSampleBytes(IqFormat format)
{
    switch (format) {
    case IqFormat::CU8:
        return 2;
    case IqFormat::CS16:
        return 4;
    case IqFormat::CF32:
        return 8;
    }
    return 1;
}

std::unique_ptr<IqRecording> IqRecording::open(const QString& path, const IqRecordingOptions& options,
                                               QString* error)
{
    // Each refusal goes through here. The two-argument arg() fills both places in one pass, so a
    // "%2" inside the path is left alone. Returning null also destroys the half-built recording,
    // which closes its file.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("cannot read I/Q recording '%1': %2").arg(path, why);
        return std::unique_ptr<IqRecording>();
    };
    std::unique_ptr<IqRecording> r(new IqRecording);
    r->path_ = path;
    r->dataPath_ = path;
    std::optional<double> rate = options.sampleRate, centre = options.centreHz;
    std::optional<IqFormat> format = options.format;
    // Where the samples the metadata speaks of begin and end, to be found in the data.
    qint64 lastSampleNamed = 0;

    // Has to be refused here, since a name with this ending matches neither suffix below and would
    // be taken for a raw recording.
    if (path.endsWith(QLatin1String(".sigmf"), Qt::CaseInsensitive))
        return fail(QStringLiteral("a SigMF archive is read unpacked: name its .sigmf-meta file"));
    const bool namesMeta = path.endsWith(MetaSuffix, Qt::CaseInsensitive);
    const bool namesData = path.endsWith(DataSuffix, Qt::CaseInsensitive);
    // Either file of the pair may be named: "a.sigmf-data" gives the base "a", from which both
    // names are built again. path_ keeps the name as the caller gave it.
    if (namesMeta || namesData) {
        r->sigmf_ = true;
        const QString base = path.left(path.size() - MetaSuffix.size());
        const QString metaPath = base + MetaSuffix;
        r->dataPath_ = base + DataSuffix;
        const QString notAFile = WhatIsNotARecording(metaPath);
        if (!notAFile.isEmpty())
            return fail(QStringLiteral("its metadata %1: %2").arg(QFileInfo(metaPath).fileName(), notAFile));
        QFile meta(metaPath);
        if (!meta.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("its metadata: %1").arg(meta.errorString()));
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(meta.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return fail(QStringLiteral("its metadata is no SigMF JSON (%1)")
                            .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                              : QStringLiteral("no object")));
        const QJsonObject global = doc.object().value(QLatin1String("global")).toObject();
        const QString datatype = global.value(QLatin1String("core:datatype")).toString();
        // A format from the options wins before the datatype is even looked at, so metadata with a
        // missing or unsupported datatype can still be opened that way.
        if (!format) {
            if (datatype.isEmpty())
                return fail(QStringLiteral("its metadata gives no core:datatype"));
            format = ParseIqFormat(datatype);
            if (!format)
                return fail(QStringLiteral("its samples are %1; Pelorus reads cu8, ci16_le and cf32_le")
                                .arg(datatype));
        }
        // A missing entry counts as one channel.
        if (global.value(QLatin1String("core:num_channels")).toInt(1) != 1)
            return fail(QStringLiteral("it holds more than one channel"));
        if (!rate) {
            const QJsonValue v = global.value(QLatin1String("core:sample_rate"));
            if (!v.isDouble())
                return fail(QStringLiteral("its metadata gives no core:sample_rate"));
            rate = v.toDouble();
        }
        const QJsonArray captures = doc.object().value(QLatin1String("captures")).toArray();
        // Only the first capture supplies the centre and the start time; later ones merely count
        // towards the last sample named.
        if (!captures.isEmpty()) {
            const QJsonObject first = captures.first().toObject();
            const QJsonValue frequency = first.value(QLatin1String("core:frequency"));
            if (!centre && frequency.isDouble())
                centre = frequency.toDouble();
            const QString datetime = first.value(QLatin1String("core:datetime")).toString();
            if (!datetime.isEmpty()) {
                const std::optional<qint64> at = ParseUtcStart(datetime);
                if (!at)
                    return fail(QStringLiteral("its core:datetime '%1' is no ISO 8601 time").arg(datetime));
                const double fromStart = first.value(QLatin1String("core:sample_start")).toDouble(0);
                // The time belongs to the capture's own first sample, so it is moved back to
                // sample 0: a start at sample 480000 with 240000 samples a second takes off 2000
                // ms. The rate is not validated until further down, hence the guard against
                // dividing by zero.
                r->startMs_ = *at - (*rate > 0 ? std::llround(1000.0 * fromStart / *rate) : 0);
            }
        }
        // A capture needs the data to reach its start, an annotation to reach its end: start 1000
        // with count 500 asks for 1500 samples.
        for (const QString& key : {QStringLiteral("captures"), QStringLiteral("annotations")})
            for (const QJsonValue& item : doc.object().value(key).toArray()) {
                const QJsonObject o = item.toObject();
                const auto start =
                    static_cast<qint64>(o.value(QLatin1String("core:sample_start")).toDouble(0));
                const auto count =
                    static_cast<qint64>(o.value(QLatin1String("core:sample_count")).toDouble(0));
                lastSampleNamed =
                    std::max(lastSampleNamed, key == QLatin1String("captures") ? start : start + count);
            }
        if (!centre)
            return fail(QStringLiteral("its metadata gives no core:frequency; give it with --iq-centre"));
    } else {
        // Raw files carry no description, so rate and centre have no fallback; only the format has
        // one.
        if (!rate)
            return fail(QStringLiteral("a raw recording needs its sample rate (--iq-rate)"));
        if (!centre)
            return fail(QStringLiteral("a raw recording needs the frequency at its centre (--iq-centre)"));
        if (!format)
            format = IqFormat::CU8;
    }
    // Written as a negated comparison so that NaN is refused as well; infinity needs the second
    // test. It covers rates from the options and from the metadata alike.
    if (!(*rate >= SdrReceiver::FilterRate) || !std::isfinite(*rate))
        return fail(QStringLiteral("its sample rate %1 is below the 8000 samples a second the receiver needs")
                        .arg(*rate));
    r->rate_ = *rate;
    r->centreHz_ = *centre;
    r->format_ = *format;

    const QString notAFile = WhatIsNotARecording(r->dataPath_);
    if (!notAFile.isEmpty())
        return fail(
            r->sigmf_ ? QStringLiteral("its samples %1: %2").arg(QFileInfo(r->dataPath_).fileName(), notAFile)
                      : notAFile);
    r->file_.setFileName(r->dataPath_);
    if (!r->file_.open(QIODevice::ReadOnly))
        return fail(r->file_.errorString());
    const qint64 size = r->file_.size();
    const int sampleBytes = IqSampleBytes(r->format_);
    if (size == 0)
        return fail(QStringLiteral("it holds no samples"));
    // For example, 1001 bytes of cs16 leave a remainder of 1 and are refused.
    if (size % sampleBytes != 0)
        return fail(QStringLiteral("its %1 bytes are no whole number of %2 samples (%3 bytes each): it is "
                                   "truncated, or not %2")
                        .arg(size)
                        .arg(IqFormatName(r->format_))
                        .arg(sampleBytes));
    r->samples_ = size / sampleBytes;
    if (lastSampleNamed > r->samples_)
        return fail(QStringLiteral("its metadata speaks of sample %1 but the data end at sample %2: it is "
                                   "truncated, or not %3")
                        .arg(lastSampleNamed)
                        .arg(r->samples_)
                        .arg(IqFormatName(r->format_)));
    // Only cf32 can be checked by value, because any byte pattern is a valid cu8 or cs16 sample. A
    // bad value beyond this head is not found here; read() ends the recording there.
    if (r->format_ == IqFormat::CF32) {
        std::vector<std::complex<float>> head(static_cast<size_t>(std::min(r->samples_, CheckedAtOpen)));
        // read() stops at the first sample that is no number.
        const qsizetype got = r->read(head.data(), static_cast<qsizetype>(head.size()));
        // Asked first, since a failed read also returns too few samples and would otherwise be
        // blamed on the format.
        if (r->file_.error() != QFileDevice::NoError)
            return fail(QStringLiteral("it cannot be read: %1").arg(r->file_.errorString()));
        if (got != static_cast<qsizetype>(head.size()))
            return fail(QStringLiteral("sample %1 is no cf32 number: it is not cf32").arg(got));
        // The check has moved the file position; without this the caller's first read would begin
        // after the head.
        r->file_.seek(0);
    }
    return r;
}

qsizetype IqRecording::read(std::complex<float>* out, qsizetype count)
{
    const int sampleBytes = IqSampleBytes(format_);
    bytes_.resize(count * sampleBytes);
    qint64 got = 0;
    // One read may return less than asked for, so it goes on until the buffer is full, the file
    // ends (0) or reading fails (-1).
    while (got < bytes_.size()) {
        const qint64 n = file_.read(bytes_.data() + got, bytes_.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    // Bytes of an incomplete last sample are dropped by the division.
    const qsizetype samples = static_cast<qsizetype>(got / sampleBytes);
    Convert(format_, bytes_.constData(), samples, out);
    if (format_ == IqFormat::CF32)
        for (qsizetype i = 0; i < samples; ++i)
            if (!UsableCf32(out[i].real()) || !UsableCf32(out[i].imag()))
                return i; // what follows is no I/Q: the recording ends here
    return samples;
}

// Takes the recording over, also on failure, when it is destroyed. It should still stand at its
// first sample, as the length is worked out from all of its samples.
std::unique_ptr<IqAudioSource> IqAudioSource::open(std::unique_ptr<IqRecording> recording, double dialHz,
                                                   QString* error)
{
    std::unique_ptr<IqAudioSource> s(new IqAudioSource);
    try {
        s->receiver_ = std::make_unique<SdrReceiver>(recording->sampleRate(), dialHz - recording->centreHz());
    } catch (const std::invalid_argument&) {
        if (error)
            *error =
                QStringLiteral("the dial %1 Hz is outside the band of I/Q recording '%2' (%3 Hz +- %4 Hz)")
                    .arg(dialHz, 0, 'f', 0)
                    .arg(recording->path())
                    .arg(recording->centreHz(), 0, 'f', 0)
                    .arg(recording->sampleRate() / 2, 0, 'f', 0);
        return nullptr;
    }
    // Rounded down to whole audio samples: 2400000 samples at 240000 a second last 10 s and give
    // 40000 at 4000 a second.
    s->frames_ = static_cast<qint64>(std::floor(static_cast<double>(recording->samples()) *
                                                SdrReceiver::AudioRate / recording->sampleRate()));
    s->toSkip_ = s->receiver_->delayFrames();
    s->recording_ = std::move(recording);
    return s;
}

qsizetype IqAudioSource::read(float* out, qsizetype count)
{
    qsizetype n = 0;
    // Never hands out more than frames_ in total, even though the silence fed at the end can
    // produce more audio than that.
    count = static_cast<qsizetype>(std::min<qint64>(count, frames_ - given_));
    while (n < count) {
        // Audio left from the previous piece goes out first; a new piece is processed only when
        // audioAt_ has reached the end.
        if (audioAt_ < audio_.size()) {
            const auto take =
                std::min<qsizetype>(count - n, static_cast<qsizetype>(audio_.size() - audioAt_));
            std::copy_n(audio_.begin() + static_cast<std::ptrdiff_t>(audioAt_), take, out + n);
            audioAt_ += static_cast<std::size_t>(take);
            n += take;
            continue;
        }
        audio_.clear();
        audioAt_ = 0;
        // About a tenth of a second of the recording at a time.
        const auto piece = static_cast<qsizetype>(std::max(1024.0, recording_->sampleRate() / 10));
        // The lower limit takes over below 10240 samples a second: at 8000 a piece is 1024
        // samples, not 800.
        iq_.resize(static_cast<size_t>(piece));
        qsizetype got = 0;
        if (!ended_) {
            got = recording_->read(iq_.data(), piece);
            // A short read is final: the recording is not read again, so nothing after an unusable
            // cf32 sample is heard. The samples that did arrive are still processed, and silence
            // starts on the next pass.
            if (got < piece)
                ended_ = true;
        }
        if (ended_ && got == 0) {
            // After the last sample, silence brings out what the filters still hold, as far as the
            // recording's duration reaches.
            const qint64 tail =
                static_cast<qint64>(std::ceil((toSkip_ + receiver_->delayFrames() + 2) *
                                              recording_->sampleRate() / SdrReceiver::AudioRate));
            // The tail is counted in recording samples: with a delay of 100 audio samples and
            // 240000 a second it is 102 * 60 = 6120 zeros, which one piece of 24000 covers. This
            // stop keeps the loop finite when the audio falls short of frames_.
            if (flushed_ >= tail)
                break;
            std::fill(iq_.begin(), iq_.end(), std::complex<float>());
            got = piece;
            flushed_ += piece;
        }
        receiver_->process(iq_.data(), static_cast<size_t>(got), audio_);
        // The delay may span several pieces: with 500 to skip and 400 produced, all 400 are passed
        // over and 100 remain for the next round.
        if (toSkip_ > 0) {
            const auto skip = std::min<std::size_t>(static_cast<std::size_t>(toSkip_), audio_.size());
            audioAt_ = skip;
            toSkip_ -= static_cast<int>(skip);
        }
    }
    // May be less than asked for; once frames_ have been given, further calls return 0.
    given_ += n;
    return n;
}
