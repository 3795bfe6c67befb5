// The station's life: its sinks, the start-up sequence and the set-up steps of every start.
#include "station/Station.h"

#include "base/Numbers.h"
#include "platform/ImageFiles.h"
#include "platform/QtAudioMixer.h"
#include "recording/DataFileFormats.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {
// The spectrogram's design width, for the debug log's length.
constexpr int DesignSpectrogramWidth = 587;
const QString SecretFileName = QStringLiteral("pelorus.secret");
} // namespace

// ---- The station's own sinks, in the order a detection reaches them ----

// The three detection files.
class Station::FilesSink final : public StationSink {
public:
    explicit FilesSink(DataFiles& files) : files_(files) {}
    void Detection(const DetectionRecord& r) override { files_.AppendDetection(r.line); }

private:
    DataFiles& files_;
};

// The counts of the hour and the day.
class Station::CountsSink final : public StationSink {
public:
    explicit CountsSink(DetectionRecorder& recorder) : recorder_(recorder) {}
    void Detection(const DetectionRecord& r) override { recorder_.CountDetection(r.hour); }

private:
    DetectionRecorder& recorder_;
};

// Today's frequency chart.
class Station::ChartSink final : public StationSink {
public:
    explicit ChartSink(StationViews& views) : views_(views) {}
    void Detection(const DetectionRecord& r) override { views_.AddPoint(r.start, r.peakFrequency); }

private:
    StationViews& views_;
};

// The status bar's latest news.
class Station::StatusLineSink final : public StationSink {
public:
    StatusLineSink(StatusLine& status, std::function<void()> refresh)
        : status_(status), refresh_(std::move(refresh))
    {
    }
    void Detection(const DetectionRecord& r) override
    {
        status_.SetLine(QStringLiteral("Latest detection: ") + DateTimeToText(r.start) +
                        QStringLiteral("->") + DateTimeToText(r.stop) + QStringLiteral(";    Peaking at: ") +
                        FixedText(r.peakFrequency, 5, 1) + QStringLiteral(" [Hz]") +
                        QStringLiteral(";    S/N: ") + FixedText(r.signalToNoise, 4, 1) +
                        QStringLiteral(" [dB]") + QStringLiteral(";    Width: ") +
                        FixedText(r.peakWidth, 4, 1) + QStringLiteral(" [Hz]"));
        refresh_();
    }

private:
    StatusLine& status_;
    std::function<void()> refresh_;
};

// The burst picture: a detection longer than five passes is drawn a minute later, unless one is
// already waiting.
class Station::BurstSink final : public StationSink {
public:
    BurstSink(ClockTimer& timer, DetectionRecord& waiting) : timer_(timer), waiting_(waiting) {}
    void Detection(const DetectionRecord& r) override
    {
        if (timer_.enabled() || r.passes <= 5)
            return;
        timer_.setEnabled(true);
        waiting_ = r;
    }

private:
    ClockTimer& timer_;
    DetectionRecord& waiting_;
};

Station::Station(StationEnvironment e, StationViews& views, QObject* parent)
    : QObject(parent), env_(std::move(e)), views_(views), failureLog_(*env_.clock),
      upload_(env_.ftp, *env_.clock), ring_(LatestDetectionCount)
{
    files_.SetWriteThrough(env_.writeThrough);
    mixer_ = env_.mixer ? env_.mixer : MixerFor(env_.waveIn);
    Mixer2_ = std::make_unique<TAudioMixer2>(*mixer_, this);
    // The form's own MixerId selects mixer 0 once more, as the constructor has.
    Mixer2_->setMixerId(0);
    // Design-time timer settings; InitTimers sets them for the run.
    Timer1_ = new ClockTimer(clock(), 1000, false, this);
    Timer2_ = new ClockTimer(clock(), 60000, false, this);
    Timer3_ = new ClockTimer(clock(), 5000, false, this);
    Timer5_ = new ClockTimer(clock(), 5000, false, this);
    auto guarded = [this](const QString& cause, const QString& what, void (Station::*handler)()) {
        return [this, cause, what, handler] {
            // A timer event must not carry an exception into the event loop; the failure is
            // recorded and the next event tries again.
            try {
                (this->*handler)();
            } catch (const std::exception& ex) {
                LogFailure(cause, what, QString::fromLocal8Bit(ex.what()));
            }
        };
    };
    connect(
        Timer1_, &ClockTimer::timeout, this,
        guarded(QStringLiteral("Timer1Timer"), QStringLiteral("spectrogram picture"), &Station::Timer1Timer));
    connect(Timer2_, &ClockTimer::timeout, this,
            guarded(QStringLiteral("Timer2Timer"), QStringLiteral("burst picture"), &Station::Timer2Timer));
    connect(Timer3_, &ClockTimer::timeout, this, [this] { Timer3Timer(); });
    connect(Timer5_, &ClockTimer::timeout, this, [this] { Timer5Timer(); });

    upload_.onFailure = [this](const QString& file, const QString& why) {
        LogFailure(QStringLiteral("ftp-upload ") + file, QStringLiteral("uploading ") + file, why);
    };
    upload_.onNotice = [this](const QString& cause, const QString& what, const QString& why) {
        LogFailure(cause, what, why);
    };
    upload_.onOutcome = [this](const FtpOutcome& o) { Publish(UploadRecord{o.at, o.file, o.why}); };

    filesSink_ = std::make_unique<FilesSink>(files_);
    countsSink_ = std::make_unique<CountsSink>(recorder_);
    chartSink_ = std::make_unique<ChartSink>(views_);
    statusSink_ = std::make_unique<StatusLineSink>(status_, [this] { RefreshStatus(); });
    burstSink_ = std::make_unique<BurstSink>(*Timer2_, lastBurst_);
    for (StationSink* sink :
         std::initializer_list<StationSink*>{filesSink_.get(), countsSink_.get(), chartSink_.get(),
                                             statusSink_.get(), burstSink_.get(), &ring_})
        Subscribe(sink);
}

Station::~Station()
{
    // The upload hands back what it still holds as it goes, when the sinks have gone already;
    // its failures are still logged.
    upload_.onOutcome = {};
    // The timers are children, and children outlive the members: without this they would leave
    // a clock that only the environment kept alive after it had gone.
    qDeleteAll(findChildren<ClockTimer*>());
}

void Station::Subscribe(StationSink* sink)
{
    sinks_.push_back(sink);
}

void Station::Unsubscribe(StationSink* sink)
{
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Station::Publish(const DetectionRecord& record)
{
    for (StationSink* sink : sinks_)
        sink->Detection(record);
}

void Station::PublishClassified(const DetectionRecord& record)
{
    for (StationSink* sink : sinks_)
        sink->Classified(record);
}

void Station::Publish(const HourRecord& record)
{
    for (StationSink* sink : sinks_)
        sink->Hour(record);
}

void Station::Publish(const UploadRecord& record)
{
    for (StationSink* sink : sinks_)
        sink->Upload(record);
}

void Station::Publish(const StateRecord& record)
{
    for (StationSink* sink : sinks_)
        sink->State(record);
}

void Station::LogFailure(const QString& cause, const QString& what, const QString& why)
{
    failureLog_.write(cause, what, why);
}

int Station::FormCreate()
{
    // Each step runs to its end before the next begins. A step that fails ends the sequence
    // there: the window opens with what was set up so far, and the failure is shown and logged.
    failedStartupStep_ = RunSequence(SetUpSteps(true), [this](int number, const std::exception& ex) {
        failedStartupMessage_ = QString::fromLocal8Bit(ex.what());
        LogFailure(QStringLiteral("startup"), QStringLiteral("start-up step %1").arg(number),
                   failedStartupMessage_);
        if (env_.headless)
            std::fprintf(stderr, "pelorus: start-up failed: %s\n", ex.what());
        views_.Warn(StationWarning::StartUp, failedStartupMessage_);
    });
    ReadUploadPassword();
    return failedStartupStep_;
}

std::vector<SequenceStep> Station::SetUpSteps(bool startUp)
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
        {2, 2, [this] { views_.Step(WindowStep::Caption); }},
        {3, 3, [this] { DefineAppDirectories(); }},
        {4, 0,
         [this] {
             DeleteFilesWithPrefixAndExtension(rootdir_, QStringLiteral("debug_"), QStringLiteral(".jpg"));
             DeleteFilesWithPrefixAndExtension(rootdir_, QStringLiteral("debug_"), QStringLiteral(".csv"));
         }},
        {5, 4, [this] { InitFreezedVariables(); }},
        {6, 5,
         [this] {
             ReadIniFile();
             ReportUnusableBand();
         }},
        {7, 0, [this] { SetUTCStartDateandTimeVars(); }},
        {0, 6, [this] { SetUTCRestartDateandTimeVars(); }},
        {8, 0, [this] { SetupDataFiles(); }},
        {0, 7, [this] { FollowThePeriodWithTheDetectionFiles(); }},
        {9, 8,
         [this] {
             DrawEmptyRMOBColoredChart();
             DrawRMOBColoredChart(files_.MonthlyFileName());
         }},
        {10, 9,
         [this] {
             InitTodaysCharts();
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
             views_.Step(WindowStep::TimeChart);
             views_.SetBand(StartFrequency_, StopFrequency_);
         }},
        {14, 12, [this] { views_.Step(WindowStep::VerticalBars); }},
        {15, 13, [this] { InitImages(); }},
        {16, 14, [this] { InitTimers(); }},
        {17, 15, [this] { views_.Step(WindowStep::MainMenu); }},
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

void Station::InitSysParams()
{
    // Every number and date the program writes or reads as text uses "." and the fixed layouts
    // of DateTime.h, whatever the machine's regional settings.
    QLocale::setDefault(QLocale::c());
}

void Station::DefineAppDirectories()
{
    QString root = env_.rootDir.isEmpty() ? DefaultRootFolder() : env_.rootDir;
    root = QDir::cleanPath(QDir(root).absolutePath());
    QDir().mkpath(root);
    rootdir_ = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    DataDir_ = rootdir_ + QStringLiteral("data/");
    ImagesDir_ = rootdir_ + QStringLiteral("images/");
    RMOBDir_ = rootdir_ + QStringLiteral("RMOB/");
    // One level each; a folder that cannot be made shows up at the first file written in it.
    for (const QString& dir : {DataDir_, ImagesDir_, RMOBDir_})
        if (!QFileInfo::exists(dir))
            QDir().mkdir(dir);
    failureLog_.setFileName(rootdir_ + QStringLiteral("pelorus.log"));
    upload_.keepUnsentIn(rootdir_ + QStringLiteral("pelorus.unsent"));
    files_.SetFolders(rootdir_, DataDir_);
}

void Station::DeleteFilesWithPrefixAndExtension(const QString& Dir, const QString& Prefix,
                                                const QString& Extension)
{
    const QDir dir(Dir);
    const QFileInfoList found = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : found) {
        const QString name = fi.fileName();
        if (name.size() >= Prefix.size() + Extension.size() && name.startsWith(Prefix, Qt::CaseInsensitive) &&
            name.endsWith(Extension, Qt::CaseInsensitive))
            if (!QFile::remove(fi.absoluteFilePath()))
                throw std::runtime_error(
                    QStringLiteral("Cannot delete file %1.").arg(fi.absoluteFilePath()).toStdString());
    }
}

void Station::InitFreezedVariables()
{
    FR_ = 4000;
    AudioInBufferSize_ = 32768;
    // PASNThresHold, PADeltaPP, ASNThresHold, ADeltaPFMin and ADeltaPFMax: the design values.
    detector_.SetThresholds(DetectorThresholds{});
}

void Station::SetUTCStartDateandTimeVars()
{
    period_.Start(GetUTCTime());
    PeriodHeard_ = false;
}

void Station::SetUTCRestartDateandTimeVars()
{
    // No pass of the stopped run will close the period it was gathering (a capture that failed
    // across the hour, an input chosen or a band edge saved after it): the turns it crossed run
    // here, before the period moves. One clock reading serves both, so no turn slips between.
    const TDateTime now = GetUTCTime();
    const DateTimeParts at = DecodeDateTime(now);
    const bool sameHour = at.year == period_.CurrentYear() && at.month == period_.CurrentMonth() &&
                          at.day == period_.CurrentDay() && at.hour == period_.CurrentHour();
    RunTheTurnsCrossedBy(now, QStringLiteral("at the hot restart"));
    period_.Start(now);
    PeriodHeard_ = PeriodHeard_ && sameHour;
}

void Station::InitBuffers()
{
    spectrum_.InitBuffers(AudioInBufferSize_);
    detector_.ResetPreviousSpectrum(AudioInBufferSize_ / 4);
    loopPeriod_.Reset();
}

void Station::CreateAudioIn1()
{
    if (!env_.waveIn)
        throw std::runtime_error("No wave input driver is configured.");
    AudioIn1_ = std::make_unique<TAudioIn>(*env_.waveIn);
    AudioIn1_->setNumBuffers(4);
    AudioIn1_->setBufferSize(AudioInBufferSize_ / 4);
    // A negative number from a hand-edited settings file must not become the mapper's number,
    // as it would as an unsigned value: the open fails with the driver's text instead.
    AudioIn1_->setWaveDevice(WD_ >= 0 ? static_cast<quint32>(WD_) : WaveIn::NoSuchDevice);
    AudioIn1_->setFrameRate(FR_);
    AudioIn1_->setStereo(false);
    AudioIn1_->setQuantization(16);
    AudioIn1_->OnBufferFilled = [this](char* Buffer, qint32& Size) {
        return AudioIn1BufferFilled(Buffer, Size);
    };
    loopPeriod_.ResetCounter();
}

qint32 Station::CaptureFrameRate() const
{
    return AudioIn1_ ? AudioIn1_->FrameRate() : FR_;
}

void Station::InitImages()
{
    Bitmap& spectrogram = views_.Spectrogram();
    spectrogram.brush = {FaceColor(), BrushStyle::Solid};
    spectrogram.fillRect(0, 0, spectrogram.width(), spectrogram.height());
    views_.Step(WindowStep::Frames);

    // The last pictures saved before the program was closed. A damaged file (a write cut short
    // by a power failure) leaves its view empty instead of stopping the start-up before detection.
    auto reload = [this](const QString& name, const std::function<void(const QString&)>& load) {
        const QString path = rootdir_ + name;
        if (!QFileInfo::exists(path))
            return;
        try {
            load(path);
        } catch (const std::exception& ex) {
            LogFailure(QStringLiteral("InitImages ") + name, QStringLiteral("loading ") + name,
                       QString::fromLocal8Bit(ex.what()));
        }
    };
    reload(QStringLiteral("Last_Zoomed_Spectrogram.jpg"),
           [this](const QString& p) { views_.RestoreBurst(p); });
    reload(QStringLiteral("Last_Ping.jpg"), [this](const QString& p) {
        const QImage picture = LoadPicture(p); // a damaged file leaves the view as it is
        views_.Ping().assign(picture);
    });
}

void Station::InitTimers()
{
    const qint32 rate = CaptureFrameRate();
    const int width = views_.Spectrogram().width();
    // The time the spectrogram takes to scroll through its whole width, a column per buffer.
    if (rate > 0)
        Timer1_->setInterval(static_cast<int>(
            rnd(static_cast<double>(AudioInBufferSize_ / 8) / rate * (static_cast<double>(width) * 1000.0))));
    Timer1_->setEnabled(true);
    Timer2_->setEnabled(false);
    Timer2_->setInterval(60000);
    Timer3_->setInterval(5000);
    Timer3_->setEnabled(true);
}

void Station::InitMiscellaneousVars()
{
    const qint32 rate = CaptureFrameRate();
    const int width = views_.Spectrogram().width();
    recorder_.SetDebugMaxLines(width > 0 ? width : DesignSpectrogramWidth);
    spectrum_.SetBand(rate, StartFrequency_, StopFrequency_);
    LastMinute_ = -1;
    period_.ClearTurns();
    FinishEcho();
    detector_.ClearAlerts();
    // The track bar takes the stored sensitivity, in integers as its own arithmetic does; a
    // stored value outside its range lands on its end. A move of the bar writes the key.
    TrackBar1Change(static_cast<int>(std::clamp<qint64>(Sensitivity_, 0, 100)));
    detector_.SetPeakSpacing(SensitivitySpan());
    if (AudioIn1_ && AudioIn1_->WaveDevice() != WaveIn::NoSuchDevice)
        WD_ = static_cast<qint32>(AudioIn1_->WaveDevice());
    ShowSwitches({PictureSwitch::BurstImages, PictureSwitch::DailyRatesCharts, PictureSwitch::FMaxCharts,
                  PictureSwitch::PingImages});
    InitUploadSwitch();
    ShowSwitches({PictureSwitch::Spectrograms, PictureSwitch::Colorgrams});
    views_.Step(WindowStep::Controls);
}

void Station::ShowSwitches(std::initializer_list<PictureSwitch> which)
{
    // A box that changes writes its key, in the spelling of a box's state.
    for (PictureSwitch s : which) {
        const bool on = SwitchField(s) == QLatin1String("True");
        if (switchShown_[static_cast<size_t>(s)] != on)
            SetPictureSwitch(s, on);
    }
}

void Station::InitUploadSwitch()
{
    uploadEnabled_ = IsOn(RMOBFormComplete_) || IsOn(SendDataToRMOB_);
    uploadTicked_ = IsOn(SendDataToRMOB_);
}

void Station::ReadUploadPassword()
{
    credentials().read([this](const CredentialStore::ReadResult& r) {
        if (r.from != SecretPlace::None) {
            upload_.setPassword(r.secret);
        } else if (!upload_.Host().isEmpty()) {
            LogFailure(QStringLiteral("ftp-password"), QStringLiteral("reading the upload password"),
                       r.error);
        }
    });
}

CredentialStore& Station::credentials()
{
    if (!credentials_) {
        const QString root = rootdir_.isEmpty() ? env_.rootDir + QLatin1Char('/') : rootdir_;
        credentials_ = std::make_unique<CredentialStore>(
            env_.credentialService, QStringLiteral("FTP password"), root + SecretFileName, this);
    }
    return *credentials_;
}

void Station::SetUploadPassword(const QString& password)
{
    upload_.setPassword(password);
}

QString Station::StoreUploadAccount(const QString& host, const QString& user, bool tlsRequired)
{
    if (!WriteSettings(QStringLiteral("FTP"), {{QStringLiteral("Host"), host},
                                               {QStringLiteral("User"), user},
                                               {QStringLiteral("TLS"), TlsSettingText(tlsRequired)}}))
        return QStringLiteral("the settings file could not be written");
    upload_.setAccount(host, user);
    upload_.setTlsRequired(tlsRequired);
    return QString();
}

void Station::PrepareExit()
{
    DetectionWanted_ = false;
    if (AudioIn1_)
        AudioIn1_->StopGracefully();
    FinishEcho();
    // The last chance for lines the disk refused: what is still kept now is logged as lost.
    WriteKeptLinesBeforeLeaving();
}

void Station::WriteKeptLinesBeforeLeaving()
{
    if (files_.WriteKept())
        return;
    const QString why = QStringLiteral("%1 line(s) the data files refused are lost as the program ends")
                            .arg(files_.KeptLines());
    LogFailure(QStringLiteral("kept lines lost"), QStringLiteral("ending the program"), why);
    if (env_.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(why));
}
