#pragma once
// What is kept of an echo, pass by pass, and the classes an echo is sorted into.

#include <QString>
#include <optional>
#include <vector>

// The echo at one pass, at the frequency it is followed on.
struct EchoSample {
    double peakLevel = 0;     // dB at the echo's bin
    double signalToNoise = 0; // dB above the noise of that pass
    double peakFrequency = 0; // Hz, whose change from pass to pass is the Doppler drift
    double width = 0;         // Hz within a level relative to the peak
    double power = 0;         // dB: its power over the bins near it, in bins' worth of noise
    // Share of the band's bins well above the noise of the quiet band before the echo, 0 to 1:
    // this pass's own noise level rises with a band raised all at once.
    double bandRaised = 0;
    // The detector saw the echo in this pass: its pre-alert and the passes it followed; false for
    // the passes after its end.
    bool detected = false;
};

using EchoProfile = std::vector<EchoSample>;

enum class EchoClass { Unknown, Underdense, Overdense, Aircraft, Impulse, Carrier };

// "underdense", "overdense", "aircraft", "impulse", "carrier" or "unknown": the words the
// records, the export and the pages use.
QString EchoClassWord(EchoClass c);
// The class a word names; none for any other text.
std::optional<EchoClass> EchoClassFromWord(const QString& word);
// Every class, in the order the counts and tables list them.
const std::vector<EchoClass>& EchoClasses();
