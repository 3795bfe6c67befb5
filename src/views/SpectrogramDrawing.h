#pragma once
// The spectrogram's drawings: one column per buffer at the right edge of its bitmap, the minute
// marks, and the column that shows where detection was stopped. Plain functions over a canvas,
// so a run without a window draws the same picture as the window shows.

#include "base/DateTime.h"
#include "platform/Canvas.h"
#include "views/SpectrogramMath.h"

#include <vector>

// Draws the newest column (the bitmap's last) from the band spectrum, lowest frequency at the
// bottom, on the palette between `amplitudeMin` and `amplitudeMax` dB. Returns the height of
// one row, 0 for an empty band, whose column is left in the face colour.
double DrawSpectrumColumn(Bitmap& b, const std::vector<double>& spectrum, SpectrogramRowMap& rows,
                          int amplitudeMin, int amplitudeMax);
// The dotted minute mark with its time `now`, in the column left of the newest.
void DrawMinuteMark(Bitmap& b, TDateTime now);
// Scrolls the bitmap one column to the left and fills the newest column with the face colour.
void DrawSeparatorColumn(Bitmap& b);
// Six green pixels at the top of the newest column: a detection is under way.
void DrawDetectionMark(Bitmap& b);
