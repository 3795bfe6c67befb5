#pragma once
// The echo classifier: an echo's profile in, its class out.
//
// The contract: ClassifyEcho reads the profile only, decides from it alone and always returns one
// class; Unknown only for a profile in which the detector saw nothing. The rules are tried in a
// fixed order, the first that holds wins: impulse, aircraft, carrier, overdense, underdense.
// An echo is overdense when the passes it was detected in say it lasted twice
// overdenseMinSeconds, or at least that and its power at least overdenseMinPowerSeconds, when its
// power says it lasted twice overdenseMinSeconds, when it is narrower than overdenseMaxWidthHz, or when it
// still stands out of the noise after the detector has lost it (an underdense echo is gone by then). Every
// threshold is a member of ClassThresholds, whose defaults and key names are here and nowhere else; the
// settings file's [Classes] section may change each of them.

#include "dsp/EchoProfile.h"

#include <QString>
#include <functional>
#include <vector>

// How the passes of a profile lie in time.
struct EchoTiming {
    double passSeconds = 1.024; // one capture buffer
    // The spectrum's window spans this many buffers, so an echo shorter than one pass is still
    // seen, weighted by the window, in the passes around it.
    int windowPasses = 4;
};

struct ClassThresholds {
    // Impulsive noise (lightning, discharges, switching clicks) lasts milliseconds and is flat
    // over the whole spectrum: in a detection of at most a few passes, most of the band stands
    // well above the quiet band's noise while no bin stands far above this pass's own noise.
    double impulseBandShare = 0.35;
    double impulseMaxPasses = 3;
    double impulseMaxSnrDb = 16;
    // Aircraft: a reflection from an aircraft lasts tens of seconds to minutes and its Doppler
    // shift, 2 v cos(a) / lambda, of tens of hertz at 30 to 55 MHz for 200 to 250 m/s, changes
    // steadily as the aircraft crosses; meteor trails drift by at most a few hertz, with the wind.
    double aircraftMinSeconds = 6;
    double aircraftMinDriftHzPerSecond = 0.4;
    double aircraftMinFit = 0.9; // share of the frequency's variance a straight line explains
    // Carrier: a steady tone at a fixed frequency. Switched on or off within the spectrum's window
    // it is detected for a few passes, as narrow as the window lets a tone be, at one frequency to
    // a fraction of a hertz; a meteor echo that strong is hertz wide, its decay or its glints
    // spreading it. Still there, as narrow, after the detector lost it, or detected for long at a
    // steady level, it is a carrier too.
    double carrierMaxWidthHz = 1.2; // its narrowest width in a pass it stands 30 dB above the noise
    // Switched off, it was there before the detector saw it change: its first pass is its
    // strongest, within this. Switched on, it is still there after the end (carrierHold...).
    double carrierSwitchOffDb = 1.0;
    double carrierMaxSpreadHz = 0.08; // standard deviation of its frequency
    double carrierHoldSnrDb = 20;     // S/N it still has in the last pass measured
    double carrierHoldDropDb = 10;    // at most this far below its detected peak there
    double carrierMinSeconds = 15;
    double carrierMaxLevelSpreadDb = 2.5;
    // Meteor echoes. An underdense trail's echo decays exponentially with the ambipolar
    // diffusion of the trail, tau = lambda^2 / (16 pi^2 D) for the amplitude (McKinley, Meteor
    // Science and Engineering, 1961); with D of 1 to 10 m^2/s at 90 km, tau is about 0.015 to
    // 0.3 s at 30 to 55 MHz. Overdense trails hold their echo until they have diffused, for a
    // second to minutes, with glints from their fragments and the wind; counts commonly call an
    // echo overdense above 1 s.
    double overdenseMinSeconds = 1.0;
    // An underdense echo strong enough to stay detected for a second longer than the window
    // still shows its short life in its power.
    double overdenseMinPowerSeconds = 0.65;
    // A spectral line is about as narrow as the inverse of its life: an echo that decays with
    // tau of at most 0.3 s is 2 Hz or more wide 10 dB below its peak; one narrower, where it
    // stands 30 dB above the noise, lived for a second or more.
    double overdenseMaxWidthHz = 1.8;
};

// One threshold's key in the [Classes] section and its place in ClassThresholds.
struct ClassSetting {
    const char* key;
    double ClassThresholds::*value;
};
const std::vector<ClassSetting>& ClassSettings();
// The thresholds with every key `read` returns a number for (`read` gives an empty text for a
// key the file lacks); the default for any other.
ClassThresholds ClassThresholdsFrom(const std::function<QString(const QString& key)>& read);

// The figures of a profile the rules read; public so that they can be checked and shown.
struct EchoFeatures {
    int detectedPasses = 0;      // samples the detector saw
    double peakSnr = 0;          // highest S/N of those, dB
    double echoSeconds = 0;      // the echo's own length from its power, the window's spread taken off
    double heldSeconds = 0;      // the same from the passes it was detected in
    double driftHzPerSecond = 0; // slope of the straight line through its frequencies
    double driftFit = 0;         // share of their variance that line explains, 0 to 1
    double frequencySpread = 0;  // standard deviation of its frequencies, Hz
    double levelSpread = 0;      // standard deviation of its S/N inside the detection, dB
    double bandRaised = 0;       // the largest share of the band raised in one pass
    double lastSnr = 0;          // S/N in the last pass measured, dB
    double lastWidth = 0;        // its width there, Hz
    double firstSnr = 0;         // S/N in the first pass the detector saw it in, dB
    double narrowestWidth = 0;   // Hz, of the passes it stood 30 dB above the noise in; 0: none
};
EchoFeatures EchoFeaturesOf(const EchoProfile& profile, const EchoTiming& timing);

EchoClass ClassifyEcho(const EchoProfile& profile, const EchoTiming& timing = {},
                       const ClassThresholds& thresholds = {});
