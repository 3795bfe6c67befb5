#pragma once
// A bitmap with a pen, a brush and a font, drawing the way the window's pictures are written:
// - a line from A to B paints A but not B, so consecutive lines join without painting a point
//   twice and a column can be drawn in pieces without gaps or overlaps;
// - a filled rectangle (x1, y1, x2, y2) covers x1 .. x2 - 1 and y1 .. y2 - 1; an outlined one
//   draws its outline on those outermost pixels;
// - text is placed by the top-left corner of its cell, with an opaque box in the brush colour
//   or, with a clear brush, without one; a rotated font turns the cell about that corner.
// Lines, fills and copies are drawn without antialiasing, so each of their pixels is exactly one
// of the colours asked for; text alone uses the platform's font smoothing.
//
// 1-pixel lines are rasterised here (Bresenham), not by QPainter, whose end-point and dash rules
// differ; wider pens, text and stretching go through QPainter.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

enum class PenStyle { Solid, Dot };
enum class BrushStyle { Solid, Clear };

struct CanvasPen {
    QColor color{Qt::black};
    int width = 1;
    PenStyle style = PenStyle::Solid;
};

struct CanvasBrush {
    QColor color{Qt::white};
    BrushStyle style = BrushStyle::Solid;
};

// A design face (see platform/Fonts.h) with a size in points (at 96 pixels per inch) or in
// pixels, a colour and a rotation in tenths of a degree, counter-clockwise.
struct CanvasFont {
    QString face = QStringLiteral("Tahoma");
    int pointSize = 8;
    int pixelSize = 0; // when above 0 it wins over pointSize
    bool bold = false;
    QColor color{Qt::black};
    int orientation = 0;

    void setPoints(int pt)
    {
        pointSize = pt;
        pixelSize = 0;
    }
    void setPixels(int px) { pixelSize = px; }
    // The em height in pixels, as a 96 dpi screen gives it.
    int emPixels() const;
    QFont qfont() const;
};

// The window's face colour (the system's button face), background of panels and pictures.
QColor FaceColor();

class Bitmap {
public:
    Bitmap() = default;
    // A new bitmap is white.
    Bitmap(int width, int height);
    explicit Bitmap(const QImage& image);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    bool isEmpty() const { return image_.isNull(); }
    // Keeps the part that still fits; new area is white.
    void setSize(int width, int height);

    // The pixels, always 32-bit RGB.
    const QImage& image() const { return image_; }
    QImage& image() { return image_; }
    void assign(const QImage& image);

    CanvasPen pen;
    CanvasBrush brush;
    CanvasFont font;

    void fillRect(int x1, int y1, int x2, int y2);
    void rectangle(int x1, int y1, int x2, int y2);
    void moveTo(int x, int y) { penPos_ = QPoint(x, y); }
    void lineTo(int x, int y);
    QPoint penPos() const { return penPos_; }

    void setPixel(int x, int y, QColor c);
    // Colour of a pixel; black outside the bitmap.
    QRgb pixel(int x, int y) const;

    void textOut(int x, int y, const QString& text);
    int textWidth(const QString& text) const;
    int textHeight(const QString& text) const;

    // Copies `source` of `src` onto `dest` of this bitmap, stretching (nearest pixel) when the
    // sizes differ. Rectangles as position and size.
    void copyRect(const QRect& dest, const Bitmap& src, const QRect& source);
    void stretchDraw(const QRect& dest, const Bitmap& src);
    void draw(int x, int y, const Bitmap& src);

    // Moves the picture `columns` pixels to the left; the columns freed at the right are white.
    void scrollLeft(int columns);

private:
    void thinLine(QPoint a, QPoint b);
    QImage image_;
    QPoint penPos_;
};
