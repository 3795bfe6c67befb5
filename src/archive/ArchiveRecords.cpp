/*
 * Converts between the station's records, the lines of the data files and the rows of the archive.
 * A live detection goes through DetectionOfLine first, like a line read back from a file, and then
 * gains what the file does not hold. The two profile functions are each other's inverse and share
 * one byte layout, which stored rows depend on.
 */
#include "archive/ArchiveRecords.h"

#include "recording/DataFileFormats.h"

#include <QtEndian>
#include <cstring>

namespace {
constexpr int ProfileFields = 7;
// 7 fields of 8 bytes make 56 bytes a sample; both profile functions step by this.
constexpr int ProfileSampleBytes = ProfileFields * 8;

void PutDouble(char* at, double v)
{
    // The bits are copied through an integer because the byte order is set on integers; at needs
    // no alignment.
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, at);
}

double GetDouble(const char* at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
} // namespace

std::optional<ArchivedDetection> DetectionOfLine(const QString& line, int nth)
{
    const std::optional<RestoredDetection> r = ParseDetectionLine(line);
    if (!r)
        return std::nullopt;
    ArchivedDetection d;
    // The start exactly as the file writes it: the key, and what the export gives back.
    d.startText = line.section(QLatin1Char('\t'), 0, 0);
    d.nth = nth;
    d.durationSeconds = r->durationSeconds;
    d.frequencyHz = r->frequency;
    d.signalToNoiseDb = r->signalToNoise;
    d.widthHz = r->peakWidth;
    d.startMs = UnixMs(r->start);
    return d;
}

std::optional<ArchivedDetection> DetectionOfRecord(const DetectionRecord& record, int nth)
{
    // Key and figures come from the written line, not from the record's finer values, so a later
    // catch-up finds the same detection in the daily file.
    std::optional<ArchivedDetection> d = DetectionOfLine(record.line, nth);
    if (!d)
        return std::nullopt;
    // Replaces the start read from the line's text with the record's own moment; startText, the
    // key, stays as it was.
    d->startMs = UnixMs(record.start);
    d->stopMs = UnixMs(record.stop);
    d->peakLevelDb = record.peakLevel;
    d->noiseDb = record.noise;
    d->passes = record.passes;
    d->profile = EncodeProfile(record.profile);
    // A detection whose echo was not followed has no class, as one read back from a file.
    if (record.echoClass != EchoClass::Unknown)
        d->echoClass = EchoClassWord(record.echoClass);
    return d;
}

QByteArray EncodeProfile(const std::vector<EchoSample>& profile)
{
    // Left uninitialized because the loop fills every byte: two samples give 112.
    QByteArray blob(static_cast<qsizetype>(profile.size()) * ProfileSampleBytes, Qt::Uninitialized);
    char* at = blob.data();
    // This order fixes the offsets 0, 8 and so on to 48 that DecodeProfile reads; change both
    // together.
    for (const EchoSample& e : profile)
        for (double v : {e.peakLevel, e.signalToNoise, e.peakFrequency, e.width, e.power, e.bandRaised,
                         e.detected ? 1.0 : 0.0}) {
            PutDouble(at, v);
            at += 8;
        }
    return blob;
}

std::vector<EchoSample> DecodeProfile(const QByteArray& blob)
{
    std::vector<EchoSample> out;
    // An incomplete sample at the end is ignored: 120 bytes give two samples.
    for (qsizetype at = 0; at + ProfileSampleBytes <= blob.size(); at += ProfileSampleBytes) {
        const char* p = blob.constData() + at;
        EchoSample e;
        e.peakLevel = GetDouble(p);
        e.signalToNoise = GetDouble(p + 8);
        e.peakFrequency = GetDouble(p + 16);
        e.width = GetDouble(p + 24);
        e.power = GetDouble(p + 32);
        e.bandRaised = GetDouble(p + 40);
        e.detected = GetDouble(p + 48) != 0;
        out.push_back(e);
    }
    return out;
}

QString DayText(TDateTime day)
{
    // In this pattern mm is the month, unlike in Qt's formats, where it means minutes.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), day);
}

QStringList HourlyLinesOf(const std::vector<ArchivedHour>& hours)
{
    QStringList lines{HourlyHeaderLine()};
    for (const ArchivedHour& h : hours) {
        // value() gives an empty text for a missing part, so a malformed day does not read past
        // the list.
        const QStringList ymd = h.day.split(QLatin1Char('-'));
        lines << HourlyLine(ymd.value(0), ymd.value(1), ymd.value(2),
                            QStringLiteral("%1").arg(h.hour, 2, 10, QLatin1Char('0')), h.count);
    }
    return lines;
}
