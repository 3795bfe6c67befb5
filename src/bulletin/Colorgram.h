#pragma once
// The month's colorgram on the main window: one column per day, one row per UTC hour, each cell
// coloured by its count against the busiest hour of the month, with a colour scale beside it.
// It is drawn from what the lines of "Hourly.dat" hold, onto a 332 x 249 bitmap.
//
// The rule callers rely on: the month grid draws over whatever the bitmap holds and paints only
// the hours that have a line, so a caller that wants a clean month draws the empty chart first.

#include "bulletin/HourlyCounts.h"
#include "platform/Canvas.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

constexpr int ColorgramWidth = 332;
constexpr int ColorgramHeight = 249;

using ColorTable = std::array<QRgb, 256>;

// Sizes the bitmap and draws the frame of month `month` of `year`: an outline filled with the
// window's face colour, the silver grid area of the month's days, the title, "Color scale" and
// the month as "yyyy-mm".
void DrawEmptyRMOBColoredChart(Bitmap& canvas, int year, int month);

struct ColorgramDrawing {
    // The largest count of the month drawn: the top of the scale.
    qint32 MaxColor = 0;
    // Empty when every line was read; otherwise why the painting of cells stopped early.
    QString failure;
};

// Paints the cells of the month named by the first six characters of the bare file name of
// `FName` ("yyyymm..."), from `hourlyLines` (the header first; nullptr when the file could not
// be read), then the grid, the labels and the scale. The grid's days follow the month of the
// last line read; `currentYear` and `currentMonth` (the UTC month now) stand in when no line
// could be read. A line that cannot be read (no valid date, no TAB after the hour, an hour
// outside 0-23, a negative count) is left out, and `failure` names the first such line; the other
// lines are painted, and the grid and the scale are drawn in every case.
ColorgramDrawing DrawRMOBColoredChart(Bitmap& canvas, const QStringList* hourlyLines, const QString& FName,
                                      int currentYear, int currentMonth, const ColorTable& palette);

// The year and month that the first six characters of the bare file name of `FName` name.
std::pair<int, int> ColorgramMonthOf(const QString& FName);
// The same drawing from the cells already read (nullptr when the file could not be read).
ColorgramDrawing PaintRMOBColoredChart(Bitmap& canvas, const ColorgramCells* cells, int currentYear,
                                       int currentMonth, const ColorTable& palette);
