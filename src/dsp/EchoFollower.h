#pragma once
// The echo follower: from the pass in which the detector first sees an echo (its pre-alert)
// until a few passes after the detector's end, it measures the echo at its own frequency in the
// band spectrum the pass already has, and hands back the echo's profile once the last of those
// passes is done.
//
// The rules callers rely on: Step is called once per analysed pass, after the detector's step
// on the same band, and only reads; the frequency followed is the echo's own, found near where it
// was in the pass before, not the detector's, which may move to any strong peak of the band. At
// most one echo is followed at a time: a new pre-alert during the passes after an end hands the
// earlier profile back at once. An idle pass costs two tests.

#include "dsp/EchoProfile.h"
#include "dsp/MeteorDetector.h"

#include <optional>
#include <vector>

struct EchoFollowing {
    double searchHz = 15;           // how far from its previous frequency the echo is looked for
    double widthBelowPeakDb = 10;   // the width is that of the bins within this of the peak
    double raisedAboveNoiseDb = 10; // a bin this far above the noise counts as raised
    int tailPasses = 3;             // passes measured after the detector's end, its own included
    // Below this S/N the highest bin near the echo is as likely noise as echo: the echo is looked
    // for again where it was last seen above it.
    double trackSnrDb = 15;
};

// Where the band spectrum lies: bin j at start + j * resolution, in Hz.
struct BandScale {
    double start = 0;
    double resolution = 1;
};

// One pass of the echo near `frequency` in `band`, whose noise level is `noise` dB; `quietNoise`
// is the noise level of the band before the echo.
EchoSample MeasureEcho(const std::vector<double>& band, const BandScale& scale, double noise,
                       double quietNoise, double frequency, const EchoFollowing& following);

class EchoFollower {
public:
    explicit EchoFollower(EchoFollowing following = {}) : following_(following) {}

    // One pass: the band the detector stepped on, its noise, what the step did, and the
    // frequency the detector follows after it. Returns the profile of the echo whose last pass
    // this was.
    std::optional<EchoProfile> Step(const std::vector<double>& band, const BandScale& scale, double noise,
                                    const DetectorEvents& events, double detectorFrequency);
    // The echo followed now (or whose passes after its end are being measured), so far.
    const EchoProfile& Profile() const { return profile_; }
    bool Following() const { return state_ == State::Following || state_ == State::Tail; }
    // Ends the following now: the profile of the echo whose detection has ended, with the
    // passes after its end measured so far. Nothing for an echo still in detection or none.
    std::optional<EchoProfile> Finish();
    // Forgets everything: a restart, after which the detector follows nothing either.
    void Reset();

private:
    enum class State { Idle, Rising, Following, Tail };
    std::optional<EchoProfile> Hand();

    EchoFollowing following_;
    State state_ = State::Idle;
    EchoSample rising_;
    EchoProfile profile_;
    double centre_ = 0;     // where the echo is looked for in the next pass
    double quietNoise_ = 0; // noise level of the latest pass without an echo
    bool quietKnown_ = false;
    int tailLeft_ = 0;
};
