#pragma once
// The objects a pass runs over, set up as a start of the program sets them (the default band of
// 600 to 800 Hz at 4000 Hz, sensitivity 50), on a simulated clock; no window.

#include "base/UtcClock.h"
#include "dsp/DetectionPass.h"

struct PassObjects {
    SpectrumAnalyser spectrum;
    MeteorDetector detector;
    LoopPeriod loop;
    SimulatedClock clock{EncodeDateTime(2024, 3, 5, 7, 15)};
    PassBand band; // 600 .. 800 Hz, sensitivity 50

    PassObjects()
    {
        spectrum.InitBuffers(32768);
        spectrum.SetBand(4000, band.startFrequency, band.stopFrequency);
        detector.ResetPreviousSpectrum(32768 / 4);
        detector.SetPeakSpacing(band.span);
    }
};
