#include "dsp/DetectionPass.h"

#include <stdexcept>

PassOutcome RunDetectionPass(SpectrumAnalyser& spectrum, MeteorDetector& detector, LoopPeriod& loop,
                             const qint16* samples, int count, const PassBand& band, const UtcClock& clock,
                             PassViews& views)
{
    PassOutcome outcome;
    spectrum.SlideWindow(samples, count);
    views.TimeWindowSlid();
    // Digital silence has no spectrum to draw or to detect in.
    if (!spectrum.TransformWindow())
        return outcome;
    outcome.analysed = true;
    views.BandSpectrumReady(spectrum.Selected_Spectrum());
    const DetectorEvents events =
        detector.Step(spectrum.Selected_Spectrum(), band.startFrequency, band.stopFrequency,
                      spectrum.SpectrumResol(), band.span, clock.now());
    views.DetectorStepped(events);
    if (!events.failure.isEmpty())
        throw std::runtime_error(events.failure.toStdString());
    outcome.slowLoop = loop.Measure();
    return outcome;
}
