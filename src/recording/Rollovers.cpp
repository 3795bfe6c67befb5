// The turn of an hour, a day, a month and a year: close the period that ended (its line in
// "Hourly.dat", today's charts and their pictures) and open the new one (period fields, data
// files, empty charts). A larger turn runs the next smaller one first.
//
// Every step after the hourly line is guarded on its own: a picture or file that fails is
// logged and the turn goes on, so the period always moves on and no hour is written twice.
#include "base/Numbers.h"
#include "app/Unit1.h"
#include "platform/DayCharts.h"
#include "recording/DataFileFormats.h"
#include "recording/DataFiles.h"

#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QScatterSeries>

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
    SaveBmp(view->grab().toImage(), bmp);
    Bmp2Jpeg(bmp, baseName + QStringLiteral(".jpg"));
}

void TForm1::SaveImagePicture(ImageControl* image, const QString& baseName)
{
    const QString bmp = baseName + QStringLiteral(".bmp");
    RemoveAfter cleanup{bmp};
    SaveBmp(image->picture().image(), bmp);
    Bmp2Jpeg(bmp, baseName + QStringLiteral(".jpg"));
}

void TForm1::OpenDetectionFile(TextFile& file, const QString& fileName)
{
    RolloverStep(QStringLiteral("opening ") + fileName, [&] { OpenOrCreateDetectionFile(file, fileName); });
}

void TForm1::ANewHourHasBegun()
{
    HourlyFileName = DataDir + QStringLiteral("Hourly.dat");
    ProbeHourlyFileAccess();
    // A missing "Hourly.dat" is not created here: the probe has said so to the observer.
    RolloverStep(QStringLiteral("writing the hourly line"), [this] {
        HourlyFile.Assign(HourlyFileName);
        if (QFileInfo::exists(HourlyFileName)) {
            try {
                HourlyFile.Append();
                HourlyFile.WriteLine(HourlyLine(CurrentYearStr, CurrentMonthStr, CurrentDayStr,
                                                CurrentHourStr, CurrentMeteorCounter));
                HourlyFile.Flush();
            } catch (...) {
                HourlyFile.Close();
                throw;
            }
            HourlyFile.Close();
        }
    });

    // Today's bars, the finished hour included, on the day of the hour that ended.
    Series6->clear();
    const double day = EncodeDateTime(CurrentYear, CurrentMonth, CurrentDay);
    Chart5BottomAxis->setDay(day, PeriodDayTitle());
    for (int i = 0; i <= 24; ++i) {
        Series6->addBar(day + i / 24.0 + 1.0 / 48.0, DailyMeteorCountArray[static_cast<size_t>(i)]);
        if (Newday || NewMonth || NewYear)
            DailyMeteorCountArray[static_cast<size_t>(i)] = 0;
    }

    RolloverStep(QStringLiteral("saving Last_FreqChart"),
                 [this] { SaveWidgetPicture(Chart2, rootdir + QStringLiteral("Last_FreqChart")); });
    RolloverStep(QStringLiteral("saving Last_BarChart"),
                 [this] { SaveWidgetPicture(Chart5, rootdir + QStringLiteral("Last_BarChart")); });
    if (Image1)
        RolloverStep(QStringLiteral("saving Last_Hourly"),
                     [this] { SaveImagePicture(Image1, rootdir + QStringLiteral("Last_Hourly")); });

    if (NewHour && !Newday && !NewMonth)
        SetPeriodFields(DataDateTime);
    CurrentMeteorCounter = 0;
    NewHour = false;
}

void TForm1::ANewDayHasBegun()
{
    ANewHourHasBegun();
    const QString ended = ImagesDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr;
    if (IsOn(SaveDailyRatesCharts))
        RolloverStep(QStringLiteral("saving the day's rate chart"),
                     [&] { SaveWidgetPicture(Chart5, ended + QStringLiteral("_Rate")); });
    if (IsOn(SaveFMaxCharts))
        RolloverStep(QStringLiteral("saving the day's frequency chart"),
                     [&] { SaveWidgetPicture(Chart2, ended + QStringLiteral("_FMax")); });
    if (!NewHour && Newday && !NewMonth)
        SetPeriodFields(DataDateTime);
    DailyFileName = DataDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr + QStringLiteral(".dat");
    OpenDetectionFile(DailyFile, DailyFileName);
    SetTodaysChartsDay(DateOf(DataDateTime), true, true);
    Newday = false;
}

void TForm1::ANewMonthHasBegun()
{
    ANewDayHasBegun();
    if (IsOn(SaveColorgrams) && Image1)
        RolloverStep(QStringLiteral("saving the month's colorgram"), [this] {
            SaveImagePicture(Image1, ImagesDir + CurrentYearStr + CurrentMonthStr + QStringLiteral("_col"));
        });
    if (!NewHour && !Newday && NewMonth)
        SetPeriodFields(DataDateTime);
    // The hour stays: only the date of the new period is taken over here.
    const quint16 hour = CurrentHour;
    const QString hourStr = CurrentHourStr;
    SetPeriodFields(DataDateTime);
    CurrentHour = hour;
    CurrentHourStr = hourStr;
    MonthlyFileName = DataDir + CurrentYearStr + CurrentMonthStr + QStringLiteral(".dat");
    OpenDetectionFile(MonthlyFile, MonthlyFileName);
    DailyFileName = DataDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr + QStringLiteral(".dat");
    OpenDetectionFile(DailyFile, DailyFileName);
    SetTodaysChartsDay(DateOf(DataDateTime), true, true);
    NewMonth = false;
}

void TForm1::ANewYearHasBegun()
{
    ANewMonthHasBegun();
    SetPeriodFields(DataDateTime);
    DailyFileName = DataDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr + QStringLiteral(".dat");
    OpenDetectionFile(DailyFile, DailyFileName);
    YearlyFileName = DataDir + CurrentYearStr + QStringLiteral(".dat");
    OpenDetectionFile(YearlyFile, YearlyFileName);
    SetTodaysChartsDay(DateOf(DataDateTime), true, true);
    NewYear = false;
}

void TForm1::CheckPeriods()
{
    // Each check against the field's value at that moment: a larger turn moves the fields, so the
    // smaller checks after it in the same pass find nothing more to do.
    const DateTimeParts now = DecodeDateTime(DataDateTime);
    if (now.year != CurrentYear) {
        NewYear = true;
        ANewYearHasBegun();
    }
    if (now.month != CurrentMonth) {
        NewMonth = true;
        ANewMonthHasBegun();
    }
    if (now.day != CurrentDay) {
        Newday = true;
        ANewDayHasBegun();
    }
    if (now.hour != CurrentHour) {
        NewHour = true;
        ANewHourHasBegun();
    }
}
