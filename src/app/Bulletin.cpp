// The bulletin's steps of the window: the month's colorgram on Image1, and the hourly report
// file and picture for the RMOB bulletin, drawn and written by the bulletin object from the
// window's period, folders and observer details.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "views/Palette.h"

void TForm1::DrawEmptyRMOBColoredChart()
{
    if (!Image1)
        return;
    const DateTimeParts now = DecodeDateTime(GetUTCTime());
    ::DrawEmptyRMOBColoredChart(Image1->picture(), now.year, now.month);
}

void TForm1::DrawRMOBColoredChart(const QString& FName)
{
    if (!Image1)
        return;
    ProbeHourlyFileAccess();
    const DateTimeParts now = DecodeDateTime(GetUTCTime());
    const QString stopped = bulletin.DrawRMOBColoredChart(Image1->picture(), files.HourlyFileName(), FName,
                                                          now.year, now.month, ColorPalette);
    if (!stopped.isEmpty())
        LogFailure(QStringLiteral("colorgram"), QStringLiteral("drawing the month's colorgram"), stopped);
}

bool TForm1::RMOBUploadOn() const
{
    return Uploaddatahourly1 && Uploaddatahourly1->isChecked();
}

BulletinPeriod TForm1::RMOBPeriod() const
{
    return {period.CurrentYearStr(), period.CurrentMonthStr(), period.CurrentDayStr(), period.CurrentDay()};
}

void TForm1::CreateRMOBFile()
{
    // The e-mail as it is stored, scrambled: read afresh, since the observer form writes it.
    observer.RMOB_email = ReadSetting(QStringLiteral("RMOB"), QStringLiteral("Email"), QString());
    // The changed surname stays in memory until the settings are read again.
    const std::vector<SkippedHourlyLine> skipped =
        bulletin.CreateRMOBFile(RMOBDir, files.HourlyFileName(), RMOBPeriod(), observer);
    for (const SkippedHourlyLine& line : skipped)
        LogFailure(QStringLiteral("rmob-report line %1").arg(line.lineNumber),
                   QStringLiteral("reading line %1 of %2 for the RMOB report")
                       .arg(line.lineNumber)
                       .arg(files.HourlyFileName()),
                   QStringLiteral("left out, %1: \"%2\"").arg(line.why, line.text));
}

void TForm1::CreateRMOBPicture()
{
    bulletin.CreateRMOBPicture(RMOBDir, RMOBPeriod(), observer);
}

void TForm1::SendRMOBFilesOfTheHour()
{
    // Both files are built here, on the window's thread; their transfers run on the upload's
    // worker while detection goes on.
    // A file is queued only once it is on the disk whole, so a report the disk refused never
    // replaces the server's last good copy; the picture is drawn from the report's counts.
    StopCaptureForBulletin();
    bool reportQueued = false;
    RolloverStep(QStringLiteral("writing the RMOB report; nothing is uploaded this hour"), [&] {
        CreateRMOBFile();
        SendFileViaFTP(bulletin.RMOBFileName());
        reportQueued = true;
    });
    if (reportQueued)
        RolloverStep(QStringLiteral("writing the RMOB picture; it is not uploaded this hour"), [this] {
            CreateRMOBPicture();
            SendFileViaFTP(bulletin.RMOBPicturename());
        });
    StartCaptureAfterBulletin();
}
