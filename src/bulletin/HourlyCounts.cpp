#include "bulletin/HourlyCounts.h"

#include "base/DateTime.h"
#include "platform/TextFile.h"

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
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(limit, value * 10 + (text[i].unicode() - '0'));
    if (negative)
        return static_cast<qint32>(-value);
    return static_cast<qint32>(std::min(value, limit - 1));
}

size_t CountMatrix::index(int day, int hour)
{
    if (!validDay(day) || !validHour(hour))
        throw std::out_of_range("no cell for day " + std::to_string(day) + ", hour " + std::to_string(hour));
    return static_cast<size_t>((day - 1) * 24 + hour);
}

namespace {

// The next field from `pos`: up to the next TAB, which is consumed, or to the end of the line.
QStringView nextField(const QString& line, qsizetype& pos)
{
    const qsizetype start = std::min(pos, line.size());
    qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
    if (tab < 0)
        tab = line.size();
    pos = tab + 1;
    return QStringView(line).mid(start, tab - start);
}

} // namespace

CountMatrix ReportMatrix(const QStringList& lines, const QString& yearStr, const QString& monthStr,
                         std::vector<SkippedHourlyLine>* skipped)
{
    CountMatrix matrix;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        qsizetype pos = 0;
        const QStringView date = nextField(line, pos);
        const QStringView hourField = nextField(line, pos);
        const QStringView countField = nextField(line, pos);
        if (date.mid(0, 4) != yearStr || date.mid(5, 2) != monthStr)
            continue;
        const qint32 day = LeadingInteger(date.mid(8, 2));
        const qint32 hour = LeadingInteger(hourField);
        if (!CountMatrix::validDay(day) || !CountMatrix::validHour(hour)) {
            if (skipped)
                skipped->push_back({static_cast<int>(n + 1), line,
                                    CountMatrix::validDay(day)
                                        ? QStringLiteral("hour %1 is not 0 to 23").arg(hour)
                                        : QStringLiteral("day %1 is not 1 to 31").arg(day)});
            continue;
        }
        matrix.at(day, hour) = LeadingInteger(countField);
    }
    return matrix;
}

bool ParseColorgramLine(const QString& line, ColorgramRecord& record, bool* dateRead)
{
    if (dateRead)
        *dateRead = false;
    const QString dateText = line.left(10);
    TDateTime date = 0;
    if (dateText.trimmed() != dateText || !TextToDateTime(dateText, date))
        return false;
    const DateTimeParts parts = DecodeDateTime(date);
    record.year = parts.year;
    record.month = parts.month;
    record.day = parts.day;
    if (dateRead)
        *dateRead = true;
    const qsizetype tab = line.indexOf(QLatin1Char('\t'), 11);
    if (tab < 0)
        return false;
    record.hour = LeadingInteger(QStringView(line).mid(11, tab - 11));
    QString count = line.mid(tab + 1);
    count.remove(QLatin1Char(' '));
    count.remove(QLatin1Char('\r'));
    count.remove(QLatin1Char('\n'));
    record.count = LeadingInteger(count);
    return true;
}
