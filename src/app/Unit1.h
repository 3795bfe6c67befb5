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
#include "dsp/ksMath.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class DayAxis;
class DayBarSeries;
class QAction;
class QChartView;
class QScatterSeries;
class QValueAxis;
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

    // ---- Settings read from the settings file (app/Settings.cpp) ----
    qint32 WD = 0;                       // wave-input device number
    qint32 SpectrogramAmplitudeSpan = 20; // colour span, dB
    qint32 AmplitudeMin = 0;             // power drawn with the first palette colour, dB
    qint32 AmplitudeMax = 40;            // power drawn with the last palette colour, dB
    qint32 StartFrequency = 600;         // lower band edge, Hz
    qint32 StopFrequency = 800;          // upper band edge, Hz
    qint32 Sensitivity = 50;             // detection sensitivity 0..100
    QString SaveBurstImages, SaveDailyRatesCharts, SaveFMaxCharts, SaveSpectrograms, SaveColorgrams,
        SavepingImages;                  // image-saving switches, "True" or "False"
    QString RMOBFormComplete, SendDataToRMOB;
    QString RMOB_First_Name, RMOB_Name, RMOB_Country, RMOB_City, RMOB_Longitude_Deg, RMOB_Longitude_Min,
        RMOB_Longitude_Sec, RMOB_Longitude_East_West, RMOB_Latitude_Deg, RMOB_Latitude_Min, RMOB_Latitude_Sec,
        RMOB_Latitude_North_South, RMOB_Longitude_GMAP, RMOB_Latitude_GMAP, RMOB_Frequency, RMOB_Antenna,
        RMOB_Observing_Method, RMOB_Preamplifier, RMOB_Receiver, RMOB_Computer, RMOB_email, RMOB_Azimuth_Deg,
        RMOB_Elevation_Deg;

    // ---- Signal buffers, sized by InitBuffers (dsp/) ----
    std::vector<qint16> TimeBuffer;            // latest capture buffer
    std::vector<qint32> TimeBufferInt;         // sliding window of the latest samples
    std::vector<TksComplex> FFTBuffer;         // windowed samples, then their transform
    std::vector<double> PowerSpectrum;         // level of each bin, dB
    std::vector<double> Selected_Spectrum;     // the analysed band of PowerSpectrum
    std::vector<double> Last_Selected_Spectrum; // band of the previous pass; [0] == 0: none yet
    std::array<qint32, 30> MainLoopDurationArray{};
    qint32 MainLoopCounter = 0;
    double MainLoopMeanDuration = 0;

    // ---- Working state of a run (InitMiscellaneousVars) ----
    bool ViewProcessing = false;
    qint32 DebugMaxLines = 0;
    double SpectrumResol = 0;    // Hz per bin
    qint32 start_bin = 0, stop_bin = 0;
    qint32 LastMinute = -1;      // minute of the latest spectrogram time mark
    bool NewHour = false, Newday = false, NewMonth = false, NewYear = false;
    double InterPeaksMin = 0;    // least spacing of listed peaks, Hz

    // ---- Detector state ----
    bool PreAlert2 = false, Alert2 = false;
    double PAFreq2 = 0, PAPeakSN2 = 0, PAPeakW2 = 0;
    qint32 Meteorduration2 = 0;
    TDateTime MeteorStartDateTime2 = 0, MeteorStopDateTime2 = 0;
    double MeteorPeakFrequency2 = 0, MeteorPeakSN2 = 0, MeteorpeakWidthmax2 = 0;
    double AveragePower = 0;
    std::array<double, 40> Last_PeaksDataArray{};

    // ---- Detection counts and records ----
    qint32 CurrentMeteorCounter = 0;
    std::array<qint32, 25> DailyMeteorCountArray{};
    qint32 LineCounter = 0;
    double Last_Burst_FPeak2 = 0;
    QString Last_Burst_StartDateTimestr2, Last_Burst_StoNStr2, Last_Burst_DurationStr2;

    // ---- Data file names ----
    QString YearlyFileName, MonthlyFileName, DailyFileName, HourlyFileName, DebugFilename;

    // ---- Timers of the window, armed on the environment's clock ----
    ClockTimer* Timer1 = nullptr; // periodic spectrogram picture
    ClockTimer* Timer2 = nullptr; // burst picture, one shot
    ClockTimer* Timer3 = nullptr; // colour range re-centring after a start, one shot
    ClockTimer* Timer4 = nullptr; // re-enabling the band-edge controls, one shot
    ClockTimer* Timer5 = nullptr; // watchdog

    // ---- Today's charts (recording/TodaysCharts.cpp) ----
    void BuildTodaysCharts();
    void InitDailyBarChart();
    void InitSNandFPeakChart();
    void Read_SN_PeakFandDailyBarChartDatainDailyFile();
    void InitVerticalBarsChart();
    // Puts both day axes on the day of `midnight` under the period's title, clearing as asked.
    void SetTodaysChartsDay(TDateTime midnight, bool clearPoints, bool clearBars);
    QString PeriodDayTitle() const;
    void UpdateBarChartScale();
    QChartView* Chart5 = nullptr; // hourly rate of today
    DayBarSeries* Series6 = nullptr;
    DayAxis* Chart5BottomAxis = nullptr;
    QValueAxis* Chart5LeftAxis = nullptr;
    QChartView* Chart2 = nullptr; // frequency of today's detections
    QScatterSeries* Series3 = nullptr;
    DayAxis* Chart2BottomAxis = nullptr;
    QValueAxis* Chart2LeftAxis = nullptr;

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
