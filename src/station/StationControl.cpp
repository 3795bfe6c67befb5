// Detection control: "Start", "Stop", the watchdog with its hot restart, the input selection,
// and the hourly bulletin with the capture stopped around it.
#include "base/Numbers.h"
#include "base/TimedWait.h"
#include "bulletin/EmailScramble.h"
#include "station/Station.h"
#include "views/Palette.h"

#include <QThread>
#include <algorithm>
#include <cstdio>

void Station::ArmWatchdog()
{
    Timer5_->setEnabled(false);
    Timer5_->setInterval(WatchdogInterval_);
    Timer5_->setEnabled(true);
}

void Station::Action_StartClick()
{
    DetectionWanted_ = true;
    ConfigureSpectraAhead();
    // The time while stopped is no loop period: the measurement starts afresh.
    loopPeriod_.Reset();
    if (status_.IsStopped()) {
        DrawSpectrogramSeparator();
        status_.Started();
    }
    // Whatever started it again (a restart for a band edge saved while the input list is open),
    // detection is no longer waiting for an input.
    status_.Resumed();
    bool started = false;
    if (AudioIn1_) {
        AudioIn1_->OnBufferFilled = [this](char* Buffer, qint32& Size) {
            return AudioIn1BufferFilled(Buffer, Size);
        };
        UseAnInputThatIsThere();
        started = AudioIn1_->Start();
        if (!started) {
            LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture"),
                       AudioIn1_->ErrorMessage);
            // The watchdog's retry says why it failed again; the first try's word about the
            // input, if any, stays until then.
            if (status_.IsCaptureFailing())
                status_.CaptureFailing(GetUTCTime(), AudioIn1_->ErrorMessage);
        }
    } else {
        LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture"),
                   QStringLiteral("the capture component was not created at start-up"));
    }
    RefreshStatus();
    // Watched from now on, not from the first buffer: a capture that starts but never delivers
    // (a device that opens and stays silent) would otherwise stop detection without a word.
    ArmWatchdog();
    views_.Step(WindowStep::Started);
    Publish(StateRecord{GetUTCTime(), StationState::Started,
                        started ? QString() : QStringLiteral("capture failed")});
}

void Station::Action_StopClick()
{
    DetectionWanted_ = false;
    if (AudioIn1_)
        AudioIn1_->StopAtOnce();
    FinishEcho();
    DiscardSpectraAhead();
    // Stopped on purpose: the pause until "Start" is no gap in the capture.
    captureGap_.Forget();
    Timer5_->setEnabled(false);
    WatchdogInterval_ = WatchdogDesignInterval;
    status_.Stopped(GetUTCTime());
    RefreshStatus();
    views_.Step(WindowStep::Stopped);
    Publish(StateRecord{GetUTCTime(), StationState::Stopped, {}});
}

void Station::Timer5Timer()
{
    Timer5_->setEnabled(false);
    if (!DetectionWanted_)
        return;
    const QString why = QStringLiteral("no audio buffer for %1 s").arg(WatchdogInterval_ / 1000.0);
    LogFailure(QStringLiteral("audio-stall"), QStringLiteral("watchdog"),
               why + QStringLiteral("; restarting the capture"));
    // Before the restart: a start that fails there says why instead.
    status_.CaptureFailing(GetUTCTime(), why);
    RefreshStatus();
    Publish(StateRecord{GetUTCTime(), StationState::CaptureFailing, why});
    // Each restart that brings no audio back waits twice as long for the next, up to a minute.
    WatchdogInterval_ = std::min(2 * WatchdogInterval_, WatchdogLongestInterval);
    HotRestart();
}

void Station::HotRestart()
{
    if (PassRunning_) {
        // The pass goes on with the buffers and state a restart would set up afresh.
        HotRestartPending_ = true;
        return;
    }
    // A hot restart always ends with detection running, whatever the state before.
    DetectionWanted_ = true;
    if (AudioIn1_)
        AudioIn1_->StopAtOnce();
    // The restart empties the time window: nothing computed ahead fits the windows to come.
    DiscardSpectraAhead();
    DelayWithProcessing(500);
    RestartRunning_ = true;
    RunSequence(SetUpSteps(false), [this](int number, const std::exception& ex) {
        LogFailure(QStringLiteral("hot-restart"), QStringLiteral("hot restart step %1").arg(number),
                   QString::fromLocal8Bit(ex.what()));
    });
    RestartRunning_ = false;
    Publish(StateRecord{GetUTCTime(), StationState::Restarted, {}});
    // Every restart is watched until audio is back, however many restarts that takes: one after
    // a stall, one that failed half-way, and one asked for while detection was stopped, when
    // "Stop" had switched the watchdog off and a silent device would never switch it on again.
    if (DetectionWanted_)
        ArmWatchdog();
}

void Station::RefreshStatus()
{
    views_.ShowStatus(status_.text());
}

void Station::ShowStatus(const QString& text)
{
    status_.SetLine(text);
    RefreshStatus();
    if (env_.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(text));
}

void Station::DelayWithProcessing(quint32 Milliseconds)
{
    WaitOnTicks(Milliseconds, TickCount32, [](quint32 ms) { QThread::msleep(ms); });
}

QStringList Station::PauseForInputSelection()
{
    // Detection stays stopped until an input is chosen: the watchdog must not bring it back.
    DetectionWanted_ = false;
    Timer5_->setEnabled(false);
    if (AudioIn1_)
        AudioIn1_->StopAtOnce();
    const QStringList entries = InputEntries(*Mixer2_);
    // The spectrogram stands still from now on: the bar says why, instead of the latest news.
    status_.PausedForInput(static_cast<int>(entries.size()));
    RefreshStatus();
    return entries;
}

void Station::ChooseInput(int index)
{
    if (index < 0)
        return;
    if (AudioIn1_)
        AudioIn1_->setWaveDevice(static_cast<quint32>(index));
    WD_ = index;
    status_.Resumed();
    RefreshStatus();
    HotRestart();
    WriteSetting(QStringLiteral("Audio"), QStringLiteral("WaveDevice"), index);
}

void Station::UseAnInputThatIsThere()
{
    if (!AudioIn1_ || !Mixer2_)
        return;
    const quint32 chosen = AudioIn1_->WaveDevice();
    // A number that names no device at all is the capture's to refuse, with the driver's text.
    if (chosen == WaveIn::WAVE_MAPPER || chosen == WaveIn::NoSuchDevice)
        return;
    const QStringList entries = InputEntries(*Mixer2_);
    if (chosen < static_cast<quint32>(entries.size()))
        return;
    QString text;
    if (entries.isEmpty()) {
        text = QStringLiteral("Audio input %1 is not there, and no other input is.").arg(chosen);
    } else {
        text = QStringLiteral("Audio input %1 is not there any more; using %2.")
                   .arg(chosen)
                   .arg(entries.front());
        AudioIn1_->setWaveDevice(0);
        WD_ = 0;
    }
    ShowStatus(text);
    LogFailure(QStringLiteral("input-gone"), QStringLiteral("choosing the audio input"), text);
}

// ---- The bulletin ----

void Station::DrawEmptyRMOBColoredChart()
{
    const DateTimeParts now = DecodeDateTime(GetUTCTime());
    ::DrawEmptyRMOBColoredChart(views_.Colorgram(), now.year, now.month);
}

void Station::DrawRMOBColoredChart(const QString& FName)
{
    ProbeHourlyFileAccess();
    const DateTimeParts now = DecodeDateTime(GetUTCTime());
    const QString stopped = bulletin_.DrawRMOBColoredChart(views_.Colorgram(), files_.HourlyFileName(), FName,
                                                           now.year, now.month, ColorPalette);
    if (!stopped.isEmpty())
        LogFailure(QStringLiteral("colorgram"), QStringLiteral("drawing the month's colorgram"), stopped);
}

BulletinPeriod Station::RMOBPeriod() const
{
    return {period_.CurrentYearStr(), period_.CurrentMonthStr(), period_.CurrentDayStr(),
            period_.CurrentDay()};
}

void Station::CreateRMOBFile()
{
    // The e-mail as it is stored, scrambled: read afresh, since the observer form writes it.
    observer_.RMOB_email = ReadSetting(QStringLiteral("RMOB"), QStringLiteral("Email"), QString());
    // The changed surname stays in memory until the settings are read again.
    const std::vector<SkippedHourlyLine> skipped =
        bulletin_.CreateRMOBFile(RMOBDir_, files_.HourlyFileName(), RMOBPeriod(), observer_);
    for (const SkippedHourlyLine& line : skipped)
        LogFailure(QStringLiteral("rmob-report line %1").arg(line.lineNumber),
                   QStringLiteral("reading line %1 of %2 for the RMOB report")
                       .arg(line.lineNumber)
                       .arg(files_.HourlyFileName()),
                   QStringLiteral("left out, %1: \"%2\"").arg(line.why, line.text));
}

void Station::CreateRMOBPicture()
{
    bulletin_.CreateRMOBPicture(RMOBDir_, RMOBPeriod(), observer_);
}

void Station::SendRMOBFilesOfTheHour()
{
    // Both files are built here, on the user-interface thread; their transfers run on the
    // upload's worker while detection goes on. A file is queued only once it is on the disk
    // whole, so a report the disk refused never replaces the server's last good copy; the
    // picture is drawn from the report's counts.
    StopCaptureForBulletin();
    bool reportQueued = false;
    RolloverStep(QStringLiteral("writing the RMOB report; nothing is uploaded this hour"), [&] {
        CreateRMOBFile();
        SendFileViaFTP(bulletin_.RMOBFileName());
        reportQueued = true;
    });
    if (reportQueued)
        RolloverStep(QStringLiteral("writing the RMOB picture; it is not uploaded this hour"), [this] {
            CreateRMOBPicture();
            SendFileViaFTP(bulletin_.RMOBPicturename());
        });
    StartCaptureAfterBulletin();
}

void Station::SendFileViaFTP(const QString& LocalFile)
{
    upload_.SendFileViaFTP(LocalFile);
}

void Station::StopCaptureForBulletin()
{
    // Nothing is left armed against a capture that is stopped on purpose.
    Timer5_->setEnabled(false);
    if (AudioIn1_)
        AudioIn1_->StopAtOnce();
}

void Station::StartCaptureAfterBulletin()
{
    // The transfers need nothing of the capture, so it starts again as soon as both files are
    // built, whatever became of the switch: a slow or stalled server never holds detection up.
    // Only "Stop" or "Exit" leave it stopped. A restart that ran the turn starts the capture
    // itself, at its end, on buffers set up afresh.
    if (!DetectionWanted_ || !AudioIn1_ || RestartRunning_)
        return;
    if (!AudioIn1_->DeviceOpen() && !AudioIn1_->Start())
        LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture after the bulletin"),
                   AudioIn1_->ErrorMessage);
    ArmWatchdog();
}

// ---- The upload switch and the observer's details ----

void Station::SwitchUploadOff()
{
    uploadTicked_ = false;
    SendDataToRMOB_ = SwitchOff;
    views_.Step(WindowStep::UploadSwitch);
    WriteSetting(QStringLiteral("RMOB"), QStringLiteral("SendDataToRMOB"), SwitchOff);
}

void Station::Uploaddatahourly1Click(bool on)
{
    uploadTicked_ = on;
    SendDataToRMOB_ = on ? SwitchOn : SwitchOff;
    WriteSetting(QStringLiteral("RMOB"), QStringLiteral("SendDataToRMOB"), SendDataToRMOB_);
}

void Station::CheckRMOBForm(QString& result)
{
    const QString rmob = QStringLiteral("RMOB");
    if (ObserverDetailsComplete(observer_)) {
        result = SwitchOn;
        WriteSetting(rmob, QStringLiteral("RMOBFormComplete"), SwitchOn);
        uploadEnabled_ = true;
        views_.Step(WindowStep::UploadSwitch);
    } else {
        result = SwitchOff;
        uploadEnabled_ = false;
        views_.Step(WindowStep::UploadSwitch);
        SwitchUploadOff();
        WriteSetting(rmob, QStringLiteral("RMOBFormComplete"), SwitchOff);
    }
}

void Station::ObserverDetailsEdited()
{
    CheckRMOBForm(RMOBFormComplete_);
    if (IsOn(RMOBFormComplete_)) {
        uploadEnabled_ = true;
        views_.Step(WindowStep::UploadSwitch);
    }
    // After any editing the observer switches the upload on again himself.
    SwitchUploadOff();
}

void Station::ShowObserverFlags(const ObserverDetails& shown)
{
    // The flags describe the stored values as the form shows them; the values stay as stored
    // until the form is saved.
    for (const ObserverField& field : ObserverFields())
        observer_.*field.ok = shown.*field.ok;
}

bool Station::StoreObserverDetails(const ObserverDetails& details)
{
    observer_ = details;
    std::vector<std::pair<QString, QString>> values;
    for (const ObserverField& field : ObserverFields()) {
        const QString& value = observer_.*field.value;
        const bool email = field.value == &ObserverDetails::RMOB_email;
        values.emplace_back(QLatin1String(field.settingsKey), email ? Crypt(value) : value);
    }
    return WriteSettings(QStringLiteral("RMOB"), values);
}
