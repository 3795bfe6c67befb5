#pragma once
// The archive's detections as CSV, for `--export FROM TO` and the history window's "Export…".
//
// One row per detection, in the order of the daily files, under the header
// "start_utc,duration_s,frequency_hz,snr_db,width_hz,class"; start_utc is the daily file's start
// text and the figures have the decimals the file gives them, so a row reads as its data line.

#include "archive/ArchiveDatabase.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Bounds of start texts, from inclusive, to exclusive.
struct ExportRange {
    QString fromText, toText;
};

// FROM and TO are UTC: a day ("2024-03-05", from its start, or to its end for TO) or an ISO 8601
// time ("2024-03-05T07:00:00Z"; no offset means UTC; to the second). Empty, with why in
// `error`, when either cannot be read or TO is before FROM.
std::optional<ExportRange> ParseExportRange(const QString& from, const QString& to, QString* error);

QByteArray ExportHeader();
QByteArray ExportRow(const ArchivedDetection& d);

// Writes the CSV of `range` from the database `fileName`, opened read-only so a running station
// is not disturbed, through `write` in pieces. Returns an empty string, or why it could not.
QString ExportDetections(const QString& fileName, const ExportRange& range,
                         const std::function<void(const QByteArray&)>& write);

// A day ("yyyy-mm-dd") of the archive `fileName` as compact JSON: its detections (as the status
// page lists them, with their class), its 24 hourly counts (null for an hour not finished or not
// kept) and the gaps that overlap it, in UTC texts. Empty when the archive cannot be read.
QByteArray DayJson(const QString& fileName, const QString& day);
