// The turn of an hour, a day, a month and a year: close the period that ended (its line in
// "Hourly.dat", today's charts and their pictures) and open the new one (period fields, data
// files, empty charts). A larger turn runs the next smaller one first.
//
// Every step after the hourly line is guarded on its own: a picture or file that fails is
// logged and the turn goes on, so the period always moves on and no hour is written twice.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/DayCharts.h"
#include "platform/WindowCapture.h"
#include "recording/DataFileFormats.h"

#include <QChartView>
#include <QFile>
#include <QLineSeries>

namespace {

struct RemoveAfter {
    QString path;
    ~RemoveAfter() { QFile::remove(path); }
};

} // namespace

void TForm1::RolloverStep(const QString& what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("rollover: ") + what, what, QString::fromLocal8Bit(ex.what()));
    }
}

void TForm1::SaveWidgetPicture(QWidget* view, const QString& baseName)
{
    const QString bmp = baseName + QStringLiteral(".bmp");
    RemoveAfter cleanup{bmp};
    SaveBmp(RenderWidget(view), bmp);
    Bmp2Jpeg(bmp, baseName + QStringLiteral(".jpg"));
}

void TForm1::SaveImagePicture(ImageControl* image, const QString& baseName)
{
    const QString bmp = baseName + QStringLiteral(".bmp");
    RemoveAfter cleanup{bmp};
    SaveBmp(image->picture().image(), bmp);
    Bmp2Jpeg(bmp, baseName + QStringLiteral(".jpg"));
}

void TForm1::OpenDetectionFile(DetectionFile which, const QString& fileName)
{
    RolloverStep(QStringLiteral("opening ") + fileName, [&] { files.Bind(which, fileName); });
}

void TForm1::DrawTheNewMonthsColorgram()
{
    RolloverStep(QStringLiteral("drawing the new month's colorgram"), [this] {
        DrawEmptyRMOBColoredChart();
        DrawRMOBColoredChart(files.NamesOf(period).monthly);
    });
}

void TForm1::ANewHourHasBegun()
{
    ProbeHourlyFileAccess();
    // Detection lines that a full disk or a refusing folder held back go in now if they can,
    // rather than waiting for the next detection.
    files.WriteKept();
    // A missing "Hourly.dat" is not created here: the probe has said so to the observer. Its
    // line waits for it.
    RolloverStep(QStringLiteral("writing the hourly line"), [this] {
        files.AppendHourlyLine(HourlyLine(period.CurrentYearStr(), period.CurrentMonthStr(),
                                          period.CurrentDayStr(), period.CurrentHourStr(),
                                          recorder.CurrentMeteorCounter()));
    });

    // Today's bars, the finished hour included, on the day of the hour that ended.
    Series6->clear();
    const double day = EncodeDateTime(period.CurrentYear(), period.CurrentMonth(), period.CurrentDay());
    Chart5BottomAxis->setDay(day, period.DayTitle());
    for (int i = 0; i <= 24; ++i)
        Series6->addBar(day + i / 24.0 + 1.0 / 48.0,
                        recorder.DailyMeteorCountArray()[static_cast<size_t>(i)]);
    if (period.Newday() || period.NewMonth() || period.NewYear())
        recorder.ClearDay();

    RolloverStep(QStringLiteral("saving Last_FreqChart"),
                 [this] { SaveWidgetPicture(Chart2, rootdir + QStringLiteral("Last_FreqChart")); });
    RolloverStep(QStringLiteral("saving Last_BarChart"),
                 [this] { SaveWidgetPicture(Chart5, rootdir + QStringLiteral("Last_BarChart")); });
    // The month of the hour that ended, named as its pictures are.
    RolloverStep(QStringLiteral("drawing the colorgram"), [this] {
        DrawRMOBColoredChart(DetectionFileNamesIn(ImagesDir, period.CurrentYearStr(),
                                                  period.CurrentMonthStr(), period.CurrentDayStr())
                                 .monthly);
    });
    if (Image1)
        RolloverStep(QStringLiteral("saving Last_Hourly"),
                     [this] { SaveImagePicture(Image1, rootdir + QStringLiteral("Last_Hourly")); });
    if (RMOBUploadOn())
        SendRMOBFilesOfTheHour();

    if (period.NewHour() && !period.Newday() && !period.NewMonth())
        period.SetPeriodFields(period.DataDateTime());
    recorder.EndHour();
    period.EndTurn(PeriodTurn::Hour);
}

void TForm1::ANewDayHasBegun()
{
    ANewHourHasBegun();
    const QString ended =
        ImagesDir + period.CurrentYearStr() + period.CurrentMonthStr() + period.CurrentDayStr();
    if (IsOn(SaveDailyRatesCharts))
        RolloverStep(QStringLiteral("saving the day's rate chart"),
                     [&] { SaveWidgetPicture(Chart5, ended + QStringLiteral("_Rate")); });
    if (IsOn(SaveFMaxCharts))
        RolloverStep(QStringLiteral("saving the day's frequency chart"),
                     [&] { SaveWidgetPicture(Chart2, ended + QStringLiteral("_FMax")); });
    if (!period.NewHour() && period.Newday() && !period.NewMonth())
        period.SetPeriodFields(period.DataDateTime());
    OpenDetectionFile(DetectionFile::Daily, files.NamesOf(period).daily);
    SetTodaysChartsDay(DateOf(period.DataDateTime()), true, true);
    period.EndTurn(PeriodTurn::Day);
}

void TForm1::ANewMonthHasBegun()
{
    ANewDayHasBegun();
    if (IsOn(SaveColorgrams) && Image1)
        RolloverStep(QStringLiteral("saving the month's colorgram"), [this] {
            SaveImagePicture(Image1, ImagesDir + period.CurrentYearStr() + period.CurrentMonthStr() +
                                         QStringLiteral("_col"));
        });
    if (!period.NewHour() && !period.Newday() && period.NewMonth())
        period.SetPeriodFields(period.DataDateTime());
    DrawTheNewMonthsColorgram();
    // The hour stays: only the date of the new period is taken over here.
    period.TakeDateOf(period.DataDateTime());
    OpenDetectionFile(DetectionFile::Monthly, files.NamesOf(period).monthly);
    OpenDetectionFile(DetectionFile::Daily, files.NamesOf(period).daily);
    SetTodaysChartsDay(DateOf(period.DataDateTime()), true, true);
    period.EndTurn(PeriodTurn::Month);
}

void TForm1::ANewYearHasBegun()
{
    ANewMonthHasBegun();
    period.SetPeriodFields(period.DataDateTime());
    OpenDetectionFile(DetectionFile::Daily, files.NamesOf(period).daily);
    OpenDetectionFile(DetectionFile::Yearly, files.NamesOf(period).yearly);
    SetTodaysChartsDay(DateOf(period.DataDateTime()), true, true);
    DrawTheNewMonthsColorgram();
    period.EndTurn(PeriodTurn::Year);
}

void TForm1::CheckPeriods()
{
    // Each check against the field's value at that moment: a larger turn moves the fields, so the
    // smaller checks after it in the same pass find nothing more to do.
    const DateTimeParts now = DecodeDateTime(period.DataDateTime());
    if (now.year != period.CurrentYear()) {
        period.MarkTurn(PeriodTurn::Year);
        ANewYearHasBegun();
    }
    if (now.month != period.CurrentMonth()) {
        period.MarkTurn(PeriodTurn::Month);
        ANewMonthHasBegun();
    }
    if (now.day != period.CurrentDay()) {
        period.MarkTurn(PeriodTurn::Day);
        ANewDayHasBegun();
    }
    if (now.hour != period.CurrentHour()) {
        period.MarkTurn(PeriodTurn::Hour);
        ANewHourHasBegun();
    }
}
