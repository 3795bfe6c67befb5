// The pass: what happens to every filled capture buffer.
//
// Passes never nest. A buffer handed over while a pass runs is kept and processed right after
// it, in capture order, and a hot restart asked for inside a pass runs once the pass has ended.
#include "app/Unit1.h"

#include <algorithm>
#include <cerrno>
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

void TForm1::RunPass(const char* Buffer, qint32 Size)
{
    ++BuffersProcessed;
    try {
        NewYear = NewMonth = Newday = NewHour = false;
        KeepWatchdogAlive();
        DataDateTime = GetUTCTime();
        CheckPeriods();
        SlideWindow(reinterpret_cast<const qint16*>(Buffer), Size / 2);
        ShowTimeWindow();
        // Digital silence has no spectrum to draw or to detect in.
        if (!TransformWindow())
            return;
        ShiftImageLeft(Image2);
        DrawSpectrumOnCanvas(Selected_Spectrum);
        CalculatePowerMetrics2(Selected_Spectrum, AveragePower, StartFrequency, StopFrequency, SpectrumResol,
                               Last_PeaksDataArray);
        MeasureLoopPeriod();
    } catch (const std::exception& e) {
        // A failure ends this pass only; the next buffer is processed as usual.
        LogFailure(QStringLiteral("pass"), QStringLiteral("buffer pass"), QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::KeepWatchdogAlive()
{
    Timer5->setEnabled(false);
    if (!PriorityRaised) {
        PriorityRaised = true;
        RaiseProcessPriority();
    }
    // Audio is back: the next stall is retried at the design pace again.
    WatchdogInterval = WatchdogDesignInterval;
    Timer5->setInterval(WatchdogInterval);
    Timer5->setEnabled(true);
}
