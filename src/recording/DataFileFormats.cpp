/*
 * Builds and parses the TAB-separated lines of the detection, hourly and debug files, and composes
 * file names. Each header function must keep the column order of its line function, and
 * ParseDetectionLine relies on the field positions that DetectionLine writes. Nothing here keeps
 * state or touches a file, so callers may use the functions in any order.
 */
#include "recording/DataFileFormats.h"

#include "base/Numbers.h"

#include <QStringList>

namespace {
const QLatin1Char Tab('\t');

QString flag(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
} // namespace

QString DetectionHeaderLine()
{
    return QStringList{QStringLiteral("Detection Start"), QStringLiteral("Detection Duration [s]"),
                       QStringLiteral("Peak Frequency [Hz]"), QStringLiteral("Peak S/N [dB]"),
                       QStringLiteral("Peak Width [Hz]")}
        .join(Tab);
}

QString HourlyHeaderLine()
{
    return QStringList{QStringLiteral("Date"), QStringLiteral("Hour"), QStringLiteral("Meteors")}.join(Tab);
}

QString DebugHeaderLine()
{
    QStringList fields{QStringLiteral("UTC")};
    // Three columns for each of ten peaks, matching the loops in DebugLine: with the time and two
    // flags, 33 fields.
    for (int n = 1; n <= 10; ++n)
        fields << QStringLiteral("FMax%1").arg(n) << QStringLiteral("SNMax%1").arg(n)
               << QStringLiteral("PW%1").arg(n);
    fields << QStringLiteral("Prealert2") << QStringLiteral("Alert2");
    return fields.join(Tab);
}

QString HourlyLine(const QString& yearStr, const QString& monthStr, const QString& dayStr,
                   const QString& hourStr, qint32 count)
{
    return yearStr + QLatin1Char('-') + monthStr + QLatin1Char('-') + dayStr + Tab + hourStr + Tab +
           IntText(count, 3);
}

QString HourOfHourlyLine(const QString& line)
{
    // Trimming makes padded and unpadded fields give the same key. The header line is not special
    // here: it yields "Date" TAB "Hour".
    const QStringList fields = line.split(Tab);
    if (fields.size() < 2 || fields[0].trimmed().isEmpty() || fields[1].trimmed().isEmpty())
        return {};
    return fields[0].trimmed() + Tab + fields[1].trimmed();
}

double DetectionDurationSeconds(qint32 passes, qint32 audioInBufferSize, qint32 frameRate)
{
    // The buffer size is divided as an integer first, dropping any remainder; the cast makes the
    // rest floating point. 3 passes of 4100 at 48000 give 3 x 512 / 48000 = 0.032 s.
    return static_cast<double>(passes) * (audioInBufferSize / 8) / frameRate;
}

QString DetectionLine(TDateTime start, double durationSeconds, double peakFrequency, double signalToNoise,
                      double peakWidth)
{
    return DateTimeToText(start) + Tab + FixedText(durationSeconds, 6, 2) + Tab +
           FixedText(peakFrequency, 5, 1) + Tab + FixedText(signalToNoise, 5, 1) + Tab +
           FixedText(peakWidth, 4, 1);
}

QString DebugLine(TDateTime now, const std::array<double, 40>& peaks, bool preAlert, bool alert)
{
    QString line = DateTimeToText(now) + Tab;
    // The fourth value of each record is skipped: record 2 writes peaks 8, 9 and 10, not 11.
    for (int record = 0; record < 10; ++record)
        for (int field = 0; field < 3; ++field)
            line += FixedText(peaks[4 * record + field], 5, 1) + Tab;
    return line + flag(preAlert) + Tab + flag(alert);
}

std::optional<RestoredDetection> ParseDetectionLine(const QString& line)
{
    QString text = line;
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList fields = text.split(Tab);
    // Four fields reach as far as S/N, the last one required; the width may be missing.
    if (fields.size() < 4)
        return std::nullopt;
    RestoredDetection d;
    if (!TextToDateTime(fields[0], d.start) || !TextToDouble(fields[2], d.frequency) ||
        !TextToDouble(fields[3], d.signalToNoise))
        return std::nullopt;
    if (!TextToDouble(fields[1], d.durationSeconds))
        d.durationSeconds = 0;
    // The size is tested first, so fields[4] is never read from a four-field line.
    if (fields.size() < 5 || !TextToDouble(fields[4], d.peakWidth))
        d.peakWidth = 0;
    return d;
}

DetectionFileNames DetectionFileNamesIn(const QString& dataDir, const QString& yearStr,
                                        const QString& monthStr, const QString& dayStr)
{
    const QString dat = QStringLiteral(".dat");
    return {dataDir + yearStr + dat, dataDir + yearStr + monthStr + dat,
            dataDir + yearStr + monthStr + dayStr + dat};
}

QString HourlyFileNameIn(const QString& dataDir)
{
    return dataDir + QStringLiteral("Hourly.dat");
}
