/*
 * Draws the month's chart in two stages on one bitmap: the empty chart sets the size, background
 * and titles, and the painting stage adds cells, grid lines, labels and the colour scale. Painting
 * works from cells already read, or from raw lines that are first turned into cells for the month
 * in the file name. Cells are filled before the grid lines, which would otherwise be covered. Pen,
 * brush and font stay set on the canvas between calls, so the order of the settings matters.
 */
#include "bulletin/Colorgram.h"

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "bulletin/HourlyCounts.h"

#include <QFileInfo>
#include <algorithm>

namespace {

const QColor GridColor(160, 160, 164);
const QColor Silver(192, 192, 192);

// The grid's top-left corner, and the side of one cell.
constexpr int GridLeft = 26;
constexpr int GridTop = 24;
constexpr int Cell = 8;

// Sets the brush as well as the font, so the colour of the last filled cell does not stay selected
// for the texts that follow.
void labelFont(Bitmap& canvas)
{
    canvas.font = CanvasFont{};
    canvas.font.face = QStringLiteral("Segoe UI Semibold");
    canvas.font.setPoints(8);
    canvas.font.color = Qt::black;
    canvas.brush = CanvasBrush{FaceColor(), BrushStyle::Solid};
}

void line(Bitmap& canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
}

} // namespace

void DrawEmptyRMOBColoredChart(Bitmap& canvas, int year, int month)
{
    const int days = DaysInMonth(year, month);
    canvas.setSize(ColorgramWidth, ColorgramHeight);
    canvas.pen = CanvasPen{GridColor, 1, PenStyle::Solid};
    canvas.brush = CanvasBrush{FaceColor(), BrushStyle::Solid};
    canvas.rectangle(0, 0, ColorgramWidth, ColorgramHeight);
    canvas.brush.color = Silver;
    // Reaches one pixel past the last grid lines: with 30 days those lie at x 266 and y 216, and
    // the rectangle ends at 267 and 217.
    canvas.rectangle(GridLeft, GridTop, GridLeft + 1 + Cell * days, 217);
    canvas.brush.color = FaceColor();

    labelFont(canvas);
    canvas.font.setPoints(10);
    canvas.textOut(50, 2, QStringLiteral("Hourly meteor rate (this month)"));
    canvas.font.setPoints(8);
    canvas.textOut(268, 6, QStringLiteral("Color scale"));
    canvas.textOut(124, canvas.height() - 16,
                   FormatDateTime(QStringLiteral("yyyy-mm"), EncodeDateTime(year, month, 1)));
}

std::pair<int, int> ColorgramMonthOf(const QString& FName)
{
    // The folder is dropped first, so digits in a path cannot be taken for the month:
    // "20240315.dat" in any folder gives 2024 and 3.
    const QString bare = QFileInfo(FName).fileName();
    return {LeadingInteger(QStringView(bare).mid(0, 4)), LeadingInteger(QStringView(bare).mid(4, 2))};
}

ColorgramDrawing DrawRMOBColoredChart(Bitmap& canvas, const QStringList* hourlyLines, const QString& FName,
                                      int currentYear, int currentMonth, const ColorTable& palette)
{
    if (!hourlyLines)
        return PaintRMOBColoredChart(canvas, nullptr, currentYear, currentMonth, palette);
    const auto [FY, FM] = ColorgramMonthOf(FName);
    const ColorgramCells cells = ReadColorgramCells(*hourlyLines, FY, FM);
    return PaintRMOBColoredChart(canvas, &cells, currentYear, currentMonth, palette);
}

ColorgramDrawing PaintRMOBColoredChart(Bitmap& canvas, const ColorgramCells* cells, int currentYear,
                                       int currentMonth, const ColorTable& palette)
{
    ColorgramDrawing result;
    // A bitmap that already has a size keeps it and its contents, so the empty chart drawn earlier
    // stays underneath.
    if (canvas.isEmpty())
        canvas.setSize(ColorgramWidth, ColorgramHeight);

    // The month whose days the grid shows: that of the last line whose date was read.
    int gridYear = currentYear, gridMonth = currentMonth;
    // Without cells MaxColor stays 0, so the scale is still drawn, with ">=0" at its top.
    if (!cells) {
        result.failure = QStringLiteral("Hourly.dat cannot be read");
    } else {
        result.failure = cells->failure;
        result.MaxColor = cells->MaxColor;
        if (cells->dateSeen) {
            gridYear = cells->gridYear;
            gridMonth = cells->gridMonth;
        }
        // A month of zeros has no scale to colour against: no cell is painted. The cells do not
        // overlap, so each hour shows the colour of its last line.
        for (int day = 1; day <= 31 && result.MaxColor != 0; ++day)
            for (int hour = 0; hour < 24; ++hour) {
                const qint32 count = cells->counts.at(day, hour);
                // No record differs from a count of zero: a zero hour is painted with palette
                // entry 0, while an hour without a line keeps the background.
                if (count == CountMatrix::NoRecord)
                    continue;
                // Scales the count to the 256 palette entries: with a maximum of 40, a count of 10
                // gives 63.75 and so entry 64, and 40 gives entry 255.
                const long long entry = rnd(static_cast<double>(count) / result.MaxColor * 255.0);
                canvas.brush = CanvasBrush{
                    QColor::fromRgb(palette[static_cast<size_t>(std::min(255LL, entry))]), BrushStyle::Solid};
                const int x = GridLeft + Cell * (day - 1);
                const int y = GridTop + Cell * hour;
                canvas.fillRect(x, y, x + Cell, y + Cell);
            }
    }

    labelFont(canvas);
    canvas.pen = CanvasPen{GridColor, 1, PenStyle::Solid};
    canvas.textOut(18, 22, QStringLiteral("1"));
    canvas.textOut(12, 110, QStringLiteral("12"));
    canvas.textOut(12, 214, QStringLiteral("24"));
    canvas.textOut(4, 6, QStringLiteral("UTC"));

    const int H = canvas.height();
    const int days = DaysInMonth(gridYear, gridMonth);
    for (int d : {5, 15, 25}) {
        // The tick stands at the right edge of the day's column: day 5 covers x 58 to 66, and its
        // tick is at 66.
        const int x = GridLeft + Cell * d;
        line(canvas, x, H - 30, x, H - 36);
        canvas.textOut(x - 4, H - 30, QString::number(d));
    }
    // One line more than there are days, so the last column is closed on its right; the rows below
    // do the same with 25 lines.
    for (int i = 0; i <= days; ++i)
        line(canvas, GridLeft + Cell * i, GridTop, GridLeft + Cell * i, 216);
    for (int j = 0; j <= 24; ++j)
        line(canvas, GridLeft, GridTop + Cell * j, GridLeft + Cell * days, GridTop + Cell * j);

    // Runs from the top down, the busiest colour first: step 0 takes entry 255, step 12 entry 122
    // and step 23 entry 0.
    for (int i = 0; i < 24; ++i) {
        const long long entry = std::min(255LL, rnd((23 - i) * 255.0 / 23.0));
        canvas.brush = CanvasBrush{QColor::fromRgb(palette[static_cast<size_t>(entry)]), BrushStyle::Solid};
        canvas.fillRect(282, GridTop + Cell * i, 298, GridTop + Cell * (i + 1));
    }
    canvas.brush = CanvasBrush{FaceColor(), BrushStyle::Solid};
    canvas.textOut(282, H - 28, QStringLiteral("[Met./hr]"));
    line(canvas, 282, GridTop, 282, 216);
    line(canvas, 298, GridTop, 298, 216);
    for (int k = 0; k <= 24; ++k)
        line(canvas, 282, GridTop + Cell * k, 298, GridTop + Cell * k);
    canvas.textOut(300, 206, QStringLiteral("0"));
    canvas.textOut(300, 22, QStringLiteral(">=") + QString::number(result.MaxColor));
    return result;
}
