#include "dsp/DetectionPass.h"

#include <stdexcept>

namespace {
// The window's spectrum: the one computed ahead when there is one for this very window.
bool Transform(SpectrumAnalyser& spectrum, int count, const PassAhead& ahead)
{
    if (ahead.spectra)
        if (std::optional<SpectraAhead::Spectrum> s =
                ahead.spectra->take(ahead.position, count, spectrum.TimeBufferInt()))
            return spectrum.TakeTransform(s->silence, std::move(s->band));
    return spectrum.TransformWindow();
}
} // namespace

PassOutcome RunDetectionPass(SpectrumAnalyser& spectrum, MeteorDetector& detector, LoopPeriod& loop,
                             const qint16* samples, int count, const PassBand& band, const UtcClock& clock,
                             PassViews& views, const PassAhead& ahead)
{
    PassOutcome outcome;
    spectrum.SlideWindow(samples, count);
    views.TimeWindowSlid();
    // Digital silence has no spectrum to draw or to detect in.
    if (!Transform(spectrum, count, ahead))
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
