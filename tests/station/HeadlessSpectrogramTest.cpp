// The spectrogram of a run without a window lives inside a wider strip of pixels; whatever the
// station draws on it and whoever reads it, it must be the bitmap that scrolling pixel by pixel
// gives.
#include "app/HeadlessViews.h"
#include "views/SpectrogramDrawing.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace {

// What the station draws in a pass: most of the newest column, now and then a minute mark or a
// detection mark, and once a separator.
void DrawPass(Bitmap& b, int pass)
{
    // Part of the column only: the rest keeps the white a scroll leaves there.
    for (int y = pass % 17; y < b.height(); ++y)
        b.setPixel(b.width() - 1, y, QColor::fromRgb(qRgb(pass % 251, y % 256, (pass * 7 + y) % 256)));
    if (pass % 61 == 5)
        DrawMinuteMark(b, EncodeDateTime(2024, 3, 5, 7, pass % 60, 0));
    if (pass % 13 == 0)
        DrawDetectionMark(b);
    if (pass == 700)
        DrawSeparatorColumn(b);
}

TEST(HeadlessSpectrogram, IsTheBitmapThatScrollsPixelByPixelThroughEveryMoveOfItsStrip)
{
    HeadlessViews views;
    Bitmap plain = views.Spectrogram();
    const int width = plain.width();
    ASSERT_GT(width, 0);
    struct Held {
        int pass;
        QImage picture, want;
    };
    std::vector<Held> held;
    // Past two whole moves of the strip back to its start.
    for (int pass = 1; pass <= 2 * width + 120; ++pass) {
        views.ScrollSpectrogram();
        plain.scrollLeft(1);
        DrawPass(views.Spectrogram(), pass);
        DrawPass(plain, pass);
        if (pass % 97 == 0) // the status page keeps what it was given while the passes go on
            held.push_back({pass, views.Render(StationPicture::Spectrogram), plain.image().copy()});
        if (pass == 400) {
            // A copy of the bitmap taken while it is drawn on: the drawing goes on in the
            // bitmap's own pixels, and the next scroll takes them back into the strip.
            const Bitmap copy = views.Spectrogram();
            const QRgb before = copy.pixel(3, 3);
            views.Spectrogram().setPixel(3, 3, Qt::red);
            plain.setPixel(3, 3, Qt::red);
            EXPECT_EQ(copy.pixel(3, 3), before);
        }
        ASSERT_EQ(views.Spectrogram().image(), plain.image()) << "pass " << pass;
    }
    for (const Held& h : held)
        EXPECT_EQ(h.picture, h.want) << "picture of pass " << h.pass;
}

} // namespace
