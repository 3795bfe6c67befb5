#pragma once
// Reading the month's counts back out of "Hourly.dat": one header line, then one line per
// finished hour, "yyyy-mm-dd", TAB, the two-digit hour, TAB, the count right-aligned in 3.
//
// Two readers look at those lines, because the report and the colorgram were written against
// different views of them and each must keep its own reading:
// - the report reads three TAB-separated fields and files a malformed hour or count as 0;
// - the colorgram reads by character positions and leaves out a line it cannot read.

#include "platform/TextFile.h"

#include <QHash>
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
    bool operator==(const SkippedHourlyLine&) const = default;
};

// The report's table of the month named by the exact texts `yearStr` (four digits) and
// `monthStr` (two digits). A later line for the same hour overwrites an earlier one; lines of
// other months are ignored. A line of the month whose day lies outside 1-31 or whose hour lies
// outside 0-23 is left out and listed in `skipped`, so one bad line never costs the rest.
CountMatrix ReportMatrix(const QStringList& lines, const QString& yearStr, const QString& monthStr,
                         std::vector<SkippedHourlyLine>* skipped = nullptr);

// The report's reading of the lines one at a time, every month kept: what ReportMatrix gives
// for a month is the same whether the lines came in one reading or in several.
class ReportReading {
public:
    // Line `n` (0 is the header, which is not read).
    void take(const QString& line, qsizetype n);
    CountMatrix month(const QString& yearStr, const QString& monthStr,
                      std::vector<SkippedHourlyLine>* skipped = nullptr) const;

private:
    struct Month {
        CountMatrix counts;
        std::vector<SkippedHourlyLine> skipped;
    };
    // By the year's text and the month's text as the date field holds them.
    QHash<QString, Month> months_;
};

// One line as the colorgram reads it: characters 1-10 a valid "yyyy-mm-dd" date, the hour from
// character 12 up to the next TAB, the count the rest of the line without blanks, CR or LF.
struct ColorgramRecord {
    int year = 0, month = 0, day = 0;
    qint32 hour = 0, count = 0;
};
// False when the line cannot be read: an invalid date, or no TAB after the hour. `dateRead`
// tells whether the date itself was read (and is in `record`) before the line failed.
// `memo` keeps the latest date text read and what it gave, so that the hours of one day read
// their date once.
struct ColorgramDateMemo {
    bool seen = false;
    QString text;
    bool valid = false;
    int year = 0, month = 0, day = 0;
};
bool ParseColorgramLine(const QString& line, ColorgramRecord& record, bool* dateRead = nullptr,
                        ColorgramDateMemo* memo = nullptr);

// What the colorgram paints of one month, from the lines of "Hourly.dat".
struct ColorgramCells {
    // The largest count of the month: the top of the scale.
    qint32 MaxColor = 0;
    // The count each hour's last readable line gives; NoRecord where none does.
    CountMatrix counts;
    // The month of the last line whose date was read, which the grid's days follow.
    bool dateSeen = false;
    int gridYear = 0, gridMonth = 0;
    // The first line of the file that cannot be read, as the log tells it; empty when none.
    QString failure;
    bool operator==(const ColorgramCells&) const = default;
};

// The colorgram's reading of the lines one at a time, every month kept, so that a reading in
// several steps gives what one reading of all the lines gives.
class ColorgramReading {
public:
    // Line `n` (0 is the header, which is not read).
    void take(const QString& line, qsizetype n);
    ColorgramCells month(int year, int month) const;

private:
    struct Month {
        qint32 max = 0;
        CountMatrix counts;
    };
    QHash<int, Month> months_; // by year * 100 + month
    ColorgramDateMemo date_;
    bool dateSeen_ = false;
    int lastYear_ = 0, lastMonth_ = 0;
    QString failure_;
};
// The month `year`-`month` as the colorgram reads it from `hourlyLines` (the header first).
ColorgramCells ReadColorgramCells(const QStringList& hourlyLines, int year, int month);

// The counts of "Hourly.dat" that the report and the colorgram need, kept from one reading to
// the next. Each reading reads the whole file, as its bytes, and compares them with those it
// read before: when the file holds them unchanged with whole lines after them (the hourly
// line, or another program's, appended), only the new lines are read; any other difference (a
// line edited, removed or added in the middle, a cut-off last line completed, the file
// replaced) reads every line again. So what the readers are given is always what a reading of
// the whole file as it is now would give, at the cost of a comparison of bytes.
class HourlyHistory {
public:
    // Brings the counts up to what `fileName` holds. Throws TextFileError as reading its lines
    // does (a missing or unreadable file); the counts are then forgotten.
    void Refresh(const QString& fileName);
    // The same with the bytes `fileName` holds, already read.
    void Take(const QString& fileName, const QByteArray& now);
    // As ReportMatrix over the lines of the file at the latest Refresh.
    CountMatrix Report(const QString& yearStr, const QString& monthStr,
                       std::vector<SkippedHourlyLine>* skipped = nullptr) const
    {
        return report_.month(yearStr, monthStr, skipped);
    }
    // As ReadColorgramCells over the lines of the file at the latest Refresh.
    ColorgramCells Colorgram(int year, int month) const { return colorgram_.month(year, month); }
    // How many times every line was read, the first reading included.
    int FullReadings() const { return fullReadings_; }

private:
    void forget();
    BytesReadBefore read_;
    qsizetype lines_ = 0;
    ReportReading report_;
    ColorgramReading colorgram_;
    int fullReadings_ = 0;
};
