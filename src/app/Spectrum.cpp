// The spectrum part of the window's run: its buffers sized at every start, and the loop period.
#include "app/Unit1.h"

void TForm1::InitBuffers()
{
    spectrum.InitBuffers(AudioInBufferSize);
    detector.ResetPreviousSpectrum(AudioInBufferSize / 4);
    loopPeriod.Reset();
}

void TForm1::LogSlowLoop()
{
    // A slow machine is not made faster by restarting the capture: say so in the log.
    LogFailure(
        QStringLiteral("slow-loop"), QStringLiteral("Buffer pass"),
        QStringLiteral("mean loop period of the latest %1 buffers is %2 ms; buffers arrive every 1024 ms")
            .arg(LoopPeriod::Slots)
            .arg(loopPeriod.MainLoopMeanDuration(), 0, 'f', 1));
}
