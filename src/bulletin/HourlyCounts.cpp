/*
 * Sorts the lines of the hourly file into per-month tables of counts by day and hour.
 * ReportReading and ColorgramReading each take one line at a time with its index and file it under
 * its month, so a month can be asked for at any later moment. HourlyHistory feeds both from the
 * same bytes and keeps the running line index between calls, so lines appended to the file
 * continue where the last reading stopped. ReportMatrix and ReadColorgramCells run the same
 * readings once over a list of lines.
 */
#include "bulletin/HourlyCounts.h"

#include "base/DateTime.h"
#include "platform/TextFile.h"

#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <stdexcept>

QStringList ReadHourlyLines(const QString& fileName)
{
    TextFile file(fileName);
    file.Reset();
    QStringList lines;
    QString line;
    while (file.ReadLine(line))
        lines.append(line);
    file.Close();
    return lines;
}

qint32 LeadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // One above the 32-bit maximum, 2147483648, so that a negative number can reach the lowest
    // 32-bit value. Capping after every digit keeps value * 10 within 64 bits however many digits
    // follow.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(limit, value * 10 + (text[i].unicode() - '0'));
    // "-99999999999" is capped at 2147483648 and gives -2147483648; without the sign it is lowered
    // by one more to 2147483647.
    if (negative)
        return static_cast<qint32>(-value);
    return static_cast<qint32>(std::min(value, limit - 1));
}

size_t CountMatrix::index(int day, int hour)
{
    if (!validDay(day) || !validHour(hour))
        throw std::out_of_range("no cell for day " + std::to_string(day) + ", hour " + std::to_string(hour));
    // Each day takes 24 cells in a row: day 1, hour 0 is cell 0, day 17, hour 8 is 16 * 24 + 8 =
    // 392, and day 31, hour 23 is 743, the last one.
    return static_cast<size_t>((day - 1) * 24 + hour);
}

namespace {

// The next field from `pos`: up to the next TAB, which is consumed, or to the end of the line.
QStringView nextField(const QString& line, qsizetype& pos)
{
    // After the last field `pos` lies one past the end of the line. Clamping it makes every
    // missing field an empty text, which LeadingInteger reads as 0.
    const qsizetype start = std::min(pos, line.size());
    qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
    if (tab < 0)
        tab = line.size();
    pos = tab + 1;
    return QStringView(line).mid(start, tab - start);
}

} // namespace

void ReportReading::take(const QString& line, qsizetype n)
{
    if (n < 1)
        return;
    qsizetype pos = 0;
    const QStringView date = nextField(line, pos);
    const QStringView hourField = nextField(line, pos);
    const QStringView countField = nextField(line, pos);
    // Neither text holds a line end, so the LF keeps every pair of texts apart.
    Month& m = months_[date.mid(0, 4).toString() + QLatin1Char('\n') + date.mid(5, 2).toString()];
    // The date is cut by position: "2024-05-17" gives "2024", "05" and "17". The month's entry is
    // fetched before the day is checked, so a line with a bad day is still listed under its month.
    const qint32 day = LeadingInteger(date.mid(8, 2));
    const qint32 hour = LeadingInteger(hourField);
    if (!CountMatrix::validDay(day) || !CountMatrix::validHour(hour)) {
        m.skipped.push_back({static_cast<int>(n + 1), line,
                             CountMatrix::validDay(day) ? QStringLiteral("hour %1 is not 0 to 23").arg(hour)
                                                        : QStringLiteral("day %1 is not 1 to 31").arg(day)});
        return;
    }
    // A count without digits is stored as 0, which differs from NoRecord. The check above keeps
    // at() from throwing.
    m.counts.at(day, hour) = LeadingInteger(countField);
}

CountMatrix ReportReading::month(const QString& yearStr, const QString& monthStr,
                                 std::vector<SkippedHourlyLine>* skipped) const
{
    const auto found = months_.constFind(yearStr + QLatin1Char('\n') + monthStr);
    if (found == months_.constEnd())
        return CountMatrix();
    // The lines are added behind whatever the caller's list already holds.
    if (skipped)
        skipped->insert(skipped->end(), found->skipped.begin(), found->skipped.end());
    return found->counts;
}

CountMatrix ReportMatrix(const QStringList& lines, const QString& yearStr, const QString& monthStr,
                         std::vector<SkippedHourlyLine>* skipped)
{
    ReportReading reading;
    for (qsizetype n = 1; n < lines.size(); ++n)
        reading.take(lines[n], n);
    return reading.month(yearStr, monthStr, skipped);
}

bool ParseColorgramLine(const QString& line, ColorgramRecord& record, bool* dateRead, ColorgramDateMemo* memo)
{
    if (dateRead)
        *dateRead = false;
    const QStringView dateView = QStringView(line).left(10);
    // A new date text is parsed into the memo and the function calls itself once; the second call
    // finds the text remembered and goes past this block. Without a caller's memo the local one
    // serves, and it outlives that inner call. A refused date is remembered too, so its repeats
    // are not parsed again.
    if (!memo || !memo->seen || dateView != memo->text) {
        ColorgramDateMemo read;
        read.seen = true;
        read.text = dateView.toString();
        TDateTime date = 0;
        // Comparing with the trimmed text refuses ten characters that start or end in a blank or
        // TAB, such as "2024-05-1" and the TAB after it.
        read.valid = read.text.trimmed() == read.text && TextToDateTime(read.text, date);
        if (read.valid) {
            const DateTimeParts parts = DecodeDateTime(date);
            read.year = parts.year;
            read.month = parts.month;
            read.day = parts.day;
        }
        if (!memo)
            memo = &read;
        else
            *memo = std::move(read);
        return ParseColorgramLine(line, record, dateRead, memo);
    }
    if (!memo->valid)
        return false;
    record.year = memo->year;
    record.month = memo->month;
    record.day = memo->day;
    if (dateRead)
        *dateRead = true;
    // Index 10, the separator after the date, is not examined. In "2024-05-17", TAB, "08", TAB the
    // search from 11 finds the TAB at 13, so the hour is the two characters from 11.
    const qsizetype tab = line.indexOf(QLatin1Char('\t'), 11);
    if (tab < 0)
        return false;
    record.hour = LeadingInteger(QStringView(line).mid(11, tab - 11));
    // The count is the rest of the line without its blanks, CR or LF.
    QVarLengthArray<QChar, 32> count;
    for (qsizetype i = tab + 1; i < line.size(); ++i)
        if (line[i] != QLatin1Char(' ') && line[i] != QLatin1Char('\r') && line[i] != QLatin1Char('\n'))
            count.append(line[i]);
    record.count = LeadingInteger(QStringView(count.constData(), count.size()));
    return true;
}

void ColorgramReading::take(const QString& line, qsizetype n)
{
    if (n < 1)
        return;
    ColorgramRecord r;
    bool dateRead = false;
    const bool ok = ParseColorgramLine(line, r, &dateRead, &date_);
    // Done before the line is judged: a line with a good date but an unreadable rest still moves
    // the grid's month.
    if (dateRead) {
        lastYear_ = r.year;
        lastMonth_ = r.month;
        dateSeen_ = true;
    }
    // A line dated the 32nd, an hour outside the day or a negative count would paint a wrong
    // cell or none at all; it is left out, and the rest of the month is painted.
    if (!ok || !CountMatrix::validHour(r.hour) || r.count < 0) {
        if (failure_.isEmpty())
            failure_ = QStringLiteral("line %1 of Hourly.dat cannot be read and is left out: \"%2\"")
                           .arg(n + 1)
                           .arg(line);
        return;
    }
    Month& m = months_[r.year * 100 + r.month];
    // The maximum covers every accepted line, also one overwritten later: 40 and then 12 for the
    // same hour leave 12 in the cell and 40 as the maximum.
    m.max = std::max(m.max, r.count);
    m.counts.at(r.day, r.hour) = r.count;
}

ColorgramCells ColorgramReading::month(int year, int month) const
{
    ColorgramCells cells;
    cells.dateSeen = dateSeen_;
    cells.gridYear = lastYear_;
    cells.gridMonth = lastMonth_;
    cells.failure = failure_;
    const auto found = months_.constFind(year * 100 + month);
    if (found != months_.constEnd()) {
        cells.MaxColor = found->max;
        cells.counts = found->counts;
    }
    return cells;
}

ColorgramCells ReadColorgramCells(const QStringList& hourlyLines, int year, int month)
{
    ColorgramReading reading;
    for (qsizetype n = 1; n < hourlyLines.size(); ++n)
        reading.take(hourlyLines[n], n);
    return reading.month(year, month);
}

void HourlyHistory::forget()
{
    // The count of full readings is left alone, as it runs over the whole life of the object.
    read_.Forget();
    lines_ = 0;
    report_ = ReportReading();
    colorgram_ = ColorgramReading();
}

void HourlyHistory::Refresh(const QString& fileName)
{
    QByteArray now;
    try {
        TextFile file(fileName);
        file.Reset();
        now = file.ReadAll();
        file.Close();
    } catch (...) {
        forget();
        throw;
    }
    Take(fileName, now);
}

void HourlyHistory::Take(const QString& fileName, const QByteArray& now)
{
    const BytesReadBefore::News news = read_.Compare(fileName, now);
    if (!news.any)
        return;
    // Old tables must go before all lines are taken again, or hours since removed from the file
    // would survive. It also sets the line index back to 0, so the header is skipped.
    if (news.whole) {
        forget();
        ++fullReadings_;
    }
    ForEachTextLine(now, news.from, [this](const QString& line) {
        report_.take(line, lines_);
        colorgram_.take(line, lines_);
        ++lines_;
    });
    // Kept after the lines are taken, as the bytes the next call compares with.
    read_.Keep(fileName, now);
}
