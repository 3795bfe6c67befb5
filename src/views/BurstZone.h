#pragma once
// Where the burst picture is cut from the spectrogram, and how large its enlargement is.

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of a spectrogram `width` x `height` pixels wide
// that spans `widthDuration` seconds (right edge = now) and the band fMin .. fMax (top row =
// fMax). The zone spans `waitTime` seconds ending duration / 2 before now, and `span` Hz centred
// on fPeak, cut at the edges of the spectrogram.
struct BurstZone {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    // The enlargement, 1.5 times each side, rounded.
    int enlargedWidth() const;
    int enlargedHeight() const;
};

// Values no detection produces (a band of no width, a peak outside the band, a burst longer
// than twice the spectrogram) still give a zone of at least one pixel inside the spectrogram.
BurstZone ComputeBurstZone(int width, int height, double widthDuration, double fMin, double fMax,
                           double fPeak, double span, double waitTime, double duration);
