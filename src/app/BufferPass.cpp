// The pass: what happens to every filled capture buffer.
//
// Passes never nest. A buffer handed over while a pass runs is kept and processed right after
// it, in capture order, and a hot restart asked for inside a pass runs once the pass has ended.
#include "app/Unit1.h"
#include "dsp/DetectionPass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {
// A modest raise of the process priority, where the system allows it. A real-time class is
// never asked for: a runaway loop on the window's thread would freeze the whole machine.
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
} // namespace

bool TForm1::AudioIn1BufferFilled(char* Buffer, qint32& Size)
{
    const auto steadyMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (const std::optional<double> gap = captureGap.Arrived(steadyMs))
        LogFailure(QStringLiteral("capture-resumed"), QStringLiteral("capture"),
                   QStringLiteral("capture resumed after %1 s without audio").arg(*gap, 0, 'f', 1));
    if (PassRunning) {
        WaitingBuffers.emplace_back(Buffer, Buffer + std::max<qint32>(0, Size));
        return true; // copied: the capture may have it back
    }
    PassRunning = true;
    RunPass(Buffer, Size);
    while (!WaitingBuffers.empty()) {
        const std::vector<char> next = std::move(WaitingBuffers.front());
        WaitingBuffers.pop_front();
        RunPass(next.data(), static_cast<qint32>(next.size()));
    }
    PassRunning = false;
    if (HotRestartPending) {
        HotRestartPending = false;
        HotRestart();
    }
    // Also after a failed pass: holding buffers back would drain the ring and stop the capture.
    return true;
}

namespace {
// The window's part of a pass: the signal chart after the slide, the spectrogram column once the
// band spectrum exists, and the records of what the detector did.
class WindowPassViews final : public PassViews {
public:
    explicit WindowPassViews(TForm1& form) : form_(form) {}
    void TimeWindowSlid() override { form_.ShowTimeWindow(); }
    void BandSpectrumReady(const std::vector<double>& band) override
    {
        form_.ShiftImageLeft(form_.Image2);
        form_.DrawSpectrumOnCanvas(band);
    }
    void DetectorStepped(const DetectorEvents& events) override { form_.RecordDetectorEvents(events); }

private:
    TForm1& form_;
};
} // namespace

void TForm1::RunPass(const char* Buffer, qint32 Size)
{
    ++BuffersProcessed;
    try {
        period.ClearTurns();
        KeepWatchdogAlive();
        period.SetDataDateTime(clockSteps.Seen(GetUTCTime(), failureLog));
        CheckPeriods();
        WindowPassViews views(*this);
        const PassOutcome outcome = RunDetectionPass(
            spectrum, detector, loopPeriod, reinterpret_cast<const qint16*>(Buffer), Size / 2,
            PassBand{double(StartFrequency), double(StopFrequency), SensitivitySpan()}, clock(), views,
            PassAhead{spectraAhead.get(), sourceAhead ? sourceAhead->framesDelivered() : 0});
        if (outcome.slowLoop)
            LogSlowLoop();
    } catch (const std::exception& e) {
        // A failure ends this pass only; the next buffer is processed as usual.
        LogFailure(QStringLiteral("pass"), QStringLiteral("buffer pass"), QString::fromLocal8Bit(e.what()));
    }
    // Also after a pass that silence or a failure ended early: the view was asked for.
    ShowRequestedProcessingView();
}

void TForm1::KeepWatchdogAlive()
{
    Timer5->setEnabled(false);
    if (!PriorityRaised) {
        PriorityRaised = true;
        if (env.raiseProcessPriority)
            RaiseProcessPriority();
    }
    // Audio is back: the next stall is retried at the design pace again.
    WatchdogInterval = WatchdogDesignInterval;
    if (status.IsCaptureFailing()) {
        status.AudioBack();
        RefreshStatus();
    }
    Timer5->setInterval(WatchdogInterval);
    Timer5->setEnabled(true);
}
