// The data files at start-up, and the access probe used before "Hourly.dat" is touched.
#include "recording/DataFiles.h"
#include "app/Unit1.h"
#include "platform/FileInUse.h"
#include "recording/DataFileFormats.h"

#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <thread>

// A detection file keeps whatever it holds; a new one starts with the detection header.
void OpenOrCreateDetectionFile(TextFile& file, const QString& name)
{
    file.Assign(name);
    if (QFileInfo::exists(name)) {
        file.Append();
    } else {
        file.Rewrite();
        file.WriteLine(DetectionHeaderLine());
        file.Flush();
    }
    file.Close();
}

void TForm1::SetupDataFiles()
{
    DebugFilename = rootdir + QStringLiteral("debug.csv");
    DebugFile.Assign(DebugFilename);
    DebugFile.Rewrite();
    DebugFile.WriteLine(DebugHeaderLine());
    DebugFile.Close();

    YearlyFileName = DataDir + CurrentYearStr + QStringLiteral(".dat");
    OpenOrCreateDetectionFile(YearlyFile, YearlyFileName);

    if (CurrentMonthStr.size() == 1)
        CurrentMonthStr.prepend(QLatin1Char('0'));
    MonthlyFileName = DataDir + CurrentYearStr + CurrentMonthStr + QStringLiteral(".dat");
    OpenOrCreateDetectionFile(MonthlyFile, MonthlyFileName);

    if (CurrentDayStr.size() == 1)
        CurrentDayStr.prepend(QLatin1Char('0'));
    DailyFileName = DataDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr + QStringLiteral(".dat");
    OpenOrCreateDetectionFile(DailyFile, DailyFileName);

    HourlyFileName = DataDir + QStringLiteral("Hourly.dat");
    if (QFileInfo::exists(HourlyFileName))
        ProbeHourlyFileAccess();

    // The hourly file is not needed to detect: when it cannot be prepared, start-up goes on and
    // the failure is logged.
    try {
        HourlyFile.Assign(HourlyFileName);
        if (QFileInfo::exists(HourlyFileName)) {
            HourlyFile.Append();
        } else {
            HourlyFile.Rewrite();
            HourlyFile.WriteLine(HourlyHeaderLine());
        }
        HourlyFile.Flush();
        HourlyFile.Close();
    } catch (const std::exception& ex) {
        try {
            HourlyFile.Close();
        } catch (const std::exception&) {
        }
        LogFailure(QStringLiteral("hourly-setup"), QStringLiteral("preparing Hourly.dat"),
                   QString::fromLocal8Bit(ex.what()));
    }
}

bool TForm1::IsFileInUse(const QString& FileName)
{
    return FileHeldByAnother(FileName);
}

void TForm1::WaitForFileAccess(const QString& FileName, int MaxMs)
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

void TForm1::ProbeHourlyFileAccess()
{
    bool inUse = false;
    FileHandle = OpenFileShared(HourlyFileName, &inUse);
    if (FileHandle < 0) {
        if (inUse || IsFileInUse(HourlyFileName)) {
            WaitForFileAccess(HourlyFileName);
        } else {
            const QString message = QStringLiteral("Impossible to open Hourly.dat.");
            LogFailure(QStringLiteral("hourly-probe"), QStringLiteral("opening ") + HourlyFileName, message);
            if (env.headless) {
                std::fprintf(stderr, "pelorus: %s\n", qPrintable(message));
            } else if (!HourlyFileMessage) {
                // Not modal: buffers go on being processed while the observer reads it.
                auto* box =
                    new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setModal(false);
                box->show();
                HourlyFileMessage = box;
            }
        }
    }
    CloseFileHandle(FileHandle);
    FileHandle = -1;
}

void TForm1::FollowThePeriodWithTheDetectionFiles()
{
    // A restart after audio stalled across midnight finds a new day (or month, or year) that no
    // rollover has opened: without this its detections would go into the files of the day before
    // and today's charts would show yesterday.
    const QString yearly = DataDir + CurrentYearStr + QStringLiteral(".dat");
    const QString monthly = DataDir + CurrentYearStr + CurrentMonthStr + QStringLiteral(".dat");
    const QString daily = DataDir + CurrentYearStr + CurrentMonthStr + CurrentDayStr + QStringLiteral(".dat");
    if (yearly != YearlyFileName) {
        YearlyFileName = yearly;
        OpenOrCreateDetectionFile(YearlyFile, YearlyFileName);
    }
    if (monthly != MonthlyFileName) {
        MonthlyFileName = monthly;
        OpenOrCreateDetectionFile(MonthlyFile, MonthlyFileName);
    }
    if (daily != DailyFileName) {
        DailyFileName = daily;
        OpenOrCreateDetectionFile(DailyFile, DailyFileName);
    }
}
