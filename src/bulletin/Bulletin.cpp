/*
 * Turns the hourly counts into the month's report, its picture and the on-screen colorgram. The
 * report step sets the table and the surname that the picture step reads, so it runs first, for
 * the same period. The colorgram step takes its cells from the shared history instead and leaves
 * that table alone.
 */
#include "bulletin/Bulletin.h"

#include "bulletin/RmobPicture.h"
#include "bulletin/RmobReport.h"
#include "platform/WholeFile.h"

#include <exception>

std::vector<SkippedHourlyLine> Bulletin::CreateRMOBFile(const QString& RMOBDir, const QString& HourlyFileName,
                                                        const BulletinPeriod& period,
                                                        ObserverDetails& details)
{
    // Emptied before anything can throw, so a failed refresh does not leave the previous hour's
    // counts for a picture drawn afterwards.
    Matrix_ = CountMatrix();
    details.RMOB_Name = ChangedSurname(details.RMOB_Name);
    observer_str_ = FileNameSurname(details.RMOB_Name);
    RMOBFileName_ =
        RMOBDir + RmobReportFileName(observer_str_, period.CurrentMonthStr, period.CurrentYearStr);

    // The whole text is built before the file is touched, and the file is replaced only once all
    // of it is on the disk: a failure throws with the previous report in place, before anything
    // of the hour is queued for the upload.
    std::vector<SkippedHourlyLine> skipped;
    history_.Refresh(HourlyFileName);
    Matrix_ = history_.Report(period.CurrentYearStr, period.CurrentMonthStr, &skipped);
    WriteWholeFile(RMOBFileName_, RmobReportBytes(RmobReportLines(Matrix_, period.CurrentMonthStr, details)));
    std::vector<SkippedHourlyLine> untold;
    // The key holds both line number and text, so a line edited in place is returned once more. It
    // is built before the move empties the line's text.
    for (SkippedHourlyLine& line : skipped) {
        const QString key = HourlyFileName + QLatin1Char('\n') + QString::number(line.lineNumber) +
                            QLatin1Char('\n') + line.text;
        if (!skippedTold_.contains(key)) {
            skippedTold_.insert(key);
            untold.push_back(std::move(line));
        }
    }
    return untold;
}

void Bulletin::CreateRMOBPicture(const QString& RMOBDir, const BulletinPeriod& period,
                                 const ObserverDetails& details)
{
    const Bitmap picture = DrawRMOBPicture(Matrix_, period, details);
    RMOBPicturename_ =
        RMOBDir + RmobPictureFileName(observer_str_, period.CurrentMonthStr, period.CurrentYearStr);
    SaveRMOBPicture(picture, RMOBPicturename_);
}

QString Bulletin::DrawRMOBColoredChart(Bitmap& canvas, const QString& HourlyFileName, const QString& FName,
                                       int currentYear, int currentMonth, const ColorTable& palette)
{
    QString unreadable;
    try {
        history_.Refresh(HourlyFileName);
    } catch (const std::exception& ex) {
        unreadable = QString::fromLocal8Bit(ex.what());
    }
    const auto [FY, FM] = ColorgramMonthOf(FName);
    const ColorgramCells cells = unreadable.isEmpty() ? history_.Colorgram(FY, FM) : ColorgramCells();
    // A null pointer, not an empty table, tells the painter that the file was unreadable;
    // MaxColor_ then becomes 0, and the exception's text is returned in place of the painter's
    // general one.
    const ColorgramDrawing drawn = PaintRMOBColoredChart(canvas, unreadable.isEmpty() ? &cells : nullptr,
                                                         currentYear, currentMonth, palette);
    MaxColor_ = drawn.MaxColor;
    return unreadable.isEmpty() ? drawn.failure : unreadable;
}
