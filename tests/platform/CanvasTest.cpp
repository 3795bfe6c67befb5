/*
 * Checks the drawing surface pixel by pixel: each test paints on a small in-memory bitmap, then
 * compares the coordinates that hold a given colour with the ones expected. Shapes are checked by
 * exact colour, which pins down which edge pixels belong to a line or rectangle. Text depends on
 * the font present, so it is checked only by bounds, measured with the bitmap's own text width and
 * height, and by colour mixing. Pen, brush and font are state of each bitmap, set before the
 * drawing call that uses them.
 */
#include "platform/Canvas.h"

#include <QRect>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);

// Only exact matches count, so smoothed glyph edges that blend two colours are left out.
std::set<std::pair<int, int>> pixelsOf(const Bitmap& b, QRgb c)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) == c)
                out.insert({x, y});
    return out;
}

// Pixels where the text's red stands out, smoothed or not.
int strongRed(const Bitmap& b)
{
    // White also has a red value of 255 and would count, so callers fill the bitmap black first.
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += qRed(b.pixel(x, y)) > 160;
    return n;
}

TEST(Canvas, NewBitmapIsWhiteAndResizeKeepsWhatFits)
{
    Bitmap b(4, 3);
    EXPECT_EQ(pixelsOf(b, White).size(), 12u);
    b.setPixel(1, 1, Red);
    // Wider but lower: 4 x 3 becomes 6 x 2, so column 5 is new and must be white, while (1, 1)
    // fits both sizes.
    b.setSize(6, 2);
    EXPECT_EQ(b.pixel(1, 1), Red);
    EXPECT_EQ(b.pixel(5, 1), White);
    EXPECT_EQ(b.pixel(9, 9), Black) << "outside reads black";
}

struct LineCase {
    QPoint a, b;
};

class CanvasLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, PaintsItsStartButNotItsEnd)
{
    const auto [a, e] = GetParam();
    Bitmap b(12, 12);
    b.pen.color = Red;
    b.moveTo(a.x(), a.y());
    b.lineTo(e.x(), e.y());
    const auto painted = pixelsOf(b, Red);
    EXPECT_TRUE(painted.count({a.x(), a.y()}));
    EXPECT_FALSE(painted.count({e.x(), e.y()}));
    // One pixel per step along the longer axis: from (10, 1) to (2, 5) is 8 across and 4 down, so
    // 8 pixels.
    EXPECT_EQ(painted.size(),
              static_cast<size_t>(std::max(std::abs(e.x() - a.x()), std::abs(e.y() - a.y()))));
    EXPECT_EQ(b.penPos(), e);
}

INSTANTIATE_TEST_SUITE_P(Directions, CanvasLine,
                         ::testing::Values(LineCase{{1, 2}, {8, 2}}, LineCase{{8, 2}, {1, 2}},
                                           LineCase{{3, 10}, {3, 0}}, LineCase{{3, 0}, {3, 10}},
                                           LineCase{{0, 0}, {9, 9}}, LineCase{{10, 1}, {2, 5}}));

TEST(Canvas, ConsecutiveLinesJoinWithoutGapOrOverlap)
{
    // A column drawn in pieces, each ending where the next starts, as the spectrogram draws it.
    Bitmap b(3, 10);
    b.pen.color = Red;
    // The pieces paint rows 9 to 7, 6, 5 to 3 and 2 to 0, together 10. The last end lies outside
    // the bitmap at -1, because an end at 0 would leave row 0 unpainted.
    const int ys[] = {9, 6, 5, 2, -1};
    for (int i = 0; i + 1 < 5; ++i) {
        b.moveTo(1, ys[i]);
        b.lineTo(1, ys[i + 1]);
    }
    EXPECT_EQ(pixelsOf(b, Red).size(), 10u);
}

TEST(Canvas, FilledRectangleLeavesOutRightAndBottomEdges)
{
    Bitmap b(8, 6);
    b.brush.color = Blue;
    // Right and bottom are exclusive: x runs 1 to 4 and y 2 to 3.
    b.fillRect(1, 2, 5, 4);
    const auto painted = pixelsOf(b, Blue);
    EXPECT_EQ(painted.size(), 8u); // 4 x 2
    EXPECT_TRUE(painted.count({1, 2}));
    EXPECT_TRUE(painted.count({4, 3}));
    EXPECT_FALSE(painted.count({5, 2}));
    EXPECT_FALSE(painted.count({1, 4}));

    Bitmap clear(8, 6);
    clear.brush.style = BrushStyle::Clear;
    clear.brush.color = Blue;
    clear.fillRect(0, 0, 8, 6);
    EXPECT_TRUE(pixelsOf(clear, Blue).empty());
}

TEST(Canvas, RectangleOutlineOnItsOutermostPixelsFilledInside)
{
    Bitmap b(8, 7);
    b.pen.color = Red;
    b.brush.color = Blue;
    // The pen is parked away from the rectangle's corners, so any move made by the drawing would
    // show.
    b.moveTo(7, 6);
    b.rectangle(1, 1, 6, 5);
    const auto outline = pixelsOf(b, Red);
    const auto inside = pixelsOf(b, Blue);
    // Outline of the 5 x 4 area: x 1..5, y 1..4.
    EXPECT_EQ(outline.size(), 14u);
    for (auto p : {std::pair{1, 1}, {5, 1}, {5, 4}, {1, 4}})
        EXPECT_TRUE(outline.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(inside, (std::set<std::pair<int, int>>{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}));
    EXPECT_EQ(b.pixel(6, 1), White);
    EXPECT_EQ(b.pixel(1, 5), White);
    EXPECT_EQ(b.penPos(), QPoint(7, 6)) << "a rectangle does not move the pen";
}

TEST(Canvas, DottedPenPaintsThreeAndSkipsThree)
{
    Bitmap b(14, 1);
    b.pen = {Red, 1, PenStyle::Dot};
    b.moveTo(0, 0);
    b.lineTo(13, 0);
    QString pattern;
    for (int x = 0; x < 14; ++x)
        pattern += b.pixel(x, 0) == Red ? 'x' : '.';
    // The pattern restarts at x = 12. The final dot is the line's unpainted end at 13, not a gap.
    EXPECT_EQ(pattern, "xxx...xxx...x.");
}

TEST(Canvas, TextOpaqueBoxInBrushColourOrNoneWhenClear)
{
    Bitmap opaque(80, 30);
    opaque.image().fill(Black);
    opaque.font.color = Red;
    opaque.brush.color = Blue;
    opaque.textOut(5, 5, "Hz 1");
    const auto box = pixelsOf(opaque, Blue);
    // An empty set would let the bounds loop below pass without checking anything.
    ASSERT_FALSE(box.empty());
    EXPECT_GT(strongRed(opaque), 0) << "the text on its box";
    const int w = opaque.textWidth("Hz 1");
    const int h = opaque.textHeight("Hz 1");
    for (auto [x, y] : box) {
        EXPECT_GE(x, 5);
        EXPECT_LT(x, 5 + w);
        EXPECT_GE(y, 5);
        EXPECT_LT(y, 5 + h);
    }

    Bitmap clear(80, 30);
    clear.image().fill(Black);
    clear.font.color = Red;
    clear.brush.style = BrushStyle::Clear;
    clear.textOut(5, 5, "Hz 1");
    EXPECT_GT(strongRed(clear), 0);
    // Smoothed: the edges of the glyphs blend the text colour into what was there, and nothing
    // else is added.
    int blended = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const QRgb c = clear.pixel(x, y);
            // Red blended into black has neither green nor blue, so either one means a foreign
            // colour was painted.
            ASSERT_EQ(qGreen(c) | qBlue(c), 0) << x << "," << y;
            blended += qRed(c) > 0 && qRed(c) < 255;
        }
    EXPECT_GT(blended, 5) << "the platform's font smoothing";
}

TEST(Canvas, TextRotatedByNinetyDegreesRunsUpwardsRightOfItsCorner)
{
    Bitmap b(40, 80);
    b.image().fill(Black);
    b.brush.style = BrushStyle::Clear;
    b.font.face = "Arial";
    b.font.setPoints(8);
    b.font.color = White;
    b.font.orientation = 900;
    b.textOut(10, 70, "12:35:00");
    const auto text = pixelsOf(b, White);
    ASSERT_FALSE(text.empty());
    const int w = b.textWidth("12:35:00");
    const int h = b.textHeight("12:35:00");
    int minY = 80;
    for (auto [x, y] : text) {
        // Turned upwards, the text's height becomes its extent in x and its width the extent in y,
        // counted down from 70.
        EXPECT_GE(x, 10);
        EXPECT_LE(x, 10 + h);
        EXPECT_LE(y, 70);
        EXPECT_GE(y, 70 - w);
        minY = std::min(minY, y);
    }
    // The bounds alone would also accept a few pixels near the corner, so the text must reach past
    // half its width.
    EXPECT_LT(minY, 70 - w / 2) << "the text extends upwards over its length";
}

TEST(Canvas, FontSizeInPointsIsConvertedAtNinetySixPerInch)
{
    CanvasFont f;
    // Points times 96 / 72, rounded to nearest: 7 gives 9.33, so 9, and 8 gives 10.67, so 11.
    for (auto [pt, px] : {std::pair{7, 9}, {8, 11}, {10, 13}, {11, 15}}) {
        f.setPoints(pt);
        EXPECT_EQ(f.emPixels(), px) << pt;
    }
    f.setPixels(12);
    EXPECT_EQ(f.emPixels(), 12);
}

TEST(Canvas, ScrollLeftMovesColumnsAndFreesTheLastAsWhite)
{
    Bitmap b(4, 2);
    // Every pixel gets its own colour from its column and row, so a wrong shift or a mixed-up row
    // shows.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            b.setPixel(x, y, qRgb(x * 10, y, 0));
    b.scrollLeft(1);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(b.pixel(x, y), qRgb((x + 1) * 10, y, 0));
    EXPECT_EQ(b.pixel(3, 0), White);
    EXPECT_EQ(b.pixel(3, 1), White);
}

TEST(Canvas, StretchCopiesNearestPixels)
{
    Bitmap src(2, 2);
    src.setPixel(0, 0, Red);
    src.setPixel(1, 0, Blue);
    src.setPixel(0, 1, Black);
    // Each source pixel becomes a 2 x 2 block. Source pixel (1, 1) was never set and supplies the
    // white one.
    Bitmap dst(4, 4);
    dst.stretchDraw(QRect(0, 0, 4, 4), src);
    EXPECT_EQ(pixelsOf(dst, Red), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(pixelsOf(dst, Blue).size(), 4u);
    EXPECT_EQ(pixelsOf(dst, Black).size(), 4u);
    EXPECT_EQ(pixelsOf(dst, White).size(), 4u);

    Bitmap part(2, 1);
    // Only the source's lower row is taken, black then white.
    part.copyRect(QRect(0, 0, 2, 1), src, QRect(0, 1, 2, 1));
    EXPECT_EQ(part.pixel(0, 0), Black);
    EXPECT_EQ(part.pixel(1, 0), White);
}

} // namespace
