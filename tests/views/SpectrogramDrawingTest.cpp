#include "views/SpectrogramDrawing.h"
#include "views/Palette.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The newest column drawn row by row with the canvas's own pen, as the column is defined.
Bitmap PenDrawnColumn(Bitmap b, const std::vector<double>& spectrum, int amplitudeMin, int amplitudeMax)
{
    const int w = b.width();
    const int n = static_cast<int>(spectrum.size());
    const std::vector<SpectrogramRow> rows = SpectrogramRows(n, b.height());
    b.pen.style = PenStyle::Solid;
    b.pen.width = 1;
    for (const SpectrogramRow& r : rows) {
        double v = spectrum[static_cast<size_t>(r.lo)];
        for (int k = r.lo; k <= r.hi; ++k)
            v = std::max(v, spectrum[static_cast<size_t>(k)]);
        b.pen.color = QColor::fromRgb(
            ColorPalette[static_cast<size_t>(SpectrogramLevel(v, amplitudeMin, amplitudeMax))]);
        b.moveTo(w - 1, r.yFrom);
        b.lineTo(w - 1, r.yTo);
    }
    return b;
}

TEST(SpectrogramColumn, HasThePixelsAndLeavesThePenAsThePenDrawnRowsDo)
{
    // More values than rows (each row shows the highest of its values), fewer, and as many; a
    // column over a bitmap that holds other pixels.
    std::mt19937 gen(9);
    std::normal_distribution<double> level(15, 12);
    const struct {
        int values, width, height;
    } cases[]{{819, 587, 300}, {120, 40, 300}, {300, 3, 300}, {7, 1, 13}, {1, 2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values << " values, " << c.width << " x " << c.height);
        std::vector<double> spectrum(static_cast<size_t>(c.values));
        for (double& v : spectrum)
            v = level(gen);
        Bitmap before(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                before.setPixel(x, y, QColor::fromRgb(static_cast<QRgb>(gen())));
        const Bitmap want = PenDrawnColumn(before, spectrum, 0, 40);
        Bitmap drawn = before;
        SpectrogramRowMap rows;
        const double rowHeight = DrawSpectrumColumn(drawn, spectrum, rows, 0, 40);
        EXPECT_DOUBLE_EQ(rowHeight, static_cast<double>(c.height) / std::min(c.height, c.values));
        EXPECT_EQ(drawn.image(), want.image());
        EXPECT_EQ(drawn.pen.color, want.pen.color);
        EXPECT_EQ(drawn.penPos(), want.penPos());
    }
}

} // namespace
