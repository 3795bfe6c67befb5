#pragma once
// The arithmetic of the spectrum part of a pass on one time window, apart from any state: the
// slide of a capture buffer into the window, and the window's band spectrum (Hann window, FFT,
// zero-power test, levels of the band's bins). The rule callers rely on: the result depends on
// the arguments only, so the same window gives the same bits on any thread, and several threads
// may analyse at once as long as each has its own `fft` and `levels`.

#include "dsp/arrProcs.h"

#include <QtGlobal>

// Moves window[Q .. N-1] to window[0 .. N-Q-1], zeroes the last Q samples and puts the `count`
// samples (count <= Q) at the start of that last quarter, sign-extended.
void SlideIntoWindow(qint32* window, qint32 N, qint32 Q, const qint16* samples, int count);

// The band [startBin, stopBin) of the power spectrum of the N-sample window through the Hann
// coefficients `hann`: levels[startBin .. stopBin - 1] receives the levels in dB, and nothing else
// of levels is written; fft (N points) is the transform's working storage and holds nothing of
// use afterwards. False when a bin of the lower half has zero power (digital silence), and then
// levels is left as it was; a band outside the lower half throws std::runtime_error.
bool AnalyseWindow(const qint32* window, qint32 N, const long double* hann, qint32 startBin, qint32 stopBin,
                   SplitComplex* fft, double* levels);
