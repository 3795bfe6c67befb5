#pragma once
// The arithmetic of the spectrogram's columns, apart from any drawing.

#include <vector>

// Palette index of a level v in dB on the colour scale [min, max]: min gives 0, max gives 255,
// anything beyond is held at the nearest end. A scale of no width (max == min, which only a
// hand-edited settings file can hold) is the limit of a narrowing scale: 255 above min, 0 at or
// below it. NaN gives 0.
int SpectrogramLevel(double v, int amplitudeMin, int amplitudeMax);

// One pixel row of the newest column: the spectrum values lo .. hi (inclusive) are drawn from
// y = yFrom down to, but not including, y = yTo (yTo < yFrom; row 0 is at the bottom).
struct SpectrogramRow {
    int lo = 0, hi = 0;
    int yFrom = 0, yTo = 0;
};

// The rows of a column H pixels high showing N values: min(H, N) rows of H / rows pixels each,
// every value in exactly one row and every pixel from H - 1 to 0 in exactly one row. No rows
// when N or H is 0.
std::vector<SpectrogramRow> SpectrogramRows(int n, int h);

// The rows of the column for the band being drawn, worked out once per band and column height
// rather than in every pass. The rule: rows(n, h) is always SpectrogramRows(n, h).
class SpectrogramRowMap {
public:
    const std::vector<SpectrogramRow>& rows(int n, int h)
    {
        if (n != n_ || h != h_) {
            rows_ = SpectrogramRows(n, h);
            n_ = n;
            h_ = h;
        }
        return rows_;
    }

private:
    int n_ = -1, h_ = -1;
    std::vector<SpectrogramRow> rows_;
};
