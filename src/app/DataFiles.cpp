// The data files at start-up and at a hot restart, and the access probe used before
// "Hourly.dat" is touched, with its warning to the observer.
#include "app/Unit1.h"
#include "platform/FileInUse.h"

#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <thread>

void TForm1::SetupDataFiles()
{
    files.SetupDetectionFiles(period);
    if (QFileInfo::exists(files.HourlyFileName()))
        ProbeHourlyFileAccess();
    files.PrepareHourlyFile();
}

void TForm1::FollowThePeriodWithTheDetectionFiles()
{
    // A restart after audio stalled across midnight finds a new day (or month, or year) that no
    // rollover has opened: without this its detections would go into the files of the day before
    // and today's charts would show yesterday.
    files.FollowPeriod(period);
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
    const QString hourly = files.HourlyFileName();
    bool inUse = false;
    FileHandle = OpenFileShared(hourly, &inUse);
    if (FileHandle < 0) {
        if (inUse || IsFileInUse(hourly)) {
            WaitForFileAccess(hourly);
        } else {
            const QString message = QStringLiteral("Impossible to open Hourly.dat.");
            LogFailure(QStringLiteral("hourly-probe"), QStringLiteral("opening ") + hourly, message);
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
