// The spectrum part of the window's run: its buffers sized at every start, the spectra computed
// ahead in a replay, and the loop period.
#include "app/Unit1.h"
#include "platform/RecordingWaveIn.h"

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

void TForm1::CreateSpectraAhead()
{
    auto* source = dynamic_cast<SamplesAhead*>(env.waveIn.get());
    if (!source || env.spectrumThreads <= 1)
        return;
    sourceAhead = source;
    spectraAhead =
        std::make_unique<SpectraAhead>(env.spectrumThreads, [source](quint64 from, int count, qint16* out) {
            return source->samplesAhead(from, count, out);
        });
    // Nothing is ahead of a recording that has ended; no worker waits on after it.
    if (auto* recording = dynamic_cast<RecordingWaveInDriver*>(source))
        connect(recording, &RecordingWaveInDriver::recordingFinished, this, [this] { StopSpectraAhead(); });
}

void TForm1::ConfigureSpectraAhead()
{
    if (spectraAhead)
        spectraAhead->configure(spectrum.HannWindow(), spectrum.start_bin(), spectrum.stop_bin());
}

void TForm1::DiscardSpectraAhead()
{
    if (spectraAhead)
        spectraAhead->discard();
}

void TForm1::StopSpectraAhead()
{
    if (spectraAhead)
        spectraAhead->stop();
}
