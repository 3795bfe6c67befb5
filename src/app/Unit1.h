#pragma once
// TForm1, the main window. It owns, by value, one object per subsystem (the period being
// gathered, the spectrum analyser, the meteor detector, the data files and the detection
// recorder), the settings, the components and the controls, for the life of the program. Its
// methods keep the names of the program's steps and run its fixed sequences (start-up, the
// buffer pass, the rollovers) over those objects, or forward to the object that does the work.
// They are defined in app/, one file per subsystem; no subsystem object knows the window.
//
// A new field goes into the object of its subsystem; the window reaches it there.
//
// Everything runs on the user-interface thread. No method spins a nested event loop: a pass
// never runs inside another pass, and a hot restart asked for inside a pass runs after it.

#include "app/Environment.h"
#include "audio/AMixer2.h"
#include "audio/AudioIO.h"
#include "audio/CaptureGap.h"
#include "base/ClockSteps.h"
#include "base/DateTime.h"
#include "base/FailureLog.h"
#include "base/Sequence.h"
#include "base/UtcClock.h"
#include "bulletin/Bulletin.h"
#include "bulletin/FtpUpload.h"
#include "bulletin/ObserverDetails.h"
#include "dsp/LoopPeriod.h"
#include "dsp/MeteorDetector.h"
#include "dsp/SpectraAhead.h"
#include "dsp/SpectrumAnalyser.h"
#include "platform/CredentialStore.h"
#include "platform/ImageControl.h"
#include "platform/ImageFiles.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "recording/DataFiles.h"
#include "recording/UtcPeriod.h"
#include "status/StatusSnapshot.h"
#include "views/AboutBox.h"
#include "views/ProcessingView.h"
#include "views/SpectrogramMath.h"
#include "views/StatusLine.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class DayAxis;
class DayBarSeries;
class QAction;
class QChartView;
class QComboBox;
class QValueAxis;
class QMenu;
class QFrame;
class QStatusBar;
class QLabel;
class QLineSeries;
class StatusServer;
class TForm2;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;
class SpinEdit;
class ShapeControl;
class UploadAccountDialog;

class SamplesAhead;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window as designed and runs the start-up sequence.
    explicit TForm1(Environment env, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Environment: root folder, clock, failure log ----
    Environment env;
    FailureLog failureLog;
    BackwardClockSteps clockSteps; // a step back of the live clock, logged once
    UtcClock& clock() const { return *env.clock; }
    // Writes a swallowed failure to pelorus.log (at most once a minute per cause).
    void LogFailure(const QString& cause, const QString& what, const QString& why);

    // ---- Start-up and shutdown (app/Startup.cpp, app/Unit1.cpp) ----
    void FormCreate();
    // The set-up steps of a run: the hot restart's list, with the start-up's own steps on top
    // when `startUp`; each numbered as its sequence reports it.
    std::vector<SequenceStep> SetUpSteps(bool startUp);
    void InitSysParams();
    void UpdateMainFormcaption();
    void DefineAppDirectories();
    void DeleteFilesWithPrefixAndExtension(const QString& Dir, const QString& Prefix,
                                           const QString& Extension);
    void InitFreezedVariables();
    void Action_ExitClick();
    void FormClose();
    // Lines the data files refused are written if they can; those still refused are reported.
    void WriteKeptLinesBeforeLeaving();
    // Number of the start-up step that failed, 0 when the start-up ran to its end.
    int FailedStartupStep = 0;
    QString FailedStartupMessage;

    // ---- Folders (each ends in a separator, so file names are appended directly) ----
    QString rootdir;
    QString DataDir;
    QString ImagesDir;
    QString RMOBDir;

    // ---- Fixed values of InitFreezedVariables ----
    qint32 FR = 0;                // capture rate, samples per second
    qint32 AudioInBufferSize = 0; // size unit of every signal buffer; the detector's thresholds
                                  // are fixed in it too

    // ---- UTC clock and the period being gathered (app/UtcPeriod.cpp) ----
    UtcPeriod period;
    TDateTime GetUTCTime() const;
    void SetUTCStartDateandTimeVars();

    // ---- Settings read from the settings file (app/Settings.cpp) ----
    qint32 WD = 0;                        // wave-input device number
    qint32 SpectrogramAmplitudeSpan = 20; // colour span, dB
    qint32 AmplitudeMin = 0;              // power drawn with the first palette colour, dB
    qint32 AmplitudeMax = 40;             // power drawn with the last palette colour, dB
    qint32 StartFrequency = 600;          // lower band edge, Hz
    qint32 StopFrequency = 800;           // upper band edge, Hz
    qint32 Sensitivity = 50;              // detection sensitivity 0..100
    QString SaveBurstImages, SaveDailyRatesCharts, SaveFMaxCharts, SaveSpectrograms, SaveColorgrams,
        SavepingImages; // image-saving switches, "True" or "False"
    QString RMOBFormComplete, SendDataToRMOB;
    // The observer's details (section "RMOB", the e-mail scrambled as stored) with the flags of
    // the latest check, all false until the observer form is first opened.
    ObserverDetails observer;
    QString WebStatus; // where the status page listens ("ADDR:PORT"); empty: no page

    // ---- Settings file access (app/Settings.cpp) ----
    // The settings file object while one access is under way; empty between accesses.
    std::unique_ptr<IniFile> appINI;
    // The settings file: the executable's base name + ".ini" in the root folder.
    QString SettingsFileName() const;
    // Every key of the settings table, in its order, into its field (defaults where missing).
    void ReadIniFile();
    // One setting written at once, for the controls that change it. A refused write is shown
    // without blocking detection and logged; the field keeps the control's value. Returns
    // whether the value reached the file.
    bool WriteSetting(const QString& Section, const QString& Key, const QString& Value);
    bool WriteSetting(const QString& Section, const QString& Key, qint32 Value);
    // Several keys of one section in the given order, stopping at the first refusal.
    bool WriteSettings(const QString& Section, const std::vector<std::pair<QString, QString>>& Values);
    // The message box of the latest refused write, while it is open.
    QPointer<QMessageBox> SettingsWriteMessage;
    // A stored band the detector cannot analyse is replaced for the run by 600 to 800 Hz; this
    // says so, and is empty for a usable band. The start-up and the hot restart report it.
    QString UnusableBandText;
    void ReportUnusableBand();
    QPointer<QMessageBox> UnusableBandMessage;

    // ---- Observer details (app/ObserverDetails.cpp) ----
    // "Edit User Form": the observer form, then the completeness check; whatever the result, the
    // hourly upload is off afterwards until the observer switches it on again.
    void RMOB2Click();
    // Shows the observer form filled with the stored details, without blocking detection, and
    // when it closes stores what was saved; then runs `whenClosed`. Sender plays no part.
    void OpenRMOBFormular(QObject* Sender, std::function<void()> whenClosed = {});
    // "True" into `result` when every detail passed its check, "False" otherwise; the upload
    // item follows.
    void CheckRMOBForm(QString& result);
    // The observer form while it is open.
    QPointer<TForm2> Form2;

    // One setting read afresh from the file; the default when the file or the key is missing.
    QString ReadSetting(const QString& Section, const QString& Key, const QString& Default);

    // ---- Bulletin: the month's colorgram, the RMOB report file and picture (app/Bulletin.cpp) ----
    Bulletin bulletin; // Matrix, observer_str, RMOBFileName, RMOBPicturename, MaxColor
    // Clears Image1 and draws the frame of the current UTC month.
    void DrawEmptyRMOBColoredChart();
    // Paints the month named by the first six characters of FName's file name ("yyyymm") from
    // "Hourly.dat", then the grid and the scale; a reading failure is logged.
    void DrawRMOBColoredChart(const QString& FName);
    // Rewrites the report of the period's month in RMOBDir from "Hourly.dat"; RMOB_Name keeps the
    // changed surname, and the lines left out are logged. Throws when it cannot be written.
    void CreateRMOBFile();
    // The picture of the counts of the latest report, in RMOBDir. Throws when it cannot be saved.
    void CreateRMOBPicture();
    // The hour rollover's bulletin steps while the upload is on: the report, the picture, and
    // their transfers; a failure is logged and ends the steps, the turn goes on.
    void SendRMOBFilesOfTheHour();
    // The upload switch: the tick of "Upload data to RMOB", which "SendDataToRMOB" follows.
    bool RMOBUploadOn() const;
    // The period, as the bulletin object takes it.
    BulletinPeriod RMOBPeriod() const;

    // ---- Spectrum of the pass (app/Spectrum.cpp) ----
    SpectrumAnalyser spectrum; // time window, Hann table, FFT buffers, the band's bins
    LoopPeriod loopPeriod;     // MainLoopDurationArray, MainLoopCounter, MainLoopMeanDuration
    // Sizes and zeroes the buffers and the loop period's slots.
    void InitBuffers();
    // Spectra of a recording's coming buffers on worker threads (none in a live capture, or
    // with one thread), and the recording they are read from.
    std::unique_ptr<SpectraAhead> spectraAhead;
    SamplesAhead* sourceAhead = nullptr;
    void CreateSpectraAhead();
    // The analysis the spectra ahead use, as a start has just set it up.
    void ConfigureSpectraAhead();
    // Forgets what is ahead: the next windows will not be the ones guessed.
    void DiscardSpectraAhead();
    // Forgets what is ahead and ends the workers: the run on simulated time is over.
    void StopSpectraAhead();
    // The log line of a loop period that says the machine is too slow for the buffers.
    void LogSlowLoop();

    // ---- Working state of a run (InitMiscellaneousVars) ----
    bool ViewProcessing = false;
    qint32 LastMinute = -1; // minute of the latest spectrogram time mark

    // ---- Detector (app/Detection.cpp) ----
    MeteorDetector detector; // the state machine's fields, the peak records, the previous band
    // The detector on the band spectrum S, and what the window does with what happened.
    void CalculatePowerMetrics2(const std::vector<double>& S);
    // What the window does with one step of the detector: the mark, the records, the debug log.
    // Throws the step's failure once what happened before it is recorded.
    void RecordDetectorEvents(const DetectorEvents& events);
    // D of the width and spacing rules, read from the sensitivity track bar at this moment.
    qint32 SensitivitySpan() const;
    // Six green pixels at the top of the spectrogram's newest column.
    void MarkDetection();

    // ---- Detection records (app/Detection.cpp) ----
    DetectionRecorder recorder; // CurrentMeteorCounter, DailyMeteorCountArray, the debug count
    double Last_Burst_FPeak2 = 0;
    QString Last_Burst_StartDateTimestr2, Last_Burst_StoNStr2, Last_Burst_DurationStr2;

    // ---- Period rollovers (app/Rollovers.cpp) ----
    // The period checks of a pass: year, month, day, hour, each running its rollover.
    void CheckPeriods();
    void ANewHourHasBegun();
    void ANewDayHasBegun();
    void ANewMonthHasBegun();
    void ANewYearHasBegun();
    // The empty chart of the current UTC month, then the cells of the period's month.
    void DrawTheNewMonthsColorgram();
    // One step of a rollover whose failure is logged and does not stop the turn.
    void RolloverStep(const QString& what, const std::function<void()>& step);
    // A view or an image control saved as "<baseName>.jpg" through "<baseName>.bmp".
    void SaveWidgetPicture(QWidget* view, const QString& baseName);
    void SaveImagePicture(ImageControl* image, const QString& baseName);
    // Binds a detection file of the period; a missing file is created with the detection header.
    void OpenDetectionFile(DetectionFile which, const QString& fileName);

    // ---- Detection records (app/Detection.cpp) ----
    // The ping picture, in the pass in which a detection starts.
    void RecordDetectionStart();
    // Count, detection lines, chart point, status text and burst scheduling of an ended detection.
    void RecordDetectionEnd(const DetectionFigures& d);
    // The debug log of the first passes after program start, and its one snapshot.
    void WriteDebugLog(const DetectorEvents& events);
    // The rate the capture component reports (the fixed rate before it exists).
    qint32 CaptureFrameRate() const;

    // ---- Data files (app/DataFiles.cpp) ----
    DataFiles files{failureLog}; // the detection files, "Hourly.dat" and "debug.csv"
    qint32 FileHandle = -1;      // handle of the access probe of "Hourly.dat" while it is open
    // Creates the five files that are missing, with their headers, and empties debug.csv.
    void SetupDataFiles();
    // At a hot restart: binds the detection files of the period now being gathered, where it is
    // not the one they were bound to.
    void FollowThePeriodWithTheDetectionFiles();
    // True exactly when the file exists and another program holds it.
    bool IsFileInUse(const QString& FileName);
    // Waits in 50 ms steps until the file is free, at most about MaxMs.
    void WaitForFileAccess(const QString& FileName, int MaxMs = 20000);
    // Before "Hourly.dat" is touched: waits while another program holds it, and warns without
    // blocking detection when it cannot be opened for any other reason.
    void ProbeHourlyFileAccess();
    // The warning of the probe while it is open; a second one is never stacked on it.
    QPointer<QMessageBox> HourlyFileMessage;

    // ---- Capture and detection control (app/Capture.cpp, app/DetectionControl.cpp,
    //      app/BufferPass.cpp) ----
    // The capture; absent when the start-up ended before creating it.
    std::unique_ptr<TAudioIn> AudioIn1;
    void CreateAudioIn1();
    void InitTimers();
    void InitMainmenu();
    void InitMiscellaneousVars();
    void Action_StartClick();
    void Action_StopClick();
    void Timer5Timer();
    // Stops the capture, sets the run up afresh and starts detection again; asked for inside a
    // pass, it runs when the pass has ended.
    void HotRestart();
    // Sleeps the thread; nothing else is handled meanwhile.
    void DelayWithProcessing(quint32 Milliseconds);
    // An information box that closes itself after DisplayMs; buffers go on being processed.
    void ShowTimedMessage(const QString& Text, qint32 DisplayMs);
    void About1Click();
    // The capture's buffer handler: one pass per buffer, never one inside another.
    bool AudioIn1BufferFilled(char* Buffer, qint32& Size);
    std::unique_ptr<TAboutForm> AboutBox;
    QPointer<QWidget> TimedMessageBox; // the latest information box while it is shown
    static constexpr qint32 WatchdogDesignInterval = 5000;
    static constexpr qint32 WatchdogLongestInterval = 60000;
    bool DetectionWanted = false; // from "Start" to "Stop" or "Exit": the watchdog keeps trying
    qint32 WatchdogInterval = WatchdogDesignInterval; // doubles after each restart without audio
    qint64 BuffersProcessed = 0;                      // passes since the program started
    bool PassRunning = false;
    bool HotRestartPending = false;
    std::deque<std::vector<char>> WaitingBuffers; // arrived during a pass, in capture order
    bool PriorityRaised = false;
    CaptureGap captureGap; // a gap in the buffers is logged with its length when capture resumes
    void RunPass(const char* Buffer, qint32 Size);
    // Restarts the watchdog's count at every pass.
    void KeepWatchdogAlive();
    void ArmWatchdog();
    // The status bar: the latest news (a detection, a word about the input), unless detection
    // is stopped or the capture failing.
    StatusLine status;
    void RefreshStatus();
    // A column in the face colour where the spectrogram resumes after a Stop.
    void DrawSpectrogramSeparator();

    // ---- Input selection (app/InputSelection.cpp) ----
    // The mixer over the capture's devices: the environment's, or the one that goes with its
    // wave input driver. Declared before Mixer2, which uses it.
    std::shared_ptr<MixerDriver> mixer;
    std::unique_ptr<TAudioMixer2> Mixer2;
    QComboBox* ComboBox1 = nullptr; // the inputs, shown by "Select Audio input" until one is chosen
    void buildInputSelection();
    void Mixer1Click();
    void ComboBox1Select(int index);
    // Right before the capture starts: a chosen device that is not there any more gives way to
    // the first input, and the status bar says so.
    void UseAnInputThatIsThere();
    // A line in the status bar, and on the terminal when there is no window.
    void ShowStatus(const QString& text);

    // ---- Processing view (app/ProcessingView.cpp) ----
    std::unique_ptr<TForm3> Form3;
    QAction* Viewprocessinglive1 = nullptr; // "View processing"
    void buildProcessingView();
    void Viewprocessinglive1Click();
    // At the end of a pass: the view, once, when it was asked for since the pass before.
    void ShowRequestedProcessingView();
    ProcessingFigures ProcessingFiguresNow() const;

    // ---- Timers of the window, armed on the environment's clock ----
    ClockTimer* Timer1 = nullptr; // periodic spectrogram picture
    ClockTimer* Timer2 = nullptr; // burst picture, one shot
    ClockTimer* Timer3 = nullptr; // colour range re-centring after a start, one shot
    ClockTimer* Timer4 = nullptr; // re-enabling the band-edge controls, one shot
    ClockTimer* Timer5 = nullptr; // watchdog

    // ---- Today's charts (app/TodaysCharts.cpp) ----
    void BuildTodaysCharts();
    void InitDailyBarChart();
    void InitSNandFPeakChart();
    void Read_SN_PeakFandDailyBarChartDatainDailyFile();
    void InitVerticalBarsChart();
    // Puts both day axes on the day of `midnight` under the period's title, clearing as asked.
    void SetTodaysChartsDay(TDateTime midnight, bool clearPoints, bool clearBars);
    void UpdateBarChartScale();
    QChartView* Chart5 = nullptr; // hourly rate of today
    DayBarSeries* Series6 = nullptr;
    DayAxis* Chart5BottomAxis = nullptr;
    QValueAxis* Chart5LeftAxis = nullptr;
    QChartView* Chart2 = nullptr;   // frequency of today's detections
    QLineSeries* Series3 = nullptr; // shows its points only
    DayAxis* Chart2BottomAxis = nullptr;
    QValueAxis* Chart2LeftAxis = nullptr;

    // ---- Views: spectrogram, signal chart, frames, pictures (app/SpectrogramViews.cpp) ----
    ImageControl* Image1 = nullptr; // the month's colorgram
    ImageControl* Image2 = nullptr; // the spectrogram, one column per buffer
    ImageControl* Image3 = nullptr; // frames behind the window's groups: Image3 .. Image7,
    ImageControl* Image4 = nullptr; // Image9 .. Image11
    ImageControl* Image5 = nullptr;
    ImageControl* Image6 = nullptr;
    ImageControl* Image7 = nullptr;
    ImageControl* Image8 = nullptr; // last burst, sizes itself to its picture
    ImageControl* Image9 = nullptr;
    ImageControl* Image10 = nullptr;
    ImageControl* Image11 = nullptr;
    ImageControl* Image12 = nullptr; // last ping
    QChartView* Chart1 = nullptr;    // samples of the time window
    QLineSeries* Series1 = nullptr;
    QValueAxis* Chart1LeftAxis = nullptr;
    QValueAxis* Chart1BottomAxis = nullptr;
    QChartView* Chart3 = nullptr; // frequency scale of the spectrogram
    QLineSeries* Series5 = nullptr;
    QValueAxis* Chart3RightAxis = nullptr;
    QLabel* Label6 = nullptr;          // "[Hz]"
    double PixelHeightR = 0;           // height of one row of the latest column
    SpectrogramRowMap spectrogramRows; // the band's rows of a column, made once per band
    // Creates the views at their places on Panel1 and connects Timer1 and Timer2.
    void buildViews();
    void InitTimeChart();
    void InitSpectrogramVerticalScale();
    void InitImages();
    // Scrolls the image one column to the left.
    void ShiftImageLeft(ImageControl* Image);
    // Draws the newest column of Image2 from the band spectrum, lowest frequency first.
    void DrawSpectrumOnCanvas(const std::vector<double>& Spectrum);
    // The dotted minute mark with its time, at most once a minute.
    void DrawVerticalLineAndTime();
    // Refills Series1 with the time window's samples and rescales the left axis.
    void RefillTimeChart();
    // The pass's refill: at once while the chart can be seen, otherwise when it is next shown
    // or captured.
    void ShowTimeWindow();
    void BringTimeChartUpToDate();
    bool TimeChartStale = false;
    // Screen capture and image files (app/ImageCapture.cpp).
    void CaptureFormPart(QWidget* Form, const QString& FileName, int X, int Y, int Width, int Height);
    void Bmp2Jpeg(const QString& BmpFileName, const QString& JpgFileName, int Quality = ViewJpegQuality);
    void Timer1Timer();
    void Timer2Timer();
    void CaptureAndSaveImageZone(const QString& inputFileName, const QString& outputFileName,
                                 qint32 SpectroWidth, qint32 SpectroHeight, double SpectroWidthDuration,
                                 double FMin, double FMax, double FPeak, double Span, double WaitTime,
                                 const QString& StartDateTimeStr, const QString& StoNStr,
                                 const QString& DurationStr);

    // ---- Spectrogram set-up, sensitivity and picture switches (app/SetupControls.cpp) ----
    // Creates the three groups at their places on Panel1 and connects Timer3 and Timer4.
    void buildSetupControls();
    // Colour range re-centred on the noise with span 15, 20 or 30, and the three keys written.
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton1MouseDown();
    void RadioButton2MouseDown();
    void RadioButton3MouseDown();
    void ApplyColourSpan(qint32 span);
    void SpinEdit1Change();
    void SpinEdit2Change();
    void Panel2Click();
    void Panel3Click();
    void Timer3Timer();
    void Timer4Timer();
    void TrackBar1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    // A picture switch's field and key from its box's state.
    void StorePictureSwitch(QCheckBox* box);
    // The start-up's reading of the settings into the controls (each change runs its handler).
    void SetTrackBarFromSensitivity();
    void SetBandEditsFromSettings();
    void SetSwitchBoxesFromSettings(std::initializer_list<QCheckBox*> boxes);
    QLabel* Label10 = nullptr;            // "Spectrogram Setup"
    QLabel* Label11 = nullptr;            // "Color range [dB]"
    QRadioButton* RadioButton1 = nullptr; // 15
    QRadioButton* RadioButton2 = nullptr; // 20
    QRadioButton* RadioButton3 = nullptr; // 30
    QLabel* Label12 = nullptr;            // "Frequency range [Hz]"
    QLabel* Label13 = nullptr;            // "Low Freq."
    QLabel* Label14 = nullptr;            // "High Freq."
    SpinEdit* SpinEdit1 = nullptr;        // lower band edge
    SpinEdit* SpinEdit2 = nullptr;        // upper band edge
    QPushButton* Panel2 = nullptr;        // "Save" of the lower edge
    QPushButton* Panel3 = nullptr;        // "Save" of the upper edge
    QLabel* Label15 = nullptr;            // "Save periodically"
    QCheckBox* CheckBox1 = nullptr;       // "Spectrogram (10 min)"
    QCheckBox* CheckBox2 = nullptr;       // "Colorgram (monthly)"
    QCheckBox* CheckBox3 = nullptr;       // "Daily BarGraph (daily)"
    QCheckBox* CheckBox4 = nullptr;       // "Burst Pictures"
    QCheckBox* CheckBox5 = nullptr;       // "Audio Freq. of det. (daily)"
    QCheckBox* CheckBox6 = nullptr;       // "Ping Pictures"
    QLabel* Label7 = nullptr;             // "Detection sensitivity [%]"
    QLabel* Label2 = nullptr;             // "Low"
    QLabel* Label3 = nullptr;             // "High"
    QSlider* TrackBar1 = nullptr;         // detection sensitivity, 0 to 100

    // ---- Status page in the browser (app/Status.cpp) ----
    // The page's server while it is on: asked for on the command line or in the settings file.
    std::unique_ptr<StatusServer> statusServer;
    // Why the page asked for could not be served; empty while it is served or was not asked for.
    QString StatusPageError;
    // After the start-up: the page on the address asked for, if any. A page that cannot be
    // served is logged and leaves detection as it is.
    void StartStatusPage();
    // The page's address, "http://ADDR:PORT/", while it is served.
    QString StatusPageUrl() const;
    // What the page shows now, from the subsystems' objects and the views.
    StatusSnapshot StatusNow() const;
    QImage StatusPictureNow(StatusPicture which) const;

    // ---- FTP upload of the bulletin (app/Upload.cpp) ----
    FtpUpload upload{env.ftp, *env.clock}; // Host, UserName, Password; the transfers' worker thread
    // Queues one file for the worker and returns at once; its failure is logged when it comes
    // back.
    void SendFileViaFTP(const QString& LocalFile);
    // Qt has ticked or unticked the item when this runs; the setting follows at once.
    void Uploaddatahourly1Click();
    // Unticks the upload item, paints the lamp red and stores the switch as off (app/Upload.cpp).
    void SwitchUploadOff();
    // Opens the account window (not modal).
    void UploadAccount1Click();
    // The switch as the settings left it (start-up and hot restart).
    void InitUploadSwitch();
    // Around the hour's bulletin: the capture stops with the watchdog off while both files are
    // built, and starts again (the watchdog armed) once their transfers are queued.
    void StopCaptureForBulletin();
    void StartCaptureAfterBulletin();
    // The password from the credential store or its file, once at start-up, without waiting.
    void ReadUploadPassword();
    CredentialStore& credentials();
    void PaintUploadLamp(bool on);
    void buildUploadControls();
    std::unique_ptr<CredentialStore> credentials_;
    QPointer<UploadAccountDialog> AccountDialog;
    ShapeControl* Shape1 = nullptr; // the upload lamp: green on, red off
    QLabel* Label9 = nullptr;       // "Detections uploaded to " and the bulletin's address

    // ---- Main menu ----
    QMenu* Detection1 = nullptr;
    QAction* Action_Start = nullptr;
    QAction* Action_Stop = nullptr;
    QAction* Action_Exit = nullptr;
    QMenu* Audio1 = nullptr;
    QAction* Mixer1 = nullptr; // "Select Audio input"
    QMenu* RMOB1 = nullptr;
    QAction* RMOB2 = nullptr;             // "Edit User Form"
    QAction* Uploaddatahourly1 = nullptr; // "Upload data to RMOB"
    QAction* UploadAccount1 = nullptr;    // "Upload account..."
    QAction* About1 = nullptr;

    // ---- Window controls ----
    QWidget* ClientArea = nullptr; // the 1008 x 709 client area
    QFrame* Panel1 = nullptr;      // fills the client area and carries every view and control
    QStatusBar* StatusBar1 = nullptr;
    QLabel* LabelSpectrogram = nullptr; // "Spectrogram", over the spectrogram group
    QLabel* LabelUTC = nullptr;         // "UTC", under the spectrogram's time marks
    QLabel* LabelLastBurst = nullptr;   // "Last burst", over the burst and ping views

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void buildMainMenu();
    bool closing_ = false;
};
