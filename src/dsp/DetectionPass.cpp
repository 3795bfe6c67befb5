#include "dsp/DetectionPass.h"

#include <stdexcept>

PassOutcome RunDetectionPass(SpectrumAnalyser& spectrum, MeteorDetector& detector, LoopPeriod& loop,
                             const qint16* samples, int count, const PassBand& band, const UtcClock& clock,
                             PassViews& views, const PassAhead& ahead)
{
    PassOutcome outcome;
    // The window made ahead from these very samples, with its spectrum, when there is one.
    std::optional<SpectraAhead::Spectrum> made;
    if (ahead.spectra)
        made = ahead.spectra->slide(spectrum, ahead.position, samples, count);
    else
        spectrum.SlideWindow(samples, count);
    views.TimeWindowSlid();
    // Digital silence has no spectrum to draw or to detect in.
    if (!(made ? spectrum.TakeTransform(made->silence, std::move(made->band)) : spectrum.TransformWindow()))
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
