#pragma once
// The analysis of one capture buffer, as every pass runs it: slide the buffer into the time
// window, transform it, step the detector on the band, measure the loop period. The program's
// pass runs it between its period checks and its views; the benchmarks run the same function.
//
// The rule callers rely on: the views are told at their moments in the pass (after the slide,
// once the band spectrum exists, once the detector has stepped); a failure throws after the
// views have been told what happened before it.

#include "base/UtcClock.h"
#include "dsp/LoopPeriod.h"
#include "dsp/MeteorDetector.h"
#include "dsp/SpectraAhead.h"
#include "dsp/SpectrumAnalyser.h"

// What the window does at the moments of a pass; by default nothing.
class PassViews {
public:
    virtual ~PassViews() = default;
    virtual void TimeWindowSlid() {}
    virtual void BandSpectrumReady(const std::vector<double>& band) { Q_UNUSED(band); }
    virtual void DetectorStepped(const DetectorEvents& events) { Q_UNUSED(events); }
};

// The band the detector looks at and D, the width and spacing rules' figure, read from the
// sensitivity control at this pass.
struct PassBand {
    double startFrequency = 600;
    double stopFrequency = 800;
    qint32 span = SensitivitySpan(50);
};

struct PassOutcome {
    bool analysed = false; // false: digital silence ended the pass before the spectrum was used
    bool slowLoop = false; // the loop period's mean says the machine does not keep up
};

// Spectra computed ahead for a replay's windows, and where in the recording this pass's buffer
// ends; none in a live capture.
struct PassAhead {
    SpectraAhead* spectra = nullptr;
    quint64 position = 0;
};

PassOutcome RunDetectionPass(SpectrumAnalyser& spectrum, MeteorDetector& detector, LoopPeriod& loop,
                             const qint16* samples, int count, const PassBand& band, const UtcClock& clock,
                             PassViews& views, const PassAhead& ahead = {});
