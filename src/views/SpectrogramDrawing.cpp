#include "views/SpectrogramDrawing.h"

#include "views/Palette.h"

#include <algorithm>
#include <limits>

double DrawSpectrumColumn(Bitmap& b, const std::vector<double>& spectrum, SpectrogramRowMap& rowMap,
                          int amplitudeMin, int amplitudeMax)
{
    const int w = b.width();
    const int h = b.height();
    const int n = static_cast<int>(spectrum.size());
    const std::vector<SpectrogramRow>& rows = rowMap.rows(n, h);
    if (rows.empty()) {
        // An empty band (upper edge not above the lower one): nothing to show in this column.
        b.brush = {FaceColor(), BrushStyle::Solid};
        b.fillRect(w - 1, 0, w, h);
        return 0;
    }
    const bool oneValuePerRow = n <= static_cast<int>(rows.size());
    // Each row is the pen's vertical line from yFrom towards yTo, yTo itself left out, written
    // straight into the column: the same pixels, without a pen step per pixel.
    QImage& image = b.image();
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int x = w - 1;
    QRgb colour = b.pen.color.rgb();
    for (const SpectrogramRow& r : rows) {
        double v = spectrum[static_cast<size_t>(r.lo)];
        if (!oneValuePerRow) {
            v = -std::numeric_limits<double>::infinity();
            for (int k = r.lo; k <= r.hi; ++k)
                v = std::max(v, spectrum[static_cast<size_t>(k)]);
        }
        // The pen's colour as a pixel: the palette's red, green and blue, opaque.
        colour =
            ColorPalette[static_cast<size_t>(SpectrogramLevel(v, amplitudeMin, amplitudeMax))] | 0xff000000u;
        const int top = std::max(0, std::min(r.yFrom, r.yTo) + (r.yTo < r.yFrom ? 1 : 0));
        const int bottom = std::min(h - 1, std::max(r.yFrom, r.yTo) - (r.yTo > r.yFrom ? 1 : 0));
        if (x >= 0 && r.yFrom != r.yTo)
            for (int y = top; y <= bottom; ++y)
                reinterpret_cast<QRgb*>(bits + stride * y)[x] = colour;
    }
    // The pen as the last row's line leaves it.
    b.pen.style = PenStyle::Solid;
    b.pen.width = 1;
    b.pen.color = QColor::fromRgb(colour);
    b.moveTo(x, rows.back().yTo);
    return static_cast<double>(h) / static_cast<double>(rows.size());
}

void DrawMinuteMark(Bitmap& b, TDateTime now)
{
    const int w = b.width();
    const int h = b.height();
    b.pen = {Qt::white, 1, PenStyle::Dot};
    b.font.face = QStringLiteral("Arial");
    b.font.setPoints(8);
    b.font.color = Qt::white;
    b.font.orientation = 900;
    b.brush.style = BrushStyle::Clear;

    const int x = w - 2;
    int y = h;
    while (y > 0) {
        b.moveTo(x, y);
        b.lineTo(x, y - 4);
        y -= 8;
    }
    b.moveTo(x, y);
    b.lineTo(x, 0);
    b.textOut(w - 15, h - 2, FormatDateTime(QStringLiteral("hh:nn:ss"), now));
}

void DrawSeparatorColumn(Bitmap& b)
{
    b.scrollLeft(1);
    b.brush = {FaceColor(), BrushStyle::Solid};
    b.fillRect(b.width() - 1, 0, b.width(), b.height());
}

void DrawDetectionMark(Bitmap& b)
{
    const int x = b.width() - 1;
    for (int y = 0; y <= 5; ++y)
        b.setPixel(x, y, QColor(0x00, 0xFF, 0x00));
}
