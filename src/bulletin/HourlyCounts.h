#pragma once
// Reading the month's counts back out of "Hourly.dat": one header line, then one line per
// finished hour, "yyyy-mm-dd", TAB, the two-digit hour, TAB, the count right-aligned in 3.
//
// Two readers look at those lines, because the report and the colorgram were written against
// different views of them and each must keep its own reading:
// - the report reads three TAB-separated fields and files a malformed hour or count as 0;
// - the colorgram reads by character positions and leaves out a line it cannot read.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <vector>

// Every line of the file, the header first. Throws TextFileError when it cannot be read.
QStringList ReadHourlyLines(const QString& fileName);

// A whole number read from the start of a text the way the data files are read back: leading
// blanks skipped, an optional sign, then the digits up to the first other character; no digit
// at all reads as 0. Values beyond 32 bits are held at the nearest limit.
qint32 LeadingInteger(QStringView text);

// The month's counts by day (1 to 31) and UTC hour (0 to 23); -1 where an hour has no record.
class CountMatrix {
public:
    static constexpr qint32 NoRecord = -1;
    CountMatrix() { cells_.fill(NoRecord); }
    qint32& at(int day, int hour) { return cells_[index(day, hour)]; }
    qint32 at(int day, int hour) const { return cells_[index(day, hour)]; }
    static bool validDay(int day) { return day >= 1 && day <= 31; }
    static bool validHour(int hour) { return hour >= 0 && hour <= 23; }
    bool operator==(const CountMatrix&) const = default;

private:
    // Throws std::out_of_range for a day or hour outside the table.
    static size_t index(int day, int hour);
    std::array<qint32, 31 * 24> cells_{};
};

// A line of the reported month that could not be filed, for the caller to log.
struct SkippedHourlyLine {
    int lineNumber = 0; // 1 is the header
    QString text;
    QString why;
};

// The report's table of the month named by the exact texts `yearStr` (four digits) and
// `monthStr` (two digits). A later line for the same hour overwrites an earlier one; lines of
// other months are ignored. A line of the month whose day lies outside 1-31 or whose hour lies
// outside 0-23 is left out and listed in `skipped`, so one bad line never costs the rest.
CountMatrix ReportMatrix(const QStringList& lines, const QString& yearStr, const QString& monthStr,
                         std::vector<SkippedHourlyLine>* skipped = nullptr);

// One line as the colorgram reads it: characters 1-10 a valid "yyyy-mm-dd" date, the hour from
// character 12 up to the next TAB, the count the rest of the line without blanks, CR or LF.
struct ColorgramRecord {
    int year = 0, month = 0, day = 0;
    qint32 hour = 0, count = 0;
};
// False when the line cannot be read: an invalid date, or no TAB after the hour. `dateRead`
// tells whether the date itself was read (and is in `record`) before the line failed.
bool ParseColorgramLine(const QString& line, ColorgramRecord& record, bool* dateRead = nullptr);
