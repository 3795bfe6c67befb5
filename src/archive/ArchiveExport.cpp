/*
 * Turns stored detections into CSV, and one day of the archive into JSON. ParseExportRange makes
 * start texts of the two given ends, and ExportDetections walks from one to the other by calendar
 * month, passing the header and then the rows to the caller's write function. The bounds are
 * compared as text, which works because zero-padded, year-first texts sort by time. DayJson
 * queries the same database separately for the detections, hours and gaps of a day. Both open it
 * read-only and catch ArchiveError instead of letting it out.
 */
#include "archive/ArchiveExport.h"

#include "archive/ArchiveRecords.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The start text of a moment as the daily files write it, to the second.
QString StartTextOf(const QDateTime& utc)
{
    const QDateTime t = utc.addMSecs(-utc.time().msec());
    // Midnight is written as a bare date, which sorts before every time of that day. With "
    // 00:00:00" added, the bound would sort after a detection stored as "2024-03-05" and leave it
    // out.
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// As an end, a whole day becomes the midnight after it, because ends are exclusive: 2024-03-05
// gives 2024-03-06 00:00. wholeDay lets the caller undo that step when it compares the two ends.
std::optional<QDateTime> ParseBound(const QString& text, bool isEnd, bool& wholeDay)
{
    static const QRegularExpression dayOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString t = text.trimmed();
    wholeDay = dayOnly.match(t).hasMatch();
    if (wholeDay) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        // The pattern checks digits alone, so 2024-02-30 gets this far and is refused by the
        // calendar.
        if (!d.isValid())
            return std::nullopt;
        return QDateTime(isEnd ? d.addDays(1) : d, QTime(0, 0), QTimeZone::utc());
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // Qt reads a time without an offset as local. Its date and clock reading are kept and
    // relabelled as UTC; converting it would shift it by the machine's own offset.
    if (dt.timeSpec() == Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time(), QTimeZone::utc());
    return dt.toUTC();
}

QByteArray CsvField(const QString& s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s.toUtf8();
    QString q = s;
    // Quotes inside a quoted field are doubled: a"b is written as "a""b".
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + q.toUtf8() + '"';
}

} // namespace

std::optional<ExportRange> ParseExportRange(const QString& from, const QString& to, QString* error)
{
    bool fromDay = false, toDay = false;
    const std::optional<QDateTime> a = ParseBound(from, false, fromDay);
    const std::optional<QDateTime> b = ParseBound(to, true, toDay);
    // FROM is looked at first, so when neither end can be read the message names FROM.
    for (const auto& [value, text] : {std::pair{&a, &from}, std::pair{&b, &to}})
        if (!*value) {
            if (error)
                *error = QStringLiteral("--export needs UTC days or ISO 8601 times, such as 2024-03-05 or "
                                        "2024-03-05T07:00:00Z, not '%1'")
                             .arg(*text);
            return std::nullopt;
        }
    // A day as TO is read to its end, but it is the day itself that must not come before FROM.
    if ((toDay ? b->addDays(-1) : *b) < *a) {
        if (error)
            *error = QStringLiteral("--export: %1 is before %2").arg(to, from);
        return std::nullopt;
    }
    // Two ends in the same second become equal texts here. That is a valid, empty range, and its
    // export is the header alone.
    return ExportRange{StartTextOf(*a), StartTextOf(*b)};
}

QByteArray ExportHeader()
{
    return "start_utc,duration_s,frequency_hz,snr_db,width_hz,class\n";
}

QByteArray ExportRow(const ArchivedDetection& d)
{
    // The order of the fields must stay that of ExportHeader. An empty class leaves the row ending
    // in a comma.
    return CsvField(d.startText) + ',' + QByteArray::number(d.durationSeconds, 'f', 2) + ',' +
           QByteArray::number(d.frequencyHz, 'f', 1) + ',' + QByteArray::number(d.signalToNoiseDb, 'f', 1) +
           ',' + QByteArray::number(d.widthHz, 'f', 1) + ',' + CsvField(d.echoClass) + '\n';
}

QString ExportDetections(const QString& fileName, const ExportRange& range,
                         const std::function<void(const QByteArray&)>& write)
{
    if (!QFileInfo(fileName).isFile())
        return QStringLiteral("there is no event archive %1 yet: start the station once to make it")
            .arg(fileName);
    try {
        ArchiveDatabase db(fileName, ArchiveOpen::ReadOnly);
        write(ExportHeader());
        // A month at a time, so years of detections never sit in memory at once.
        QString from = range.fromText;
        // From 2024-01-15 to 2024-03-06 the steps end at 2024-02-01, 2024-03-01 and 2024-03-06.
        // Each end is exclusive and becomes the next start, so no row is lost or written twice at
        // a seam.
        while (from < range.toText) {
            QString until =
                QDate::fromString(from.left(7) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"))
                    .addMonths(1)
                    .toString(QStringLiteral("yyyy-MM-dd"));
            // A start text that gives no valid month yields an empty text here; the rest of the
            // range is then taken in one step, which also ends the loop.
            if (until.isEmpty() || until > range.toText)
                until = range.toText;
            QByteArray chunk;
            for (const ArchivedDetection& d : db.detections(from, until))
                chunk += ExportRow(d);
            write(chunk);
            from = until;
        }
    } catch (const ArchiveError& e) {
        // Pieces already passed to write are not taken back, so a caller that gets a reason here
        // may hold the first part of a CSV.
        return QString::fromStdString(e.what());
    }
    return {};
}

QByteArray DayJson(const QString& fileName, const QString& day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || !QFileInfo(fileName).isFile())
        return {};
    try {
        ArchiveDatabase db(fileName, ArchiveOpen::ReadOnly);
        const TDateTime midnight = EncodeDateTime(date.year(), date.month(), date.day());
        QJsonArray detections;
        for (const ArchivedDetection& d : db.detections(DayText(midnight), DayText(midnight + 1)))
            detections.append(QJsonObject{{"start", d.startText},
                                          {"durationSeconds", d.durationSeconds},
                                          {"peakFrequencyHz", d.frequencyHz},
                                          {"signalToNoiseDb", d.signalToNoiseDb},
                                          {"peakWidthHz", d.widthHz},
                                          {"class", d.echoClass}});
        // All 24 places start as null, so an hour without a row stays distinct from an hour with a
        // count of 0.
        QJsonArray hours;
        for (int h = 0; h < 24; ++h)
            hours.append(QJsonValue::Null);
        for (const ArchivedHour& h : db.hours(day, day))
            if (h.hour >= 0 && h.hour < 24)
                hours[h.hour] = h.count;
        QJsonArray gaps;
        // Start and end are given as stored, not cut to the day, and a gap still open has a null
        // end.
        for (const ArchivedGap& g : db.gaps(UnixMs(midnight), UnixMs(midnight + 1)))
            gaps.append(QJsonObject{{"start", DateTimeToText(FromUnixMs(g.startMs))},
                                    {"end", g.endMs ? QJsonValue(DateTimeToText(FromUnixMs(*g.endMs)))
                                                    : QJsonValue(QJsonValue::Null)},
                                    {"kind", g.kind},
                                    {"why", g.why}});
        return QJsonDocument(
                   QJsonObject{
                       {"date", day}, {"detections", detections}, {"hourlyCounts", hours}, {"gaps", gaps}})
            .toJson(QJsonDocument::Compact);
    } catch (const ArchiveError&) {
        // The same empty result as for an invalid day or a missing file. A readable day without
        // detections still gives a full object with empty lists.
        return {};
    }
}
