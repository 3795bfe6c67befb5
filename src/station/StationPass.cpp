// The pass: what happens to every filled capture buffer, and what the station does with what
// the detector found in it.
//
// Passes never nest. A buffer handed over while a pass runs is kept and processed right after
// it, in capture order, and a hot restart asked for inside a pass runs once the pass has ended.
#include "base/Numbers.h"
#include "dsp/DetectionPass.h"
#include "platform/ImageFiles.h"
#include "platform/RecordingWaveIn.h"
#include "platform/WholeFile.h"
#include "recording/DataFileFormats.h"
#include "station/Station.h"
#include "views/SpectrogramDrawing.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {
// A modest raise of the process priority, where the system allows it. A real-time class is
// never asked for: a runaway loop on the user-interface thread would freeze the whole machine.
void RaiseProcessPriority()
{
#if defined(Q_OS_WIN)
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
#elif defined(Q_OS_UNIX)
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, current > -15 ? current - 5 : -20); // refused without privilege
#endif
}

// The station's part of a pass: the signal chart after the slide, the spectrogram column once
// the band spectrum exists, and the records of what the detector did.
class StationPassViews final : public PassViews {
public:
    StationPassViews(std::function<void()> slid, std::function<void(const std::vector<double>&)> band,
                     std::function<void(const DetectorEvents&)> stepped)
        : slid_(std::move(slid)), band_(std::move(band)), stepped_(std::move(stepped))
    {
    }
    void TimeWindowSlid() override { slid_(); }
    void BandSpectrumReady(const std::vector<double>& band) override { band_(band); }
    void DetectorStepped(const DetectorEvents& events) override { stepped_(events); }

private:
    std::function<void()> slid_;
    std::function<void(const std::vector<double>&)> band_;
    std::function<void(const DetectorEvents&)> stepped_;
};
} // namespace

bool Station::AudioIn1BufferFilled(char* Buffer, qint32& Size)
{
    const auto steadyMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (const std::optional<double> gap = captureGap_.Arrived(steadyMs))
        LogFailure(QStringLiteral("capture-resumed"), QStringLiteral("capture"),
                   QStringLiteral("capture resumed after %1 s without audio").arg(*gap, 0, 'f', 1));
    if (PassRunning_) {
        WaitingBuffers_.emplace_back(Buffer, Buffer + std::max<qint32>(0, Size));
        return true; // copied: the capture may have it back
    }
    PassRunning_ = true;
    RunPass(Buffer, Size);
    while (!WaitingBuffers_.empty()) {
        const std::vector<char> next = std::move(WaitingBuffers_.front());
        WaitingBuffers_.pop_front();
        RunPass(next.data(), static_cast<qint32>(next.size()));
    }
    PassRunning_ = false;
    if (HotRestartPending_) {
        HotRestartPending_ = false;
        HotRestart();
    }
    // Also after a failed pass: holding buffers back would drain the ring and stop the capture.
    return true;
}

void Station::RunPass(const char* Buffer, qint32 Size)
{
    ++BuffersProcessed_;
    try {
        period_.ClearTurns();
        KeepWatchdogAlive();
        period_.SetDataDateTime(clockSteps_.Seen(GetUTCTime(), failureLog_));
        CheckPeriods();
        PeriodHeard_ = true;
        StationPassViews passViews(
            [this] { views_.TimeWindowSlid(spectrum_.TimeBufferInt(), CaptureFrameRate()); },
            [this](const std::vector<double>& band) {
                views_.ScrollSpectrogram();
                DrawSpectrumOnCanvas(band);
            },
            [this](const DetectorEvents& events) { RecordDetectorEvents(events); });
        const PassOutcome outcome = RunDetectionPass(
            spectrum_, detector_, loopPeriod_, reinterpret_cast<const qint16*>(Buffer), Size / 2,
            PassBand{double(StartFrequency_), double(StopFrequency_), SensitivitySpan()}, clock(), passViews,
            PassAhead{spectraAhead_.get(), sourceAhead_ ? sourceAhead_->framesDelivered() : 0});
        if (outcome.slowLoop)
            LogSlowLoop();
        // Digital silence is a gap in what the station heard, though the capture runs.
        if (const bool silent = !outcome.analysed; silent != silent_) {
            silent_ = silent;
            Publish(StateRecord{GetUTCTime(), silent ? StationState::Silent : StationState::SoundBack,
                                silent ? QStringLiteral("digital silence") : QString()});
        }
    } catch (const std::exception& e) {
        // A failure ends this pass only; the next buffer is processed as usual.
        LogFailure(QStringLiteral("pass"), QStringLiteral("buffer pass"), QString::fromLocal8Bit(e.what()));
    }
    // Also after a pass that silence or a failure ended early.
    views_.PassEnded();
}

void Station::KeepWatchdogAlive()
{
    Timer5_->setEnabled(false);
    if (!PriorityRaised_) {
        PriorityRaised_ = true;
        if (env_.raiseProcessPriority)
            RaiseProcessPriority();
    }
    // Audio is back: the next stall is retried at the design pace again.
    WatchdogInterval_ = WatchdogDesignInterval;
    if (status_.IsCaptureFailing()) {
        status_.AudioBack();
        RefreshStatus();
        Publish(StateRecord{GetUTCTime(), StationState::AudioBack, {}});
    }
    Timer5_->setInterval(WatchdogInterval_);
    Timer5_->setEnabled(true);
}

void Station::LogSlowLoop()
{
    // A slow machine is not made faster by restarting the capture: say so in the log.
    LogFailure(
        QStringLiteral("slow-loop"), QStringLiteral("Buffer pass"),
        QStringLiteral("mean loop period of the latest %1 buffers is %2 ms; buffers arrive every 1024 ms")
            .arg(LoopPeriod::Slots)
            .arg(loopPeriod_.MainLoopMeanDuration(), 0, 'f', 1));
}

void Station::CreateSpectraAhead()
{
    auto* source = dynamic_cast<SamplesAhead*>(env_.waveIn.get());
    if (!source || env_.spectrumThreads <= 1)
        return;
    sourceAhead_ = source;
    // The pass's own thread is one of them: it makes spectra too whenever it would wait.
    spectraAhead_ = std::make_unique<SpectraAhead>(
        env_.spectrumThreads - 1,
        [source](quint64 from, int count, qint16* out) { return source->samplesAhead(from, count, out); });
    // Nothing is ahead of a recording that has ended; no worker waits on after it.
    if (auto* recording = dynamic_cast<RecordingWaveInDriver*>(source))
        connect(recording, &RecordingWaveInDriver::recordingFinished, this, [this] { StopSpectraAhead(); });
}

void Station::ConfigureSpectraAhead()
{
    if (spectraAhead_)
        spectraAhead_->configure(spectrum_.HannWindow(), spectrum_.start_bin(), spectrum_.stop_bin());
}

void Station::DiscardSpectraAhead()
{
    if (spectraAhead_)
        spectraAhead_->discard();
}

void Station::StopSpectraAhead()
{
    if (spectraAhead_)
        spectraAhead_->stop();
}

void Station::DrawSpectrumOnCanvas(const std::vector<double>& Spectrum)
{
    PixelHeightR_ =
        DrawSpectrumColumn(views_.Spectrogram(), Spectrum, spectrogramRows_, AmplitudeMin_, AmplitudeMax_);
    // The mark goes into the column left of this one, so drawing it once after the rows is the
    // same as testing for it after every row. A column without rows gets no mark.
    if (PixelHeightR_ > 0)
        DrawVerticalLineAndTime();
}

void Station::DrawVerticalLineAndTime()
{
    const TDateTime now = GetUTCTime();
    const int m = DecodeDateTime(now).minute;
    // Minutes of the hour only: the start's minute gets no mark in any hour until the next start.
    if (m == LastMinute_ || m == DecodeDateTime(period_.StartDateTime()).minute)
        return;
    LastMinute_ = m;
    DrawMinuteMark(views_.Spectrogram(), now);
}

void Station::DrawSpectrogramSeparator()
{
    DrawSeparatorColumn(views_.Spectrogram());
}

void Station::RecordDetectorEvents(const DetectorEvents& events)
{
    // A start and an end never fall in the same pass; the mark comes before the ping picture.
    const std::optional<EchoProfile> followed = FollowEcho(events);
    if (events.marked)
        MarkDetection();
    if (events.ended)
        RecordDetectionEnd(*events.ended, followed ? *followed : echoes_.Profile());
    if (followed)
        ClassifyFollowedEcho(*followed);
    if (events.started)
        RecordDetectionStart();
    if (events.debugFigures)
        WriteDebugLog(events);
    if (!events.failure.isEmpty())
        throw std::runtime_error(events.failure.toStdString());
}

void Station::MarkDetection()
{
    DrawDetectionMark(views_.Spectrogram());
}

void Station::RecordDetectionStart()
{
    const QString bmp = rootdir_ + QStringLiteral("Last_Ping.bmp");
    // The picture is a record of the ping, not a condition for detecting it: when it cannot be
    // made the detection goes on and the failure is logged.
    try {
        // The capture is saved as the picture's first state and read back as the file gives it.
        // The captioned picture that replaces it is read by nothing but the conversions, which
        // take it from memory: the file is written once, and one JPEG goes to both names.
        QImage capture = views_.Render(StationPicture::SignalChart);
        SaveEncodedPicture(EncodeBmp(capture), bmp);
        views_.Ping().assign(BmpRoundTrip(std::move(capture)));
        const QString s = DateTimeToText(detector_.MeteorStartDateTime2());
        Bitmap& canvas = views_.Ping();
        canvas.font.setPoints(8);
        canvas.textOut(110, 74, s + QStringLiteral(" UTC "));
        // The JPEG takes red, green and blue alone, all that the round trip through a BMP keeps.
        const QByteArray jpeg = EncodeJpeg(canvas.image(), ViewJpegQuality);
        SaveEncodedPicture(jpeg, rootdir_ + QStringLiteral("Last_Ping.jpg"));
        if (IsOn(SavepingImages_))
            SaveEncodedPicture(jpeg, ImagesDir_ + FileStampOf(s) + QStringLiteral("_Ping.jpg"));
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("ping-picture"), QStringLiteral("saving the ping picture"),
                   QString::fromLocal8Bit(ex.what()));
    }
    QFile::remove(bmp);
}

void Station::RecordDetectionEnd(const DetectionFigures& d, const EchoProfile& profile)
{
    DetectionRecord r;
    r.start = d.start;
    r.stop = d.stop;
    r.durationSeconds = DetectionDurationSeconds(d.passes, AudioInBufferSize_, CaptureFrameRate());
    r.peakFrequency = d.peakFrequency;
    r.peakLevel = d.peakLevel;
    r.noise = d.noise;
    r.signalToNoise = d.peakLevel - d.noise;
    r.peakWidth = d.widthMax;
    r.passes = d.passes;
    r.hour = period_.CurrentHour();
    r.line = DetectionLine(d.start, r.durationSeconds, d.peakFrequency, r.signalToNoise, d.widthMax);
    r.profile = profile;
    r.echoClass = ClassOf(r.profile);
    echoRecord_ = r;
    Publish(r);
}

void Station::WriteDebugLog(const DetectorEvents& events)
{
    if (recorder_.DebugLogOpen()) {
        // The log only describes the detector: a log that cannot be written (deleted, or held
        // by a spreadsheet) is logged and counted as written, so the pass still keeps its
        // spectrum for the next one and the log still ends after its first passes.
        files_.AppendDebugLine(DebugLine(GetUTCTime(), events.peaks, events.preAlert, events.alert));
        recorder_.CountDebugLine();
    }
    if (!recorder_.DebugSnapshotDue())
        return;
    // Once per program run: the log so far and the spectrogram it describes. Counted only once
    // it is there, so a snapshot that failed is tried again at the next pass.
    const QString t = FileStampOf(DateTimeToText(GetUTCTime()));
    const QString base = rootdir_ + QStringLiteral("Debug_") + t;
    try {
        WriteWholeFile(base + QStringLiteral(".csv"), ReadWholeFile(files_.DebugFilename()));
        SavePicture(StationPicture::SpectrogramGroup, base);
        recorder_.DebugSnapshotTaken();
    } catch (const std::exception& ex) {
        // Half a snapshot is none: the run keeps one set of files, from the try that worked.
        QFile::remove(base + QStringLiteral(".csv"));
        QFile::remove(base + QStringLiteral(".jpg"));
        recorder_.DebugSnapshotFailed();
        LogFailure(QStringLiteral("debug-snapshot"), QStringLiteral("saving the debug snapshot"),
                   QString::fromLocal8Bit(ex.what()));
    }
}
