#pragma once
// The station's records and the data files' lines as the archive stores them.

#include "archive/ArchiveDatabase.h"
#include "station/StationRecords.h"

#include <QStringList>
#include <optional>

// The detection of a data line, `nth` among identical lines; empty when the line cannot be read.
std::optional<ArchivedDetection> DetectionOfLine(const QString& line, int nth);
// A live detection: the figures of its data line, and all the station knows besides.
std::optional<ArchivedDetection> DetectionOfRecord(const DetectionRecord& record, int nth);

// The echo's profile as a BLOB: per pass, seven little-endian IEEE doubles in the order of
// EchoSample (peak level, S/N, peak frequency, width, power, share of the band raised, and 1 for
// a pass in which the detector saw the echo, 0 after its end). A change of EchoSample is a new
// schema version.
QByteArray EncodeProfile(const std::vector<EchoSample>& profile);
std::vector<EchoSample> DecodeProfile(const QByteArray& blob);

// The text of the start of a "yyyy-mm-dd" day, and of the next day's, the bounds of a day's
// detections.
QString DayText(TDateTime day);

// Hours as "Hourly.dat" writes them, its header first: what the colorgram is drawn from.
QStringList HourlyLinesOf(const std::vector<ArchivedHour>& hours);
