// The echoes the detector finds, followed pass by pass and classed once they are over.
//
// The detection's record goes to the sinks at the detector's end, as it always has, so the data
// files, counts and charts see each detection when the detector decides it. The echo is measured
// for a few passes more; its whole profile and class follow as the Classified record.
#include "recording/DataFileFormats.h"
#include "station/Station.h"

std::optional<EchoProfile> Station::FollowEcho(const DetectorEvents& events)
{
    return echoes_.Step(spectrum_.Selected_Spectrum(),
                        BandScale{double(StartFrequency_), spectrum_.SpectrumResol()},
                        detector_.AveragePower(), events, detector_.PAFreq2());
}

EchoClass Station::ClassOf(const EchoProfile& profile) const
{
    EchoTiming timing;
    timing.passSeconds = DetectionDurationSeconds(1, AudioInBufferSize_, CaptureFrameRate());
    return ClassifyEcho(profile, timing, classThresholds_);
}

void Station::ClassifyFollowedEcho(const EchoProfile& profile)
{
    if (!echoRecord_)
        return;                  // an echo whose detection a restart cut short has no record
    EchoProfile whole = profile; // the profile may be the record's own
    DetectionRecord r = std::move(*echoRecord_);
    echoRecord_.reset();
    r.profile = std::move(whole);
    r.echoClass = ClassOf(profile);
    PublishClassified(r);
}

void Station::FinishEcho()
{
    if (echoRecord_) {
        const std::optional<EchoProfile> followed = echoes_.Finish();
        ClassifyFollowedEcho(followed ? *followed : echoRecord_->profile);
    }
    echoes_.Reset();
}
