// The turn of an hour, a day, a month and a year: close the period that ended (its line in
// "Hourly.dat", today's charts and their pictures) and open the new one (period fields, data
// files, empty charts). A larger turn runs the next smaller one first. A pass runs the turns it
// finds; so do a hot restart and the end of a run that land in a later hour than the last pass,
// since no pass of theirs will. Also the data files at start-up and at a hot restart, and today's
// charts rebuilt from the daily file.
//
// Every step after the hourly line is guarded on its own: a picture or file that fails is
// logged and the turn goes on, so the period always moves on and no hour is written twice.
#include "base/Numbers.h"
#include "platform/FileInUse.h"
#include "platform/ImageFiles.h"
#include "recording/DataFileFormats.h"
#include "station/Station.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <thread>
#include <tuple>

namespace {
struct RemoveAfter {
    QString path;
    ~RemoveAfter() { QFile::remove(path); }
};
} // namespace

void Station::RolloverStep(const QString& what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("rollover: ") + what, what, QString::fromLocal8Bit(ex.what()));
    }
}

void Station::SavePicture(StationPicture which, const QString& baseName)
{
    const QString bmp = baseName + QStringLiteral(".bmp");
    RemoveAfter cleanup{bmp};
    SaveBmp(views_.Render(which), bmp);
    SaveJpeg(LoadBmp(bmp), baseName + QStringLiteral(".jpg"), ViewJpegQuality);
}

void Station::OpenDetectionFile(DetectionFile which, const QString& fileName)
{
    RolloverStep(QStringLiteral("opening ") + fileName, [&] { files_.Bind(which, fileName); });
}

void Station::DrawTheNewMonthsColorgram()
{
    RolloverStep(QStringLiteral("drawing the new month's colorgram"), [this] {
        DrawEmptyRMOBColoredChart();
        DrawRMOBColoredChart(files_.NamesOf(period_).monthly);
    });
}

void Station::ANewHourHasBegun()
{
    ProbeHourlyFileAccess();
    // Detection lines that a full disk or a refusing folder held back go in now if they can,
    // rather than waiting for the next detection.
    files_.WriteKept();
    // A missing "Hourly.dat" is not created here: the probe has said so to the observer. Its
    // line waits for it.
    HourRecord hour{period_.CurrentYearStr(), period_.CurrentMonthStr(),        period_.CurrentDayStr(),
                    period_.CurrentHourStr(), recorder_.CurrentMeteorCounter(), false};
    RolloverStep(QStringLiteral("writing the hourly line"), [&] {
        hour.written =
            files_.AppendHourlyLine(HourlyLine(hour.year, hour.month, hour.day, hour.hour, hour.count));
    });
    Publish(hour);

    // Today's bars, the finished hour included, on the day of the hour that ended.
    const double day = EncodeDateTime(period_.CurrentYear(), period_.CurrentMonth(), period_.CurrentDay());
    std::vector<HourBar> bars;
    for (int i = 0; i <= 24; ++i)
        bars.push_back(
            {day + i / 24.0 + 1.0 / 48.0, double(recorder_.DailyMeteorCountArray()[static_cast<size_t>(i)])});
    views_.SetBars(day, period_.DayTitle(), bars);
    if (period_.Newday() || period_.NewMonth() || period_.NewYear())
        recorder_.ClearDay();

    RolloverStep(QStringLiteral("saving Last_FreqChart"), [this] {
        SavePicture(StationPicture::FrequencyChart, rootdir_ + QStringLiteral("Last_FreqChart"));
    });
    RolloverStep(QStringLiteral("saving Last_BarChart"), [this] {
        SavePicture(StationPicture::HourlyChart, rootdir_ + QStringLiteral("Last_BarChart"));
    });
    // The month of the hour that ended, named as its pictures are.
    RolloverStep(QStringLiteral("drawing the colorgram"), [this] {
        DrawRMOBColoredChart(DetectionFileNamesIn(ImagesDir_, period_.CurrentYearStr(),
                                                  period_.CurrentMonthStr(), period_.CurrentDayStr())
                                 .monthly);
    });
    RolloverStep(QStringLiteral("saving Last_Hourly"), [this] {
        SavePicture(StationPicture::Colorgram, rootdir_ + QStringLiteral("Last_Hourly"));
    });
    if (RMOBUploadOn())
        SendRMOBFilesOfTheHour();

    if (period_.NewHour() && !period_.Newday() && !period_.NewMonth())
        period_.SetPeriodFields(period_.DataDateTime());
    recorder_.EndHour();
    period_.EndTurn(PeriodTurn::Hour);
}

void Station::ANewDayHasBegun()
{
    ANewHourHasBegun();
    const QString ended =
        ImagesDir_ + period_.CurrentYearStr() + period_.CurrentMonthStr() + period_.CurrentDayStr();
    if (IsOn(SaveDailyRatesCharts_))
        RolloverStep(QStringLiteral("saving the day's rate chart"),
                     [&] { SavePicture(StationPicture::HourlyChart, ended + QStringLiteral("_Rate")); });
    if (IsOn(SaveFMaxCharts_))
        RolloverStep(QStringLiteral("saving the day's frequency chart"),
                     [&] { SavePicture(StationPicture::FrequencyChart, ended + QStringLiteral("_FMax")); });
    if (!period_.NewHour() && period_.Newday() && !period_.NewMonth())
        period_.SetPeriodFields(period_.DataDateTime());
    OpenDetectionFile(DetectionFile::Daily, files_.NamesOf(period_).daily);
    SetTodaysChartsDay(DateOf(period_.DataDateTime()), true, true);
    period_.EndTurn(PeriodTurn::Day);
}

void Station::ANewMonthHasBegun()
{
    ANewDayHasBegun();
    if (IsOn(SaveColorgrams_))
        RolloverStep(QStringLiteral("saving the month's colorgram"), [this] {
            SavePicture(StationPicture::Colorgram, ImagesDir_ + period_.CurrentYearStr() +
                                                       period_.CurrentMonthStr() + QStringLiteral("_col"));
        });
    if (!period_.NewHour() && !period_.Newday() && period_.NewMonth())
        period_.SetPeriodFields(period_.DataDateTime());
    DrawTheNewMonthsColorgram();
    // The hour stays: only the date of the new period is taken over here.
    period_.TakeDateOf(period_.DataDateTime());
    OpenDetectionFile(DetectionFile::Monthly, files_.NamesOf(period_).monthly);
    OpenDetectionFile(DetectionFile::Daily, files_.NamesOf(period_).daily);
    SetTodaysChartsDay(DateOf(period_.DataDateTime()), true, true);
    period_.EndTurn(PeriodTurn::Month);
}

void Station::ANewYearHasBegun()
{
    ANewMonthHasBegun();
    period_.SetPeriodFields(period_.DataDateTime());
    OpenDetectionFile(DetectionFile::Daily, files_.NamesOf(period_).daily);
    OpenDetectionFile(DetectionFile::Yearly, files_.NamesOf(period_).yearly);
    SetTodaysChartsDay(DateOf(period_.DataDateTime()), true, true);
    DrawTheNewMonthsColorgram();
    period_.EndTurn(PeriodTurn::Year);
}

void Station::CheckPeriods()
{
    // Each check against the field's value at that moment: a larger turn moves the fields, so the
    // smaller checks after it in the same pass find nothing more to do.
    const DateTimeParts now = DecodeDateTime(period_.DataDateTime());
    if (now.year != period_.CurrentYear()) {
        period_.MarkTurn(PeriodTurn::Year);
        ANewYearHasBegun();
    }
    if (now.month != period_.CurrentMonth()) {
        period_.MarkTurn(PeriodTurn::Month);
        ANewMonthHasBegun();
    }
    if (now.day != period_.CurrentDay()) {
        period_.MarkTurn(PeriodTurn::Day);
        ANewDayHasBegun();
    }
    if (now.hour != period_.CurrentHour()) {
        period_.MarkTurn(PeriodTurn::Hour);
        ANewHourHasBegun();
    }
}

void Station::RunTheTurnsCrossedBy(TDateTime t, const QString& when)
{
    // Forward only: a clock that stepped back leaves no turn behind it to close, and the restart
    // takes the present as it always has.
    const DateTimeParts at = DecodeDateTime(t);
    if (!PeriodHeard_ || std::tie(at.year, at.month, at.day, at.hour) <=
                             std::tuple<int, int, int, int>(period_.CurrentYear(), period_.CurrentMonth(),
                                                            period_.CurrentDay(), period_.CurrentHour()))
        return;
    // The very checks of a pass at `t`: however many hours lie between, each kind of turn runs
    // once, for the period that was being gathered.
    try {
        period_.ClearTurns();
        period_.SetDataDateTime(t);
        CheckPeriods();
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("turns ") + when, QStringLiteral("closing the period ") + when,
                   QString::fromLocal8Bit(ex.what()));
    }
    period_.ClearTurns();
    // The new period has had no pass yet.
    PeriodHeard_ = false;
}

void Station::EndRunAt(TDateTime end)
{
    RunTheTurnsCrossedBy(end, QStringLiteral("at the end of the run"));
}

void Station::SetTodaysChartsDay(TDateTime midnight, bool clearPoints, bool clearBars)
{
    // A new day's page lists the new day's detections, as its daily file does.
    if (clearPoints)
        ring_.Clear();
    views_.SetTodaysDay(midnight, period_.DayTitle(), clearPoints, clearBars);
}

void Station::InitTodaysCharts()
{
    views_.ResetTodaysCharts(DateOf(period_.StartDateTime()), period_.DayTitle(), StartFrequency_,
                             StopFrequency_);
}

void Station::Read_SN_PeakFandDailyBarChartDatainDailyFile()
{
    // Detections that a full disk still holds back count too: a restart must not drop them from
    // the hour's count or the chart.
    const QStringList notYetWritten = files_.WriteKept() ? QStringList() : files_.KeptDailyLines();
    const QList<QPointF> points = recorder_.RestoreFromDailyFile(
        files_.DailyFileName(), period_.CurrentHour(), failureLog_, notYetWritten);
    views_.AddPoints(points);
    const double midnight = DateOf(period_.StartDateTime());
    std::vector<HourBar> bars;
    for (int h = 0; h < 24 && h < period_.CurrentHour(); ++h)
        bars.push_back({midnight + h / 24.0 + 1.0 / 48.0,
                        double(recorder_.DailyMeteorCountArray()[static_cast<size_t>(h)])});
    views_.AddBars(bars);
    // The list of the latest detections starts from the file too, with the lines it holds back.
    std::vector<DetectionRecord> latest;
    auto add = [&latest](const RestoredDetection& d, const QString& line) {
        DetectionRecord r;
        r.start = d.start;
        r.durationSeconds = d.durationSeconds;
        r.peakFrequency = d.frequency;
        r.signalToNoise = d.signalToNoise;
        r.peakWidth = d.peakWidth;
        r.line = line;
        latest.push_back(r);
    };
    for (const RestoredDetection& d : files_.LatestDetections(LatestDetectionCount))
        add(d, DetectionLine(d.start, d.durationSeconds, d.frequency, d.signalToNoise, d.peakWidth));
    for (const QString& line : notYetWritten)
        if (const std::optional<RestoredDetection> d = ParseDetectionLine(line))
            add(*d, line);
    ring_.Restore(latest);
}

void Station::SetupDataFiles()
{
    files_.SetupDetectionFiles(period_);
    if (QFileInfo::exists(files_.HourlyFileName()))
        ProbeHourlyFileAccess();
    files_.PrepareHourlyFile();
}

void Station::FollowThePeriodWithTheDetectionFiles()
{
    // A restart after audio stalled across midnight finds a new day (or month, or year) that no
    // rollover has opened: without this its detections would go into the files of the day before
    // and today's charts would show yesterday.
    files_.FollowPeriod(period_);
}

bool Station::IsFileInUse(const QString& FileName)
{
    return FileHeldByAnother(FileName);
}

void Station::WaitForFileAccess(const QString& FileName, int MaxMs)
{
    // The one wait of the program that sleeps on the user-interface thread: another program is
    // finishing its work on the file, which takes moments, and nothing may be appended meanwhile.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!IsFileInUse(FileName))
            return;
    } while (Clock::now() - t0 <= std::chrono::milliseconds(MaxMs));
}

void Station::ProbeHourlyFileAccess()
{
    const QString hourly = files_.HourlyFileName();
    bool inUse = false;
    const qint32 handle = OpenFileShared(hourly, &inUse);
    if (handle < 0) {
        if (inUse || IsFileInUse(hourly)) {
            WaitForFileAccess(hourly);
        } else {
            const QString message = QStringLiteral("Impossible to open Hourly.dat.");
            LogFailure(QStringLiteral("hourly-probe"), QStringLiteral("opening ") + hourly, message);
            if (env_.headless)
                std::fprintf(stderr, "pelorus: %s\n", qPrintable(message));
            views_.Warn(StationWarning::HourlyFile, message);
        }
    }
    CloseFileHandle(handle);
}
