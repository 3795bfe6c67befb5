#pragma once
// The rules of the spectrogram set-up controls, apart from the widgets: the colour range
// re-centred on the noise, the span restored after a start, which typed band edge is accepted.
// The window's handlers apply them.

#include <QtGlobal>

// The colour range of a span starting at the present noise level (rounded, halves to even).
struct ColourRange {
    qint32 min = 0;
    qint32 max = 0;
};
ColourRange ColourRangeAt(double averagePower, qint32 span);

// The span the re-centring after a start selects for a stored one: 15 and 30 stay, anything else
// is 20.
qint32 RestoredSpan(qint32 storedSpan);

// A typed band edge after the save's checks: what the spin edit shows afterwards, and whether it
// is saved (a band whose lower edge would not lie below its upper edge is not).
struct EdgeDecision {
    qint32 shown = 0;
    bool save = false;
};
// The lower edge: a negative one, or one above the upper edge, puts the current one back.
EdgeDecision DecideLowerEdge(qint32 typed, qint32 upperShown, qint32 current);
// The upper edge: one above `maximum`, or one below the lower edge, puts the current one back.
EdgeDecision DecideUpperEdge(qint32 typed, qint32 lowerShown, qint32 current, qint32 maximum);

// The band the detector can analyse lies within 0 Hz and half the capture rate, its lower edge
// below its upper one. A stored band that does not is replaced for the run by the default band;
// the stored values are the observer's to correct.
constexpr qint32 LowestBandEdge = 0;
constexpr qint32 HighestBandEdge = 2000;
struct BandToAnalyse {
    qint32 start = 600;
    qint32 stop = 800;
    bool replaced = false; // the stored band could not be analysed
};
BandToAnalyse BandFromSettings(qint32 storedStart, qint32 storedStop);
