#pragma once
// The meteor detector: once per pass it estimates the noise of the band spectrum, lists the ten
// strongest peaks, and moves between idle, pre-alert (a peak that has just risen) and alert (a
// detection in progress).
//
// The rule callers rely on: Step is the only way the state moves; it takes a band spectrum and
// the time and returns what happened in that pass (a start, an end with the figures of the
// record, the figures of the debug line), and touches no file, view or window. What is done with
// a start or an end is the caller's.

#include "base/DateTime.h"
#include "dsp/PeakList.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The sensitivity track bar runs from 0 to 100; D, the width and spacing rules' figure, is its
// maximum minus its position (the setting, held inside the bar's range).
qint32 SensitivitySpan(qint32 sensitivity);

// The fixed thresholds, as the program sets them at every start.
struct DetectorThresholds {
    double PASNThresHold = 8.0; // pre-alert S/N threshold, dB
    double PADeltaPP = 3.0;     // least rise over the previous spectrum for a pre-alert, dB
    double ASNThresHold = 7.0;  // alert S/N threshold, dB
    double ADeltaPFMin = -2.0;  // lowest offset of a confirming peak, Hz
    double ADeltaPFMax = 2.0;   // highest offset of a confirming peak, Hz
};

// The figures of an ended detection, read before the detector clears them.
struct DetectionFigures {
    TDateTime start = 0;      // the pass in which it started
    TDateTime stop = 0;       // the pass in which it ended
    qint32 passes = 0;        // passes it lasted
    double peakFrequency = 0; // frequency of the peak that started it, Hz
    double peakLevel = 0;     // highest level of a followed peak, dB
    double noise = 0;         // noise level of the ending pass, dB
    double widthMax = 0;      // widest followed peak, Hz
};

// What one step did.
struct DetectorEvents {
    // A detection started in this pass or went on through it (its spectrogram column is marked).
    bool marked = false;
    // A detection started in this pass; its ping picture is wanted.
    bool started = false;
    // A detection ended in this pass.
    std::optional<DetectionFigures> ended;
    // The figures of the debug line: the peak records and the two flags after the step; absent
    // when the step failed before it got there.
    bool debugFigures = false;
    PeaksArrayType peaks{};
    bool preAlert = false, alert = false;
    // Not empty when the step found its input broken: the pass is to fail with this text once
    // what happened before it (an end) has been recorded.
    QString failure;
};

class MeteorDetector {
public:
    void SetThresholds(const DetectorThresholds& t) { thresholds_ = t; }
    // A run starts: no previous spectrum (of `bins` zeros) and nothing followed.
    void ResetPreviousSpectrum(int bins) { previous_.assign(static_cast<size_t>(bins), 0.0); }
    void ClearAlerts() { preAlert_ = alert_ = false; }
    // The least spacing of listed peaks, from D (SensitivitySpan); it follows the sensitivity
    // control.
    void SetPeakSpacing(qint32 D);

    // One pass on the band spectrum S (S[j] at FStart + j * Resol) at time `now`, with D read from
    // the sensitivity at this moment.
    DetectorEvents Step(const std::vector<double>& S, double FStart, double FStop, double Resol, qint32 D,
                        TDateTime now);

    bool PreAlert2() const { return preAlert_; }
    bool Alert2() const { return alert_; }
    double PAFreq2() const { return paFreq_; }
    double PAPeakSN2() const { return paPeakSN_; }
    double PAPeakW2() const { return paPeakW_; }
    qint32 Meteorduration2() const { return duration_; }
    TDateTime MeteorStartDateTime2() const { return start_; }
    double MeteorPeakFrequency2() const { return peakFrequency_; }
    double MeteorPeakSN2() const { return peakSN_; }
    double MeteorpeakWidthmax2() const { return widthMax_; }
    double AveragePower() const { return noise_; }
    const PeaksArrayType& Last_PeaksDataArray() const { return peaks_; }
    const std::vector<double>& Last_Selected_Spectrum() const { return previous_; }
    double InterPeaksMin() const { return interPeaksMin_; }
    const DetectorThresholds& Thresholds() const { return thresholds_; }

private:
    DetectorThresholds thresholds_;
    bool preAlert_ = false, alert_ = false;
    double paFreq_ = 0, paPeakSN_ = 0, paPeakW_ = 0;
    qint32 duration_ = 0;
    TDateTime start_ = 0;
    double peakFrequency_ = 0, peakSN_ = 0, widthMax_ = 0;
    double noise_ = 0;
    PeaksArrayType peaks_{};
    std::vector<double> previous_; // band of the previous pass; [0] == 0: none yet
    double interPeaksMin_ = 0;     // least spacing of listed peaks, Hz
};
