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

ColorgramDrawing DrawRMOBColoredChart(Bitmap& canvas, const QStringList* hourlyLines, const QString& FName,
                                      int currentYear, int currentMonth, const ColorTable& palette)
{
    ColorgramDrawing result;
    const QString bare = QFileInfo(FName).fileName();
    const int FY = LeadingInteger(QStringView(bare).mid(0, 4));
    const int FM = LeadingInteger(QStringView(bare).mid(4, 2));
    if (canvas.isEmpty())
        canvas.setSize(ColorgramWidth, ColorgramHeight);

    // The month whose days the grid shows: that of the last line whose date was read.
    int gridYear = currentYear, gridMonth = currentMonth;
    bool dateSeen = false;
    // Reads line n; false (with the reason kept) when it cannot be read.
    auto read = [&](qsizetype n, ColorgramRecord& r) {
        bool dateRead = false;
        const bool ok = ParseColorgramLine((*hourlyLines)[n], r, &dateRead);
        if (dateRead) {
            gridYear = r.year;
            gridMonth = r.month;
            dateSeen = true;
        }
        // A line dated the 32nd, an hour outside the day or a negative count would paint a
        // wrong cell or none at all; it is left out, and the rest of the month is painted.
        const bool usable = ok && CountMatrix::validHour(r.hour) && r.count >= 0;
        if (!usable && result.failure.isEmpty())
            result.failure = QStringLiteral("line %1 of Hourly.dat cannot be read and is left out: \"%2\"")
                                 .arg(n + 1)
                                 .arg((*hourlyLines)[n]);
        return usable;
    };

    if (!hourlyLines) {
        result.failure = QStringLiteral("Hourly.dat cannot be read");
    } else if (hourlyLines->size() > 1) {
        ColorgramRecord r;
        for (qsizetype n = 1; n < hourlyLines->size(); ++n)
            if (read(n, r) && r.count > result.MaxColor && r.month == FM && r.year == FY)
                result.MaxColor = r.count;
        for (qsizetype n = 1; n < hourlyLines->size(); ++n) {
            if (!read(n, r) || r.month != FM || r.year != FY)
                continue;
            // A month of zeros has no scale to colour against: no cell is painted.
            if (result.MaxColor == 0)
                break;
            const long long entry = rnd(static_cast<double>(r.count) / result.MaxColor * 255.0);
            canvas.brush = CanvasBrush{QColor::fromRgb(palette[static_cast<size_t>(std::min(255LL, entry))]),
                                       BrushStyle::Solid};
            const int x = GridLeft + Cell * (r.day - 1);
            const int y = GridTop + Cell * r.hour;
            canvas.fillRect(x, y, x + Cell, y + Cell);
        }
    }
    if (!dateSeen) {
        gridYear = currentYear;
        gridMonth = currentMonth;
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
        const int x = GridLeft + Cell * d;
        line(canvas, x, H - 30, x, H - 36);
        canvas.textOut(x - 4, H - 30, QString::number(d));
    }
    for (int i = 0; i <= days; ++i)
        line(canvas, GridLeft + Cell * i, GridTop, GridLeft + Cell * i, 216);
    for (int j = 0; j <= 24; ++j)
        line(canvas, GridLeft, GridTop + Cell * j, GridLeft + Cell * days, GridTop + Cell * j);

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
