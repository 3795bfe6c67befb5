// The start-up sequence and the set-up steps of the application itself.
#include "app/Unit1.h"
#include "base/Sequence.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <functional>

void TForm1::FormCreate()
{
    // Each step runs to its end before the next begins. A step that fails ends the sequence
    // there: the window opens with what was set up so far, and the failure is shown and logged.
    FailedStartupStep = RunSequence(SetUpSteps(true), [this](int number, const std::exception& ex) {
        FailedStartupMessage = QString::fromLocal8Bit(ex.what());
        LogFailure(QStringLiteral("startup"), QStringLiteral("start-up step %1").arg(number),
                   FailedStartupMessage);
        if (env.headless) {
            std::fprintf(stderr, "pelorus: start-up failed: %s\n", ex.what());
        } else {
            auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), FailedStartupMessage,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        }
    });
    // Also after a failed start-up: a station without a screen then shows what went wrong.
    StartStatusPage();
}

std::vector<SequenceStep> TForm1::SetUpSteps(bool startUp)
{
    // One list: the steps of a hot restart, numbered as it reports them, with the start-up's
    // own steps on top of them (numbered as the start-up is). A number of 0 leaves the step out
    // of that sequence.
    struct Step {
        int startUpNumber, restartNumber;
        std::function<void()> action;
    };
    const Step all[] = {
        {1, 1, [this] { InitSysParams(); }},
        {2, 2, [this] { UpdateMainFormcaption(); }},
        {3, 3, [this] { DefineAppDirectories(); }},
        {4, 0,
         [this] {
             DeleteFilesWithPrefixAndExtension(rootdir, QStringLiteral("debug_"), QStringLiteral(".jpg"));
             DeleteFilesWithPrefixAndExtension(rootdir, QStringLiteral("debug_"), QStringLiteral(".csv"));
         }},
        {5, 4, [this] { InitFreezedVariables(); }},
        {6, 5,
         [this] {
             ReadIniFile();
             ReportUnusableBand();
         }},
        {7, 6, [this] { SetUTCStartDateandTimeVars(); }},
        {8, 0, [this] { SetupDataFiles(); }},
        {0, 7, [this] { FollowThePeriodWithTheDetectionFiles(); }},
        {9, 8,
         [this] {
             DrawEmptyRMOBColoredChart();
             DrawRMOBColoredChart(files.MonthlyFileName());
         }},
        {10, 9,
         [this] {
             InitDailyBarChart();
             InitSNandFPeakChart();
             Read_SN_PeakFandDailyBarChartDatainDailyFile();
         }},
        {11, 10, [this] { InitBuffers(); }},
        {12, 0,
         [this] {
             CreateAudioIn1();
             CreateSpectraAhead();
         }},
        {13, 11,
         [this] {
             InitTimeChart();
             InitSpectrogramVerticalScale();
         }},
        {14, 12, [this] { InitVerticalBarsChart(); }},
        {15, 13, [this] { InitImages(); }},
        {16, 14, [this] { InitTimers(); }},
        {17, 15, [this] { InitMainmenu(); }},
        {18, 16, [this] { InitMiscellaneousVars(); }},
        {19, 17, [this] { Action_StartClick(); }},
    };
    std::vector<SequenceStep> steps;
    for (const Step& s : all) {
        const int number = startUp ? s.startUpNumber : s.restartNumber;
        if (number != 0)
            steps.push_back({number, s.action});
    }
    return steps;
}

void TForm1::InitSysParams()
{
    // Every number and date the program writes or reads as text uses "." and the fixed layouts
    // of DateTime.h, whatever the machine's regional settings.
    QLocale::setDefault(QLocale::c());
}

void TForm1::UpdateMainFormcaption()
{
    setWindowTitle(QStringLiteral("Pelorus (PLR)  v1.13"));
}

void TForm1::DefineAppDirectories()
{
    QString root = env.rootDir.isEmpty() ? DefaultRootFolder() : env.rootDir;
    root = QDir::cleanPath(QDir(root).absolutePath());
    QDir().mkpath(root);
    rootdir = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    DataDir = rootdir + QStringLiteral("data/");
    ImagesDir = rootdir + QStringLiteral("images/");
    RMOBDir = rootdir + QStringLiteral("RMOB/");
    // One level each; a folder that cannot be made shows up at the first file written in it.
    for (const QString& dir : {DataDir, ImagesDir, RMOBDir})
        if (!QFileInfo::exists(dir))
            QDir().mkdir(dir);
    failureLog.setFileName(rootdir + QStringLiteral("pelorus.log"));
    upload.keepUnsentIn(rootdir + QStringLiteral("pelorus.unsent"));
    files.SetFolders(rootdir, DataDir);
}

void TForm1::DeleteFilesWithPrefixAndExtension(const QString& Dir, const QString& Prefix,
                                               const QString& Extension)
{
    const QDir dir(Dir);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files) {
        const QString name = fi.fileName();
        if (name.size() >= Prefix.size() + Extension.size() && name.startsWith(Prefix, Qt::CaseInsensitive) &&
            name.endsWith(Extension, Qt::CaseInsensitive))
            if (!QFile::remove(fi.absoluteFilePath()))
                throw std::runtime_error(
                    QStringLiteral("Cannot delete file %1.").arg(fi.absoluteFilePath()).toStdString());
    }
}

void TForm1::InitFreezedVariables()
{
    FR = 4000;
    AudioInBufferSize = 32768;
    // PASNThresHold, PADeltaPP, ASNThresHold, ADeltaPFMin and ADeltaPFMax: the design values.
    detector.SetThresholds(DetectorThresholds{});
}
