#pragma once
// The tests' way into a station's state: for the tests that set up a moment of the run
// directly (a count, a period, a switch) instead of running the passes that lead to it.

#include "station/Station.h"

struct StationTestPeer {
    static UtcPeriod& period(Station& s) { return s.period_; }
    static DetectionRecorder& recorder(Station& s) { return s.recorder_; }
    static DataFiles& files(Station& s) { return s.files_; }
    static StatusLine& status(Station& s) { return s.status_; }
    static LoopPeriod& loopPeriod(Station& s) { return s.loopPeriod_; }
    static SpectrumAnalyser& spectrum(Station& s) { return s.spectrum_; }
    static ObserverDetails& observer(Station& s) { return s.observer_; }
    static QString& pictureSwitch(Station& s, PictureSwitch which) { return s.SwitchField(which); }
    static const QString& pictureSwitch(const Station& s, PictureSwitch which)
    {
        return const_cast<Station&>(s).SwitchField(which);
    }
    static void setAmplitudes(Station& s, qint32 min, qint32 max)
    {
        s.AmplitudeMin_ = min;
        s.AmplitudeMax_ = max;
    }
    static void setBand(Station& s, qint32 start, qint32 stop)
    {
        s.StartFrequency_ = start;
        s.StopFrequency_ = stop;
    }
    static void setSensitivity(Station& s, qint32 sensitivity) { s.Sensitivity_ = sensitivity; }
    static void setWaveDevice(Station& s, qint32 wd) { s.WD_ = wd; }
    static void setLastBurst(Station& s, const DetectionRecord& r) { s.lastBurst_ = r; }
    // What a pass does first: the watchdog is fed, the period takes the clock's time.
    static void beginPass(Station& s)
    {
        s.KeepWatchdogAlive();
        s.period_.SetDataDateTime(s.GetUTCTime());
    }
    // One step of the detector on the band spectrum `band`, and what the station does with it.
    static void stepDetector(Station& s, const std::vector<double>& band)
    {
        s.RecordDetectorEvents(s.detector_.Step(band, s.StartFrequency_, s.StopFrequency_,
                                                s.spectrum_.SpectrumResol(), s.SensitivitySpan(),
                                                s.GetUTCTime()));
    }
    static void recordDetectionEnd(Station& s, const DetectionFigures& d) { s.RecordDetectionEnd(d, {}); }
    static void drawColumn(Station& s, const std::vector<double>& band)
    {
        s.views_.Spectrogram().scrollLeft(1);
        s.DrawSpectrumOnCanvas(band);
    }
    static void initImages(Station& s) { s.InitImages(); }
    static void savePicture(Station& s, StationPicture which, const QString& base)
    {
        s.SavePicture(which, base);
    }
};
