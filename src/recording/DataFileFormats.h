#pragma once
// The lines of the data files, as plain text without the line end (the text-file layer adds
// CR LF). Fields are separated by one TAB; numbers use "." and are right-aligned in fixed
// widths, never cut.

#include "base/DateTime.h"

#include <QString>
#include <array>
#include <optional>

// Header of the yearly, monthly and daily detection files.
QString DetectionHeaderLine();
// Header of "Hourly.dat".
QString HourlyHeaderLine();
// Header of "debug.csv": "UTC", "FMax1", "SNMax1", "PW1", ... "PW10", "Prealert2", "Alert2".
QString DebugHeaderLine();

// One finished hour: "yyyy-mm-dd", the two-digit hour, the count right-aligned in 3.
QString HourlyLine(const QString& yearStr, const QString& monthStr, const QString& dayStr,
                   const QString& hourStr, qint32 count);

// The hour an hourly line is for: its date and hour fields, without blanks, joined by TAB; empty
// for a line without them. Two lines for the same hour give the same text.
QString HourOfHourlyLine(const QString& line);

// Duration of a detection of `passes` buffers, in seconds: passes x (bufferSize div 8) / frameRate.
double DetectionDurationSeconds(qint32 passes, qint32 audioInBufferSize, qint32 frameRate);

// One detection: start (date-time text), duration 6:2, peak frequency 5:1, S/N 5:1, width 4:1.
QString DetectionLine(TDateTime start, double durationSeconds, double peakFrequency, double signalToNoise,
                      double peakWidth);

// One pass of the detector: the time, then frequency, level and width (each 5:1) of the ten
// peak records of four values each, in their order, then the pre-alert and alert flags as
// "TRUE" or "FALSE".
QString DebugLine(TDateTime now, const std::array<double, 40>& peaks, bool preAlert, bool alert);

// One detection read back: for today's charts after a restart its start and peak frequency,
// for the status page all its fields.
struct RestoredDetection {
    TDateTime start = 0;
    double frequency = 0;
    double durationSeconds = 0; // 0 where the line's field cannot be read
    double signalToNoise = 0;
    double peakWidth = 0; // 0 where the line has no width
};

// One detection line as DetectionLine writes it: start TAB duration TAB peak frequency TAB S/N
// TAB width. The line is taken on its own, so a short or garbled line never borrows from the
// next one; empty when its start, frequency or S/N cannot be read.
std::optional<RestoredDetection> ParseDetectionLine(const QString& line);

// The three detection files of a period, in the data folder (which ends in a separator):
// "<yyyy>.dat", "<yyyymm>.dat" and "<yyyymmdd>.dat".
struct DetectionFileNames {
    QString yearly, monthly, daily;
};
DetectionFileNames DetectionFileNamesIn(const QString& dataDir, const QString& yearStr,
                                        const QString& monthStr, const QString& dayStr);
// "Hourly.dat" in the data folder.
QString HourlyFileNameIn(const QString& dataDir);
