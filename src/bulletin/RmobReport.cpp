/*
 * Builds the month's text report and the file names for the report and the picture.
 * RmobReportLines lays out the count table followed by the tagged observer details, and
 * RmobReportBytes turns those lines into Windows-1252 bytes ready for writing. For the names,
 * ChangedSurname replaces awkward characters, FileNameSurname makes sure something is left, and
 * the two file name functions add the period. Nothing here keeps state or touches the disk.
 */
#include "bulletin/RmobReport.h"

#include "base/Numbers.h"
#include "base/Version.h"

#include <array>
#include <stdexcept>

namespace {

const std::array<const char*, 12> MonthAbbreviations{"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Characters a Windows file name cannot hold, beside the control characters; "/" and "\" also
// separate folders everywhere.
bool unsafeInFileName(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }
}

// The characters of Windows-1252 at the bytes 0x80 to 0x9F (0 where the code page has none).
constexpr std::array<char16_t, 32> HighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and U+00A0 to U+00FF have the same value in the code page and pass straight through. Other
// characters are looked up by position: U+2019 is entry 18, so it becomes 0x80 + 18 = 0x92. What
// is not found, U+0080 to U+009F included, becomes a question mark.
char windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xa0 && c <= 0xff))
        return static_cast<char>(c);
    for (size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] != 0 && HighControls[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

QString detail(const char* tag, const QString& value)
{
    return QLatin1String(tag) + value;
}

} // namespace

// Expects the two-digit month; any other text gives an empty string, and the report's header then
// starts with the bar alone.
QString MonthAbbreviation(const QString& monthStr)
{
    for (size_t i = 0; i < MonthAbbreviations.size(); ++i)
        if (monthStr == TwoDigits(static_cast<int>(i) + 1))
            return QLatin1String(MonthAbbreviations[i]);
    return {};
}

// Each replaced character gives one underscore and runs are not merged, so "St. John-Ray" becomes
// "St__John_Ray". Accented letters stay as they are.
QString ChangedSurname(const QString& RMOB_Name)
{
    QString name;
    // Going by whole code points keeps a character outside the 16-bit range in one piece instead
    // of splitting its surrogate pair.
    for (char32_t c : RMOB_Name.toUcs4()) {
        if (c == U' ' || c == U'.' || c == U'-' || unsafeInFileName(c))
            name += QLatin1Char('_');
        else
            name += QString::fromUcs4(&c, 1);
    }
    return name;
}

// Trims blanks and control characters at both ends only. A name that has been through
// ChangedSurname has none left, so for it just the empty case matters, which gives "observer".
QString FileNameSurname(const QString& changedSurname)
{
    qsizetype from = 0, to = changedSurname.size();
    while (from < to && changedSurname[from].unicode() <= 0x20)
        ++from;
    while (to > from && changedSurname[to - 1].unicode() <= 0x20)
        --to;
    const QString name = changedSurname.mid(from, to - from);
    return name.isEmpty() ? QStringLiteral("observer") : name;
}

QString RmobReportFileName(const QString& observer_str, const QString& monthStr, const QString& yearStr)
{
    // Month and year run together: Smith and month 07 give "Smith_07", then the year and
    // "rmob.TXT".
    return observer_str + QLatin1Char('_') + monthStr + yearStr + QStringLiteral("rmob.TXT");
}

QString RmobPictureFileName(const QString& observer_str, const QString& monthStr, const QString& yearStr)
{
    return observer_str + QLatin1Char('_') + monthStr + yearStr + QStringLiteral(".jpg");
}

QString CoordinateText(const QString& deg, const QString& min, const QString& sec, const QString& hemisphere)
{
    // Minutes and seconds are cut to two characters, not rounded, and nothing is padded: 12, 34,
    // 56.7 and East give "12°3456 E".
    return deg + QChar(0x00B0) + min.left(2) + sec.left(2) + QLatin1Char(' ') + hemisphere.left(1);
}

QString ObservingSoftwareText()
{
    return QStringLiteral("Pelorus (PLR v") + ProgramVersion() + QLatin1Char(')');
}

QStringList RmobReportLines(const CountMatrix& Matrix, const QString& monthStr, const ObserverDetails& d)
{
    // The result is one header line, 31 day rows and then the details, in that fixed order.
    QStringList lines;
    QString header = MonthAbbreviation(monthStr) + QLatin1Char('|');
    // Each hour's heading is five characters wide with its bar, to stand above the four-character
    // count and bar in the rows.
    for (int hour = 0; hour < 24; ++hour)
        header += QLatin1Char(' ') + TwoDigits(hour) + QStringLiteral("h|");
    lines.append(header);

    // All 31 rows are written for every month, including days a shorter month does not have.
    for (int day = 1; day <= 31; ++day) {
        QString row = QLatin1Char(' ') + TwoDigits(day) + QLatin1Char('|');
        for (int hour = 0; hour < 24; ++hour) {
            // An hour without a record is written as question marks, which keeps it distinct from
            // an hour with a count of 0.
            const qint32 count = Matrix.at(day, hour);
            row += (count == CountMatrix::NoRecord ? QStringLiteral(" ???") : IntText(count, 4)) +
                   QLatin1Char('|');
        }
        lines.append(row);
    }

    // The observing method and FTP software tags both carry this program's own name and version.
    // The observer's RMOB_Observing_Method entry is not used here, though the picture shows it.
    lines << detail("[Observer]", d.RMOB_First_Name + QLatin1Char(' ') + d.RMOB_Name)
          << detail("[Country]", d.RMOB_Country) << detail("[City]", d.RMOB_City)
          << detail("[Longitude]", CoordinateText(d.RMOB_Longitude_Deg, d.RMOB_Longitude_Min,
                                                  d.RMOB_Longitude_Sec, d.RMOB_Longitude_East_West))
          << detail("[Latitude]", CoordinateText(d.RMOB_Latitude_Deg, d.RMOB_Latitude_Min,
                                                 d.RMOB_Latitude_Sec, d.RMOB_Latitude_North_South))
          << detail("[Longitude GMAP]", d.RMOB_Longitude_GMAP)
          << detail("[Latitude GMAP]", d.RMOB_Latitude_GMAP) << detail("[Frequency]", d.RMOB_Frequency)
          << detail("[Antenna]", d.RMOB_Antenna) << detail("[Azimuth Antenna]", d.RMOB_Azimuth_Deg)
          << detail("[Elevation Antenna]", d.RMOB_Elevation_Deg)
          << detail("[Preamplifier]", d.RMOB_Preamplifier) << detail("[Receiver]", d.RMOB_Receiver)
          << detail("[Observing Method]", ObservingSoftwareText()) << detail("[Computer]", d.RMOB_Computer)
          << detail("[FTP Soft]", ObservingSoftwareText()) << detail("[email]", d.RMOB_email);
    return lines;
}

QByteArray Windows1252(const QString& text)
{
    QByteArray bytes;
    // The UTF-16 length is enough room: each code point gives one byte and takes at least one
    // unit.
    bytes.reserve(text.size());
    for (char32_t c : text.toUcs4())
        bytes.append(windows1252Byte(c));
    return bytes;
}

QByteArray RmobReportBytes(const QStringList& lines)
{
    QByteArray bytes;
    // The last line gets its line end too, and an empty list gives no bytes.
    for (const QString& line : lines)
        bytes += Windows1252(line) + QByteArrayLiteral("\r\n");
    return bytes;
}
