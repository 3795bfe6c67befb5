#pragma once
// The lines of the data files, as plain text without the line end (the text-file layer adds
// CR LF). Fields are separated by one TAB; numbers use "." and are right-aligned in fixed
// widths, never cut.

#include "base/DateTime.h"

#include <QString>
#include <array>

// Header of the yearly, monthly and daily detection files.
QString DetectionHeaderLine();
// Header of "Hourly.dat".
QString HourlyHeaderLine();
// Header of "debug.csv": "UTC", "FMax1", "SNMax1", "PW1", ... "PW10", "Prealert2", "Alert2".
QString DebugHeaderLine();

// One finished hour: "yyyy-mm-dd", the two-digit hour, the count right-aligned in 3.
QString HourlyLine(const QString& yearStr, const QString& monthStr, const QString& dayStr,
                   const QString& hourStr, qint32 count);

// Duration of a detection of `passes` buffers, in seconds: passes x (bufferSize div 8) / frameRate.
double DetectionDurationSeconds(qint32 passes, qint32 audioInBufferSize, qint32 frameRate);

// One detection: start (date-time text), duration 6:2, peak frequency 5:1, S/N 5:1, width 4:1.
QString DetectionLine(TDateTime start, double durationSeconds, double peakFrequency, double signalToNoise,
                      double peakWidth);

// One pass of the detector: the time, then frequency, level and width (each 5:1) of the ten
// peak records of four values each, in their order, then the pre-alert and alert flags as
// "TRUE" or "FALSE".
QString DebugLine(TDateTime now, const std::array<double, 40>& peaks, bool preAlert, bool alert);
