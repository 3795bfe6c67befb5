/*
 * Draws into a 32-bit RGB QImage by two routes: fills, single pixels, scrolling and thin lines
 * write straight into the scan lines, while wide lines, text and copies each open a QPainter for
 * the one call. The direct writes treat every row as QRgb values, so image_ has to stay in
 * Format_RGB32, which the constructors, assign and setSize see to. Pen, brush and font are read
 * when a drawing call runs, so set them first. Lines start at penPos_, which moveTo, lineTo and
 * textOut move.
 */
#include "platform/Canvas.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The on/off run lengths of a dotted 1-pixel pen, as a screen driver draws it; the pattern
// starts afresh with every line.
constexpr int DotOn = 3;
constexpr int DotOff = 3;

void preparePainter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

} // namespace

// A negative pointSize counts by its magnitude. Adding 36, half of 72, makes the integer division
// round: 8 points give (768 + 36) / 72 = 11, and 10 points give 996 / 72 = 13.
int CanvasFont::emPixels() const
{
    if (pixelSize > 0)
        return pixelSize;
    // Points to pixels at 96 per inch, rounded half away from zero as the screen's conversion does.
    return (std::abs(pointSize) * 96 + 36) / 72;
}

QFont CanvasFont::qfont() const
{
    // A size of 0 comes out of emPixels as 0, so it is raised to one pixel. Colour and orientation
    // are not part of the QFont; textOut applies them itself.
    QFont f = DesignFontPx(face, std::max(1, emPixels()));
    if (bold)
        f.setWeight(QFont::Bold);
    return f;
}

QColor FaceColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

// Negative sizes count as 0, and a QImage with a zero side is null, which isEmpty reports.
Bitmap::Bitmap(int width, int height) : image_(std::max(0, width), std::max(0, height), QImage::Format_RGB32)
{
    image_.fill(Qt::white);
}

Bitmap::Bitmap(const QImage& image)
{
    assign(image);
}

void Bitmap::assign(const QImage& image)
{
    image_ = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

void Bitmap::setSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == this->width() && height == this->height() && !image_.isNull())
        return;
    QImage next(width, height, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!image_.isNull()) {
        // The inner block ends the painter before next is handed to image_.
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
}

void Bitmap::fillRect(int x1, int y1, int x2, int y2)
{
    if (brush.style == BrushStyle::Clear)
        return;
    // QRect built from two points includes both, hence the - 1: corners (5, 3) and (2, 1) fill
    // columns 2 to 4 and rows 1 to 2. Equal coordinates give an empty rectangle.
    const QRect r =
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1))
            .intersected(image_.rect());
    if (r.isEmpty())
        return;
    const QRgb c = brush.color.rgb();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, c);
    }
}

void Bitmap::rectangle(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    fillRect(x1, y1, x2, y2);
    // The outline moves the pen, so the caller's position is put back at the end.
    const QPoint keep = penPos_;
    // Four lines, each leaving out its end point, close the outline exactly once around.
    moveTo(x1, y1);
    lineTo(x2 - 1, y1);
    lineTo(x2 - 1, y2 - 1);
    lineTo(x1, y2 - 1);
    lineTo(x1, y1);
    penPos_ = keep;
}

void Bitmap::lineTo(int x, int y)
{
    const QPoint a = penPos_;
    const QPoint b(x, y);
    // The pen moves even when nothing is painted.
    penPos_ = b;
    if (a == b)
        return;
    if (pen.width <= 1) {
        thinLine(a, b);
        return;
    }
    QPainter p(&image_);
    preparePainter(p);
    QPen qp(pen.color, pen.width, pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin);
    p.setPen(qp);
    p.drawLine(a, b);
}

void Bitmap::thinLine(QPoint a, QPoint b)
{
    const QRgb c = pen.color.rgb();
    const bool dotted = pen.style == PenStyle::Dot;
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    const int w = image_.width();
    const int h = image_.height();
    // The loop stops on reaching b, before painting it. From (0, 0) to (3, 1), err starts at 2 and
    // the points painted are (0, 0), (1, 0) and (2, 1). Points outside the image are skipped but
    // still counted in step, so clipping doesn't shift the dots.
    for (int step = 0; x != b.x() || y != b.y(); ++step) {
        if ((!dotted || step % (DotOn + DotOff) < DotOn) && x >= 0 && y >= 0 && x < w && y < h)
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = c;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Bitmap::setPixel(int x, int y, QColor c)
{
    if (x >= 0 && y >= 0 && x < width() && y < height())
        reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = c.rgb();
}

QRgb Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return qRgb(0, 0, 0);
    // The top byte is forced to opaque, so results compare equal to qRgb values.
    return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x] | 0xff000000u;
}

int Bitmap::textWidth(const QString& text) const
{
    return QFontMetrics(font.qfont()).horizontalAdvance(text);
}

int Bitmap::textHeight(const QString& text) const
{
    Q_UNUSED(text);
    return QFontMetrics(font.qfont()).height();
}

void Bitmap::textOut(int x, int y, const QString& text)
{
    if (text.isEmpty() || image_.isNull())
        return;
    const QFont f = font.qfont();
    const QFontMetrics fm(f);
    QPainter p(&image_);
    preparePainter(p);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(f);
    // Moving the origin before rotating makes the cell turn about (x, y).
    p.translate(x, y);
    // Orientation counts counter-clockwise; Qt's rotation runs clockwise on the screen.
    p.rotate(-font.orientation / 10.0);
    const int advance = fm.horizontalAdvance(text);
    if (brush.style == BrushStyle::Solid)
        p.fillRect(QRect(0, 0, advance, fm.height()), brush.color);
    p.setPen(font.color);
    p.drawText(QPoint(0, fm.ascent()), text);
    // Only unrotated text advances the pen by its width.
    penPos_ = QPoint(x + (font.orientation == 0 ? advance : 0), y);
}

void Bitmap::copyRect(const QRect& dest, const Bitmap& src, const QRect& source)
{
    if (dest.isEmpty() || source.isEmpty() || src.isEmpty() || image_.isNull())
        return;
    QPainter p(&image_);
    preparePainter(p);
    p.drawImage(dest, src.image_, source);
}

void Bitmap::stretchDraw(const QRect& dest, const Bitmap& src)
{
    copyRect(dest, src, src.image_.rect());
}

void Bitmap::draw(int x, int y, const Bitmap& src)
{
    copyRect(QRect(x, y, src.width(), src.height()), src, src.image_.rect());
}

void Bitmap::scrollLeft(int columns)
{
    const int w = width();
    if (columns <= 0 || image_.isNull())
        return;
    // With a width of 10 and 3 columns, keep is 7: pixels 3 to 9 move to 0 to 6, and 7 to 9 turn
    // white. When columns reaches the width, keep is 0 and the whole row is cleared. The ranges
    // can overlap, which memmove allows.
    const int keep = std::max(0, w - columns);
    for (int y = 0; y < height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        if (keep > 0)
            std::memmove(line, line + (w - keep), static_cast<size_t>(keep) * sizeof(QRgb));
        std::fill(line + keep, line + w, qRgb(255, 255, 255));
    }
}
