#pragma once
// The bulletin subsystem: the monthly report file, the bulletin's picture and the month's
// colorgram, with what they leave behind for each other (the count table `Matrix`, the file-name
// surname `observer_str`, the two file names, `MaxColor`).
//
// The rule callers rely on: CreateRMOBPicture draws the table the latest CreateRMOBFile built,
// so the picture and the report of one hour always show the same counts. Nothing here knows the
// window; the caller hands in the folders, the period and the observer's details. Both the
// report and the colorgram read "Hourly.dat" at every call, and keep what they read of it, so a
// call reads again only the lines that changed since the last (HourlyHistory).

#include "bulletin/Colorgram.h"
#include "bulletin/HourlyCounts.h"
#include "bulletin/ObserverDetails.h"
#include "bulletin/RmobPicture.h"

#include <QSet>
#include <QString>
#include <vector>

class Bulletin {
public:
    // Rewrites the month's report in `RMOBDir` (which ends in a separator) from the counts in
    // `HourlyFileName`. `details.RMOB_Name` becomes the changed surname, as the report and the
    // picture show it; `details.RMOB_email` goes into the last line as it stands. Returns the
    // lines of the month that could not be filed and were left out, for the caller to log: each
    // once in the life of this object, though it is left out of every hour's report, so one bad
    // line is not logged again every hour of the run.
    // Throws (std::exception) when "Hourly.dat" cannot be read or the report cannot be written;
    // a report already in place then stays as it was.
    std::vector<SkippedHourlyLine> CreateRMOBFile(const QString& RMOBDir, const QString& HourlyFileName,
                                                  const BulletinPeriod& period, ObserverDetails& details);
    // Draws and saves the month's picture in `RMOBDir` from the table of the latest report.
    // Throws when the period's day lies outside 1-31 or the picture cannot be written.
    void CreateRMOBPicture(const QString& RMOBDir, const BulletinPeriod& period,
                           const ObserverDetails& details);

    // Draws the colorgram from `HourlyFileName` (unreadable: no cells, frame and scale still
    // drawn) and keeps its MaxColor. Returns why the painting of cells stopped early, or empty.
    QString DrawRMOBColoredChart(Bitmap& canvas, const QString& HourlyFileName, const QString& FName,
                                 int currentYear, int currentMonth, const ColorTable& palette);

    const CountMatrix& Matrix() const { return Matrix_; }
    // The counts of "Hourly.dat" both readings share.
    const HourlyHistory& history() const { return history_; }
    const QString& observer_str() const { return observer_str_; }
    // Full paths of the latest report and picture; empty before the first of each.
    const QString& RMOBFileName() const { return RMOBFileName_; }
    const QString& RMOBPicturename() const { return RMOBPicturename_; }
    qint32 MaxColor() const { return MaxColor_; }

private:
    HourlyHistory history_;
    CountMatrix Matrix_;
    QString observer_str_;
    QString RMOBFileName_;
    QString RMOBPicturename_;
    qint32 MaxColor_ = 0;
    // The left-out lines already returned: file, line number and text.
    QSet<QString> skippedTold_;
};
