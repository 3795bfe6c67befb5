#pragma once
// The station: the run of the program without its window.
//
// It owns, privately and for its whole life: the period being gathered, the spectrum analyser,
// the meteor detector, the detection recorder and the data files, the bulletin and its upload,
// the capture with its watchdog, the settings values and the run flags. It runs the start-up
// and hot-restart sequences, one pass per capture buffer, the period rollovers and the hourly
// bulletin, and the timers of the spectrogram picture, the burst picture, the colour range and
// the watchdog. Its methods keep the names of the program's steps.
//
// What it promises:
// - Passes never nest. A buffer handed over while a pass runs is kept and processed right after
//   it, in capture order; a hot restart asked for inside a pass runs once the pass has ended.
// - Every detection, finished hour, upload outcome and change of state is published once, as a
//   record, to the sinks in the order they subscribed (StationRecords.h).
// - It reaches whatever shows it through the one port it is given (StationViews.h) and knows no
//   widget; a run without a window hands it a port without any.
// - A failure that is swallowed is written to pelorus.log, and never repeats a side effect: a
//   rollover whose picture or upload fails still moves the period on.
//
// What a caller may do: start it up once, then call the commands below (the observer's controls
// and menus) on the user-interface thread, between passes or from a dialog; read its figures
// through the const accessors. Nothing here is to be changed from outside but through them.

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
#include "dsp/EchoClassifier.h"
#include "dsp/EchoFollower.h"
#include "dsp/LoopPeriod.h"
#include "dsp/MeteorDetector.h"
#include "dsp/SpectraAhead.h"
#include "dsp/SpectrumAnalyser.h"
#include "platform/CredentialStore.h"
#include "platform/IniFile.h"
#include "recording/DataFiles.h"
#include "recording/UtcPeriod.h"
#include "station/StationEnvironment.h"
#include "station/StationRecords.h"
#include "station/StationViews.h"
#include "views/SpectrogramMath.h"
#include "views/StatusLine.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class SamplesAhead;

// The picture switches of the settings, in the order of the window's boxes.
enum class PictureSwitch { Spectrograms, Colorgrams, DailyRatesCharts, BurstImages, FMaxCharts, PingImages };

class Station : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 WatchdogDesignInterval = 5000;
    static constexpr qint32 WatchdogLongestInterval = 60000;

    // `views` outlives the station.
    Station(StationEnvironment env, StationViews& views, QObject* parent = nullptr);
    ~Station() override;

    // ---- Sinks ----
    // From now on, every record goes to `sink` too, after those subscribed before it.
    void Subscribe(StationSink* sink);
    // `sink` gets nothing more; for a sink that goes before the station.
    void Unsubscribe(StationSink* sink);

    // ---- Start-up, detection control, shutdown ----
    // The start-up sequence; returns the number of the step that failed, 0 when it ran to its end.
    int FormCreate();
    int FailedStartupStep() const { return failedStartupStep_; }
    const QString& FailedStartupMessage() const { return failedStartupMessage_; }
    void Action_StartClick();
    void Action_StopClick();
    // Before the program ends: the capture stopped, the kept lines written or reported.
    void PrepareExit();
    // Stops the capture, sets the run up afresh and starts detection again; asked for inside a
    // pass, it runs when the pass has ended. A restart in a later hour than the last pass first
    // closes the period that pass was gathering, as the next pass would have.
    void HotRestart();
    // The run on simulated time is over: nothing more is computed ahead.
    void StopSpectraAhead();
    // The run ends at `end`, after its last pass: a turn that `end` has reached (a run told to end
    // on the hour, a recording that ends on it) is run as a pass at `end` would run it.
    void EndRunAt(TDateTime end);

    // ---- The pass ----
    // The capture's buffer handler: one pass per buffer, never one inside another.
    bool AudioIn1BufferFilled(char* Buffer, qint32& Size);

    // ---- The observer's commands ----
    // The sensitivity track bar moved to `position` (0 to 100); the setting follows at once.
    void TrackBar1Change(int position);
    // Colour range re-centred on the noise with `span`, and the three keys written; the span's
    // button is the one checked from now on.
    void ApplyColourSpan(qint32 span);
    qint32 ColourSpanShown() const { return spanShown_; }
    // The position the sensitivity track bar shows.
    int SliderPosition() const { return sliderPosition_; }
    // A band edge typed and saved: the edge the rules keep is stored, and detection restarts.
    // Returns the edge to show.
    qint32 SaveLowerEdge(qint32 typed, qint32 upperShown);
    qint32 SaveUpperEdge(qint32 typed, qint32 lowerShown, qint32 highest);
    void SetPictureSwitch(PictureSwitch which, bool on);
    // The upload switch as the observer ticks it; the setting follows at once.
    void Uploaddatahourly1Click(bool on);
    void SwitchUploadOff();
    // The observer's details have been edited: the completeness check, then the switch off.
    void ObserverDetailsEdited();
    // "Select Audio input" was opened: detection stays stopped until an input is chosen, and the
    // status line says so. Returns the inputs to choose from.
    QStringList PauseForInputSelection();
    // The input chosen: the capture's device, a hot restart, and the setting.
    void ChooseInput(int index);
    // A line in the status bar, and on the terminal when there is no window.
    void ShowStatus(const QString& text);
    // The observer's details as the form saved them, written to the settings; false when the
    // write was refused (shown and logged).
    bool StoreObserverDetails(const ObserverDetails& details);
    // The checks' flags of the details as the form shows them when it opens.
    void ShowObserverFlags(const ObserverDetails& shown);
    // The upload account as the account window saved it; empty, or why it was not stored.
    QString StoreUploadAccount(const QString& host, const QString& user, bool tlsRequired);
    void SetUploadPassword(const QString& password);
    CredentialStore& credentials();

    // ---- Settings ----
    // Every key of the settings table, in its order, into its value (defaults where missing).
    void ReadIniFile();
    QString SettingsFileName() const;
    QString ReadSetting(const QString& Section, const QString& Key, const QString& Default);
    // One setting written at once, for the controls that change one. A refused write is shown
    // without blocking detection and logged. Returns whether the value reached the file.
    bool WriteSetting(const QString& Section, const QString& Key, const QString& Value);
    bool WriteSetting(const QString& Section, const QString& Key, qint32 Value);
    bool WriteSettings(const QString& Section, const std::vector<std::pair<QString, QString>>& Values);

    // ---- Steps of the sequences, by their names ----
    void CheckPeriods();
    void ANewHourHasBegun();
    void ANewDayHasBegun();
    void ANewMonthHasBegun();
    void ANewYearHasBegun();
    void CreateRMOBFile();
    void CreateRMOBPicture();
    void DrawEmptyRMOBColoredChart();
    void DrawRMOBColoredChart(const QString& FName);
    void Read_SN_PeakFandDailyBarChartDatainDailyFile();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer5Timer();
    void ProbeHourlyFileAccess();
    bool IsFileInUse(const QString& FileName);
    void WaitForFileAccess(const QString& FileName, int MaxMs = 20000);
    // Writes a swallowed failure to pelorus.log (at most once a minute per cause).
    void LogFailure(const QString& cause, const QString& what, const QString& why);

    // ---- What the station shows of itself ----
    UtcClock& clock() const { return *env_.clock; }
    TDateTime GetUTCTime() const { return clock().now(); }
    const StationEnvironment& environment() const { return env_; }
    const QString& rootdir() const { return rootdir_; }
    const QString& DataDir() const { return DataDir_; }
    const QString& ImagesDir() const { return ImagesDir_; }
    const QString& RMOBDir() const { return RMOBDir_; }
    const QString& LogFileName() const { return failureLog_.fileName(); }
    const UtcPeriod& period() const { return period_; }
    const SpectrumAnalyser& spectrum() const { return spectrum_; }
    const MeteorDetector& detector() const { return detector_; }
    const LoopPeriod& loopPeriod() const { return loopPeriod_; }
    const DetectionRecorder& recorder() const { return recorder_; }
    const DataFiles& files() const { return files_; }
    const Bulletin& bulletin() const { return bulletin_; }
    const FtpUpload& upload() const { return upload_; }
    FtpUpload& upload() { return upload_; }
    const StatusLine& status() const { return status_; }
    const DetectionRing& latestDetections() const { return ring_; }
    const ObserverDetails& observer() const { return observer_; }
    // The capture; absent when the start-up ended before creating it.
    TAudioIn* AudioIn1() const { return AudioIn1_.get(); }
    const SpectraAhead* spectraAhead() const { return spectraAhead_.get(); }
    // The mixer over the capture's devices, for the input selection.
    TAudioMixer2& Mixer2() const { return *Mixer2_; }
    qint32 CaptureFrameRate() const;
    qint32 FR() const { return FR_; }
    qint32 AudioInBufferSize() const { return AudioInBufferSize_; }
    qint32 WD() const { return WD_; }
    qint32 StartFrequency() const { return StartFrequency_; }
    qint32 StopFrequency() const { return StopFrequency_; }
    qint32 AmplitudeMin() const { return AmplitudeMin_; }
    qint32 AmplitudeMax() const { return AmplitudeMax_; }
    qint32 SpectrogramAmplitudeSpan() const { return SpectrogramAmplitudeSpan_; }
    qint32 Sensitivity() const { return Sensitivity_; }
    // D of the width and spacing rules, from the sensitivity at this moment.
    qint32 SensitivitySpan() const;
    bool PictureSwitchOn(PictureSwitch which) const;
    const QString& RMOBFormComplete() const { return RMOBFormComplete_; }
    const QString& SendDataToRMOB() const { return SendDataToRMOB_; }
    // The switch as ticked: the hourly upload runs while it is on.
    bool RMOBUploadOn() const { return uploadTicked_; }
    bool UploadSwitchEnabled() const { return uploadEnabled_; }
    const QString& WebStatus() const { return WebStatus_; }
    const QString& UnusableBandText() const { return UnusableBandText_; }
    bool DetectionWanted() const { return DetectionWanted_; }
    qint32 WatchdogInterval() const { return WatchdogInterval_; }
    qint64 BuffersProcessed() const { return BuffersProcessed_; }
    double PixelHeightR() const { return PixelHeightR_; }
    qint32 LastMinute() const { return LastMinute_; }
    // The detection the burst picture is waiting for.
    const DetectionRecord& LastBurst() const { return lastBurst_; }

    // The timers, armed on the station's clock: the periodic spectrogram picture, the burst
    // picture (one shot), the colour range re-centring after a start (one shot), the watchdog.
    ClockTimer* timer1() const { return Timer1_; }
    ClockTimer* timer2() const { return Timer2_; }
    ClockTimer* timer3() const { return Timer3_; }
    ClockTimer* timer5() const { return Timer5_; }

private:
    // The tests' way into the state of a run, to set up a moment of it directly.
    friend struct StationTestPeer;

    class StatusLineSink;
    class BurstSink;
    class CountsSink;
    class FilesSink;
    class ChartSink;

    std::vector<SequenceStep> SetUpSteps(bool startUp);
    void InitSysParams();
    void DefineAppDirectories();
    void DeleteFilesWithPrefixAndExtension(const QString& Dir, const QString& Prefix,
                                           const QString& Extension);
    void InitFreezedVariables();
    void ReportUnusableBand();
    void SetUTCStartDateandTimeVars();
    void SetUTCRestartDateandTimeVars();
    // The turns between the period being gathered and `t`, run once each as a pass at `t` runs
    // them, when `t` lies in a later hour and a pass has run in the period; the period then names
    // the hour of `t`.
    void RunTheTurnsCrossedBy(TDateTime t, const QString& when);
    void SetupDataFiles();
    void FollowThePeriodWithTheDetectionFiles();
    void InitBuffers();
    void CreateAudioIn1();
    void CreateSpectraAhead();
    void ConfigureSpectraAhead();
    void DiscardSpectraAhead();
    void LogSlowLoop();
    void InitTodaysCharts();
    void InitImages();
    void InitTimers();
    void InitMiscellaneousVars();
    void InitUploadSwitch();
    void ShowSwitches(std::initializer_list<PictureSwitch> which);
    void ReadUploadPassword();
    void WriteKeptLinesBeforeLeaving();
    void RunPass(const char* Buffer, qint32 Size);
    void KeepWatchdogAlive();
    void ArmWatchdog();
    void DelayWithProcessing(quint32 Milliseconds);
    void RefreshStatus();
    void UseAnInputThatIsThere();
    void RecordDetectorEvents(const DetectorEvents& events);
    void MarkDetection();
    void RecordDetectionStart();
    void RecordDetectionEnd(const DetectionFigures& d, const EchoProfile& profile);
    void WriteDebugLog(const DetectorEvents& events);
    // The echoes' profiles and classes (StationEchoes.cpp).
    std::optional<EchoProfile> FollowEcho(const DetectorEvents& events);
    EchoClass ClassOf(const EchoProfile& profile) const;
    void ClassifyFollowedEcho(const EchoProfile& profile);
    void FinishEcho();
    void DrawSpectrumOnCanvas(const std::vector<double>& Spectrum);
    void DrawVerticalLineAndTime();
    void DrawSpectrogramSeparator();
    void DrawTheNewMonthsColorgram();
    void RolloverStep(const QString& what, const std::function<void()>& step);
    // A picture of the views saved as "<baseName>.jpg" through "<baseName>.bmp".
    void SavePicture(StationPicture which, const QString& baseName);
    void OpenDetectionFile(DetectionFile which, const QString& fileName);
    void SetTodaysChartsDay(TDateTime midnight, bool clearPoints, bool clearBars);
    void SendRMOBFilesOfTheHour();
    void SendFileViaFTP(const QString& LocalFile);
    void StopCaptureForBulletin();
    void StartCaptureAfterBulletin();
    void CheckRMOBForm(QString& result);
    void CaptureAndSaveImageZone(const QString& inputFileName, const QString& outputFileName,
                                 qint32 SpectroWidth, qint32 SpectroHeight, double SpectroWidthDuration,
                                 double FMin, double FMax, double FPeak, double Span, double WaitTime,
                                 const QString& StartDateTimeStr, const QString& DurationStr);
    BulletinPeriod RMOBPeriod() const;
    void Publish(const DetectionRecord& record);
    void Publish(const HourRecord& record);
    void Publish(const UploadRecord& record);
    void Publish(const StateRecord& record);
    void PublishClassified(const DetectionRecord& record);
    QString& SwitchField(PictureSwitch which);

    StationEnvironment env_;
    StationViews& views_;
    ClockTimer* Timer1_ = nullptr;
    ClockTimer* Timer2_ = nullptr;
    ClockTimer* Timer3_ = nullptr;
    ClockTimer* Timer5_ = nullptr;
    FailureLog failureLog_;
    BackwardClockSteps clockSteps_; // a step back of the live clock, logged once
    int failedStartupStep_ = 0;
    QString failedStartupMessage_;

    // Folders, each ending in a separator.
    QString rootdir_, DataDir_, ImagesDir_, RMOBDir_;
    qint32 FR_ = 0;                // capture rate, samples per second
    qint32 AudioInBufferSize_ = 0; // size unit of every signal buffer

    // The settings values.
    qint32 WD_ = 0;
    qint32 SpectrogramAmplitudeSpan_ = 20;
    qint32 AmplitudeMin_ = 0;
    qint32 AmplitudeMax_ = 40;
    qint32 StartFrequency_ = 600;
    qint32 StopFrequency_ = 800;
    qint32 Sensitivity_ = 50;
    QString SaveBurstImages_, SaveDailyRatesCharts_, SaveFMaxCharts_, SaveSpectrograms_, SaveColorgrams_,
        SavepingImages_;
    QString RMOBFormComplete_, SendDataToRMOB_;
    ObserverDetails observer_;
    QString WebStatus_;
    QString UnusableBandText_;

    // What the window's controls show, as the station last set or was told: their changes are
    // the ones that write their keys.
    int sliderPosition_ = 40;
    std::array<bool, 6> switchShown_{};
    qint32 spanShown_ = 0;
    bool uploadTicked_ = false;
    bool uploadEnabled_ = false;

    UtcPeriod period_;
    SpectrumAnalyser spectrum_;
    LoopPeriod loopPeriod_;
    std::unique_ptr<SpectraAhead> spectraAhead_;
    SamplesAhead* sourceAhead_ = nullptr;
    MeteorDetector detector_;
    DetectionRecorder recorder_;
    DataFiles files_{failureLog_};
    Bulletin bulletin_;
    FtpUpload upload_;
    std::unique_ptr<CredentialStore> credentials_;

    // The mixer: the environment's, or the one that goes with its wave input driver. Declared
    // before Mixer2_, which uses it.
    std::shared_ptr<MixerDriver> mixer_;
    std::unique_ptr<TAudioMixer2> Mixer2_;
    std::unique_ptr<TAudioIn> AudioIn1_;
    bool DetectionWanted_ = false;
    qint32 WatchdogInterval_ = WatchdogDesignInterval;
    qint64 BuffersProcessed_ = 0;
    bool PassRunning_ = false;
    bool HotRestartPending_ = false;
    bool RestartRunning_ = false;
    // A pass has run in the period being gathered: only such a period has an hour to close when
    // a restart or the end of the run moves on without another pass. A period that a restart
    // took while the capture stayed silent has no audio behind it, and no line.
    bool PeriodHeard_ = false;
    std::deque<std::vector<char>> WaitingBuffers_;
    bool PriorityRaised_ = false;
    bool silent_ = false; // the latest pass found digital silence
    CaptureGap captureGap_;
    StatusLine status_;

    qint32 LastMinute_ = -1;
    double PixelHeightR_ = 0;
    SpectrogramRowMap spectrogramRows_;
    DetectionRecord lastBurst_;

    // The echo followed, the detection whose echo is measured past its end, and the rules that
    // class it.
    EchoFollower echoes_;
    std::optional<DetectionRecord> echoRecord_;
    ClassThresholds classThresholds_;

    DetectionRing ring_;
    std::unique_ptr<FilesSink> filesSink_;
    std::unique_ptr<CountsSink> countsSink_;
    std::unique_ptr<ChartSink> chartSink_;
    std::unique_ptr<StatusLineSink> statusSink_;
    std::unique_ptr<BurstSink> burstSink_;
    std::vector<StationSink*> sinks_;
};
