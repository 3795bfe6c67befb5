#pragma once
// The spectrum part of a pass: a sliding window of the latest four capture buffers, the Hann
// window, the FFT, the power spectrum in dB and the analysed band cut out of it.
//
// The rule callers rely on: the buffers are sized by InitBuffers and the band by SetBand before
// the first buffer is slid in; samples in, band spectrum out, nothing else is touched.

#include "dsp/arrProcs.h"

#include <QtGlobal>
#include <vector>

class SpectrumAnalyser {
public:
    // Sizes and zeroes the buffers for a size unit of `audioInBufferSize` bytes and computes the
    // window's coefficients.
    void InitBuffers(qint32 audioInBufferSize);
    // Hz per bin and the bins of the analysed band, for a capture at `frameRate`.
    void SetBand(qint32 frameRate, double startFrequency, double stopFrequency);

    // Slides `count` samples (at most one capture buffer) into the time window and TimeBuffer.
    void SlideWindow(const qint16* samples, int count);
    // SlideWindow's outcome worked out elsewhere: `window` is what sliding `count` samples into
    // the time window gives. It is swapped in, and the time window before it comes back in
    // `window`, to be used again.
    void AdoptWindow(std::vector<qint32>& window, const qint16* samples, int count);
    // Changes with every change of the time window and is never the same for two windows of
    // any analyser, so a window known to equal the one of a version still equals it while the
    // version stands.
    quint64 WindowVersion() const { return version_; }
    // Windows and transforms the time window and cuts the band out of the power spectrum into
    // Selected_Spectrum. False when a bin of zero power (digital silence) ends the pass before
    // the spectrum is used; other failures throw.
    bool TransformWindow();
    // Both, for a pass that refills nothing in between.
    bool SlideAndTransform(const qint16* samples, int count);
    // TransformWindow's outcome for the window slid in last, worked out elsewhere from that very
    // window with these coefficients and this band: the band's levels, or digital silence.
    bool TakeTransform(bool silence, std::vector<double> band);

    const std::vector<qint16>& TimeBuffer() const { return timeBuffer_; }
    const std::vector<qint32>& TimeBufferInt() const { return timeWindow_; }
    const std::vector<SplitComplex>& FFTBuffer() const { return fftBuffer_; }
    const std::vector<double>& PowerSpectrum() const { return powerSpectrum_; }
    const std::vector<double>& Selected_Spectrum() const { return band_; }
    const std::vector<long double>& HannWindow() const { return hann_; }
    double SpectrumResol() const { return resolution_; }
    qint32 start_bin() const { return startBin_; }
    qint32 stop_bin() const { return stopBin_; }

private:
    qint32 bufferSize_ = 0;
    std::vector<qint16> timeBuffer_;      // latest capture buffer
    std::vector<qint32> timeWindow_;      // sliding window of the latest samples
    std::vector<SplitComplex> fftBuffer_; // working storage of the transform
    std::vector<double> powerSpectrum_;   // level of each bin of the band, dB
    std::vector<double> band_;            // the analysed band of the power spectrum
    std::vector<long double> hann_;       // window coefficients, computed once per start
    double resolution_ = 0;               // Hz per bin
    qint32 startBin_ = 0, stopBin_ = 0;
    quint64 version_ = 0;
    void NewVersion();
};

// Level and power of the dB scale of the spectrum.
double PowerFromdBm(double x);
double dBmFromPower(double p); // throws for a power that has no logarithm
