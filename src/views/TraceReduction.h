#pragma once
// The signal chart draws 16384 samples into about 300 pixel columns. A polyline drawn without
// antialiasing looks the same when each column keeps only its first, lowest, highest and last
// sample (in their order): the vertical run inside the column and the joins to both neighbours
// are unchanged. That is a few hundred points instead of 16384 per pass.

#include <QList>
#include <QPointF>
#include <QtGlobal>

// Samples y[0 .. n-1] at x = k * dx. Sample k falls in the pixel column
// floor(firstPixel + k * pixelsPerSample), the plot's own mapping. With pixelsPerSample <= 0 or
// >= 1 every sample is kept.
QList<QPointF> ReduceTrace(const qint32* y, int n, double dx, double firstPixel, double pixelsPerSample);
