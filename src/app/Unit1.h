#pragma once
// TForm1, the main window. It owns every setting, buffer, counter, file name, flag and component
// of a detection run for the life of the program, and its methods run the program's fixed
// sequences: start-up, the buffer pass, the rollovers. The methods are defined by subsystem, in
// the folder they belong to (app/, audio/, dsp/, recording/, bulletin/, views/); computation with
// a plain interface lives outside the window and is called from here.
//
// Everything runs on the user-interface thread. No method spins a nested event loop: a pass
// never runs inside another pass, and a hot restart asked for inside a pass runs after it.

#include "app/DateTime.h"
#include "app/Environment.h"
#include "app/FailureLog.h"
#include "app/UtcClock.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QFrame;
class QStatusBar;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window as designed and runs the start-up sequence.
    explicit TForm1(Environment env, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Environment: root folder, clock, failure log ----
    Environment env;
    FailureLog failureLog;
    UtcClock& clock() const { return *env.clock; }
    // Writes a swallowed failure to pelorus.log (at most once a minute per cause).
    void LogFailure(const QString& cause, const QString& what, const QString& why);

    // ---- Start-up and shutdown (app/Startup.cpp, app/Unit1.cpp) ----
    void FormCreate();
    void InitSysParams();
    void UpdateMainFormcaption();
    void DefineAppDirectories();
    void DeleteFilesWithPrefixAndExtension(const QString& Dir, const QString& Prefix, const QString& Extension);
    void InitFreezedVariables();
    void Action_ExitClick();
    void FormClose();
    // Number of the start-up step that failed, 0 when the start-up ran to its end.
    int FailedStartupStep = 0;
    QString FailedStartupMessage;

    // ---- Folders (each ends in a separator, so file names are appended directly) ----
    QString rootdir;
    QString DataDir;
    QString ImagesDir;
    QString RMOBDir;

    // ---- Fixed values of InitFreezedVariables ----
    qint32 FR = 0;                 // capture rate, samples per second
    qint32 AudioInBufferSize = 0;  // size unit of every signal buffer
    double PASNThresHold = 0;      // pre-alert S/N threshold, dB
    double PADeltaPP = 0;          // least rise over the previous spectrum for a pre-alert, dB
    double ASNThresHold = 0;       // alert S/N threshold, dB
    double ADeltaPFMin = 0;        // lowest offset of a confirming peak, Hz
    double ADeltaPFMax = 0;        // highest offset of a confirming peak, Hz

    // ---- UTC clock and the period being gathered (app/UtcPeriod.cpp) ----
    TDateTime GetUTCTime() const;
    void SetUTCStartDateandTimeVars();
    // Moves the four period numbers and their texts to the given time.
    void SetPeriodFields(TDateTime t);
    TDateTime StartDateTime = 0;
    TDateTime DataDateTime = 0;
    quint16 CurrentYear = 0, CurrentMonth = 0, CurrentDay = 0, CurrentHour = 0;
    QString CurrentYearStr, CurrentMonthStr, CurrentDayStr, CurrentHourStr;

    // ---- Main menu ----
    QMenu* Detection1 = nullptr;
    QAction* Action_Start = nullptr;
    QAction* Action_Stop = nullptr;
    QAction* Action_Exit = nullptr;
    QMenu* Audio1 = nullptr;
    QAction* Mixer1 = nullptr; // "Select Audio input"
    QMenu* RMOB1 = nullptr;
    QAction* EditUserForm1 = nullptr;
    QAction* Uploaddatahourly1 = nullptr; // "Upload data to RMOB"
    QAction* About1 = nullptr;

    // ---- Window controls ----
    QWidget* ClientArea = nullptr; // the 1008 x 709 client area
    QFrame* Panel1 = nullptr;      // fills the client area and carries every view and control
    QStatusBar* StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMainMenu();
    bool closing_ = false;
};
