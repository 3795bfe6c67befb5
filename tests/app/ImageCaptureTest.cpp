/*
 * Checks the pictures the station takes of its spectrogram. Timer1 writes a latest picture to the
 * root folder and, with its switch on, a dated one to images; Timer2 does the same with an
 * enlarged cut around the last burst. The tests paint Image2 themselves, set switches and burst
 * through StationTestPeer, and then call the timer handlers directly or let the simulated clock
 * fire them. Failures are provoked by removing a folder or by putting a folder where a file should
 * go, and no BMP may be left behind by them.
 */
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "platform/ImageFiles.h"
#include "views/Palette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Folders are left out, and a directory that does not exist gives an empty list, so "no files"
// also holds when images is missing.
QStringList filesIn(const QString& dir, const QString& pattern = "*")
{
    return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
}

// The root path already ends in a slash, so names are appended to it directly. Only the root and
// images are searched, not deeper folders.
QStringList bmpFilesUnder(const QString& root)
{
    return filesIn(root, "*.bmp") + filesIn(root + "images", "*.bmp");
}

// A spectrogram with a recognisable content: a bright band at 700 Hz over the whole width.
void paintSpectrogram(TForm1& f)
{
    Bitmap& b = f.Image2->picture();
    // Palette entries 10 and 255 lie far apart in red, so a dark and a bright pixel can still be
    // told apart after the losses of JPEG.
    b.brush.color = QColor::fromRgb(ColorPalette[10]);
    b.fillRect(0, 0, b.width(), b.height());
    b.brush.color = QColor::fromRgb(ColorPalette[255]);
    // The last two arguments are the right and bottom edges, not a size: rows 140 to 159 are
    // filled, 20 in all.
    b.fillRect(0, 140, b.width(), 160);
}

// GoogleTest builds a new fixture object for each test, so files, clock and window are not carried
// from one test to the next.
class ImageCapture : public ::testing::Test {
protected:
    // 5 March 2024, 07:08:30 UTC.
    FormFixture fx{EncodeDateTime(2024, 3, 5, 7, 8, 30)};
};

TEST_F(ImageCapture, Timer1PicturesAt0708WithTheSpectrogramSwitchOn)
{
    TForm1& f = fx.create();
    paintSpectrogram(f);
    // The switch is a text, and it must read exactly "True" to count as on.
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Spectrograms) = "True";
    f.station().Timer1Timer();
    EXPECT_EQ(filesIn(fx.root(), "Last_Spectrogram*"), QStringList{"Last_Spectrogram.jpg"});
    EXPECT_EQ(filesIn(fx.root() + "images"), QStringList{"202403050708PLR.jpg"});
    EXPECT_TRUE(bmpFilesUnder(fx.root()).isEmpty());

    // The root picture is the spectrogram group: Image2 sits at (14, 32) inside it.
    const QImage last = LoadJpeg(fx.root() + "Last_Spectrogram.jpg");
    ASSERT_EQ(last.size(), QSize(638, 361));
    // Image2 begins 32 rows down, so this is its row 150, within the band of 140 to 159. The next
    // check reads its row 50, above the band.
    EXPECT_GT(qRed(last.pixel(300, 32 + 150)), 230) << "the bright band";
    EXPECT_LT(qRed(last.pixel(300, 32 + 50)), 40) << "the dark background";
    // The dated picture is no copy of the root one: it is 8 pixels wider, 646 against 638.
    EXPECT_EQ(LoadJpeg(fx.root() + "images/202403050708PLR.jpg").size(), QSize(646, 361));
}

TEST_F(ImageCapture, Timer1WithTheSwitchOffWritesOnlyTheLatestPicture)
{
    TForm1& f = fx.create();
    // Lower-case "true" and an empty text count as off, just as "False" does.
    for (const QString& off : {QString("False"), QString("true"), QString()}) {
        StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Spectrograms) = off;
        f.station().Timer1Timer();
        EXPECT_TRUE(QFileInfo::exists(fx.root() + "Last_Spectrogram.jpg"));
        EXPECT_TRUE(filesIn(fx.root() + "images").isEmpty()) << off.toStdString();
    }
}

TEST_F(ImageCapture, Timer1StampFollowsTheEnvironmentsClock)
{
    TForm1& f = fx.create();
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Spectrograms) = "True";
    // The stamp is cut to the minute, not rounded. Rounding 23:59:59.900 would name the picture
    // 202401010000, in the next year.
    fx.clock->set(EncodeDateTime(2023, 12, 31, 23, 59, 59, 900));
    f.station().Timer1Timer();
    EXPECT_EQ(filesIn(fx.root() + "images"), QStringList{"202312312359PLR.jpg"});
}

TEST_F(ImageCapture, AFailedConversionLeavesNoBmpBehind)
{
    TForm1& f = fx.create();
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::Spectrograms) = "True";
    // Start-up creates this folder, so it can only be taken away after fx.create().
    ASSERT_TRUE(QDir(fx.root() + "images").removeRecursively());
    // The dated picture cannot be written: its folder is gone.
    EXPECT_THROW(f.station().Timer1Timer(), std::runtime_error);
    // The latest picture is written before the dated one, so it is there even though the handler
    // threw.
    EXPECT_TRUE(QFileInfo::exists(fx.root() + "Last_Spectrogram.jpg"));
    EXPECT_TRUE(bmpFilesUnder(fx.root()).isEmpty());

    // A JPEG that cannot be written after its BMP was: the BMP goes all the same.
    QDir().mkdir(fx.root() + "images");
    // A folder bearing the JPEG's name blocks that file alone; a BMP beside it can still be
    // written.
    QDir().mkdir(fx.root() + "images/202403050708PLR.jpg");
    EXPECT_THROW(f.station().Timer1Timer(), std::runtime_error);
    EXPECT_TRUE(bmpFilesUnder(fx.root()).isEmpty());
}

TEST_F(ImageCapture, CaptureShowsTheViewsWhileTheWindowIsMinimised)
{
    TForm1& f = fx.create();
    paintSpectrogram(f);
    f.showMinimized();
    f.CaptureFormPart(&f, fx.root() + "a.bmp", 364, 48, 587, 300);
    EXPECT_TRUE(f.isMinimized());
    const QImage shot = LoadBmp(fx.root() + "a.bmp");
    ASSERT_EQ(shot.size(), QSize(587, 300));
    // BMP loses nothing, so colours are compared exactly here, unlike the thresholds used for
    // JPEG. The alpha byte is forced to opaque, since only the colour matters. Row 150 of the
    // capture is in the band, which shows that the captured part begins at the top of the
    // spectrogram.
    EXPECT_EQ(shot.pixel(100, 150) | 0xff000000u, ColorPalette[255]);
    EXPECT_EQ(shot.pixel(100, 10) | 0xff000000u, ColorPalette[10]);
    f.hide();
}

// The detection the burst picture is drawn for, as the station keeps it a minute.
void scheduleBurst(TForm1& f, double peak = 700)
{
    // The default peak of 700 Hz lies in the middle of this band, so the cut around it is not
    // limited by either edge.
    StationTestPeer::setBand(f.station(), 600, 800);
    DetectionRecord b;
    b.start = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    b.durationSeconds = 2.0;
    b.peakFrequency = peak;
    b.peakLevel = 31.2;
    b.passes = 6;
    StationTestPeer::setLastBurst(f.station(), b);
    // The timer is armed because the tests look at whether the handler switches it off after
    // success or leaves it on after a failure.
    f.Timer2->setEnabled(true);
}

TEST_F(ImageCapture, Timer2EnlargesTheBurstZoneAndShowsItCentredOverItsPanel)
{
    TForm1& f = fx.create();
    paintSpectrogram(f);
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::BurstImages) = "True";
    scheduleBurst(f);
    f.station().Timer2Timer();
    EXPECT_FALSE(f.Timer2->enabled());
    // The name comes from the burst's start, 07:08:09, not from the clock, which stands at
    // 07:08:30.
    EXPECT_EQ(filesIn(fx.root() + "images"), QStringList{"20240305_070809_Burst.jpg"});
    EXPECT_FALSE(QFileInfo::exists(fx.root() + "Temp_Spectrogram.bmp"));
    EXPECT_TRUE(bmpFilesUnder(fx.root()).isEmpty());

    const QImage last = LoadJpeg(fx.root() + "Last_Zoomed_Spectrogram.jpg");
    ASSERT_EQ(last.size(), QSize(176, 147));
    EXPECT_EQ(LoadJpeg(fx.root() + "images/20240305_070809_Burst.jpg").size(), QSize(176, 147));
    // Rows 101 .. 198 enlarged 1.5 times: the band (rows 140 .. 159) lands at 58 .. 88.
    EXPECT_GT(qRed(last.pixel(88, 72)), 230);
    // Row 130 goes back to 130 / 1.5 = 86 rows into the cut, about row 187 of the spectrogram and
    // so below the band.
    EXPECT_LT(qRed(last.pixel(88, 130)), 40);
    EXPECT_EQ(f.Image8->geometry(), QRect(434, 406, 176, 147));
    EXPECT_EQ(f.Image8->picture().width(), 176);

    // The caption: dark text in an opaque white box, centred at the top.
    const Bitmap& shown = f.Image8->picture();
    // The caption is measured with the same 7 point font on a scratch bitmap, so the expected box
    // follows whichever font the platform supplies.
    Bitmap probe(10, 10);
    probe.font.setPoints(7);
    const QString caption = "2024-03-05 07:08:09 UTC -  2.0 [s]"; // the duration right-aligned in four
    const int w = probe.textWidth(caption);
    // nearbyint rounds halves to the even number by default: a width of 145 gives 72 and 147 gives
    // 74. Rounding differently would move the expected edge by one pixel.
    const int left = 88 - static_cast<int>(std::nearbyint(w / 2.0));
    int white = 0, dark = 0;
    for (int x = left; x < left + w; ++x)
        for (int y = 4; y < 4 + probe.textHeight(caption); ++y) {
            // Each comparison adds 0 or 1. Greys at the edges of smoothed letters count as neither
            // white nor dark.
            white += shown.pixel(x, y) == 0xffffffff;
            dark += qGray(shown.pixel(x, y)) < 80;
        }
    // More white than dark shows the opaque box, and the next check shows that there is text in
    // it.
    EXPECT_GT(white, dark);
    EXPECT_GT(dark, 40);
    EXPECT_EQ(shown.pixel(left - 2, 6), ColorPalette[10]) << "no box beyond the caption";
}

TEST_F(ImageCapture, Timer2WithTheSwitchOffWritesOnlyTheLatestPicture)
{
    TForm1& f = fx.create();
    StationTestPeer::pictureSwitch(f.station(), PictureSwitch::BurstImages) = "False";
    scheduleBurst(f);
    f.station().Timer2Timer();
    EXPECT_TRUE(QFileInfo::exists(fx.root() + "Last_Zoomed_Spectrogram.jpg"));
    EXPECT_TRUE(filesIn(fx.root() + "images").isEmpty());
}

TEST_F(ImageCapture, APeakNearTheTopGivesALowerPicture)
{
    TForm1& f = fx.create();
    // 795 Hz is 5 Hz below the band's upper end. The zone is cut off there instead of being
    // shifted down: 57 rows remain of the usual 98, and 85.5 becomes 86.
    scheduleBurst(f, 795);
    f.station().Timer2Timer();
    EXPECT_EQ(LoadJpeg(fx.root() + "Last_Zoomed_Spectrogram.jpg").size(), QSize(176, 86)); // 57 rows x 1.5
}

TEST_F(ImageCapture, AFailedBurstPictureIsTriedAgainAndLeavesNoBmp)
{
    TForm1& f = fx.create();
    scheduleBurst(f);
    // A folder where the picture goes: it cannot be written.
    ASSERT_TRUE(QDir().mkdir(fx.root() + "Last_Zoomed_Spectrogram.jpg"));
    EXPECT_THROW(f.station().Timer2Timer(), std::runtime_error);
    EXPECT_TRUE(f.Timer2->enabled()) << "tried again at the next event";
    // The intermediate BMP is removed on the way out of the exception as well.
    EXPECT_FALSE(QFileInfo::exists(fx.root() + "Temp_Spectrogram.bmp"));
    EXPECT_TRUE(QFileInfo(fx.root() + "Last_Zoomed_Spectrogram.jpg").isDir());
}

TEST_F(ImageCapture, TimerEventsTakeThePicturesOnTheSimulatedClock)
{
    TForm1& f = fx.create();
    f.Action_StopClick(); // no audio comes in here: keep the watchdog from restarting
    f.Timer1->setInterval(601088);
    f.Timer1->setEnabled(true);
    // Both timers start at the same simulated time with different intervals, so after 60000 ms
    // only Timer2 has fired.
    f.Timer2->setInterval(60000);
    scheduleBurst(f);
    fx.clock->advanceMs(60000);
    EXPECT_TRUE(QFileInfo::exists(fx.root() + "Last_Zoomed_Spectrogram.jpg"));
    EXPECT_FALSE(f.Timer2->enabled());
    EXPECT_FALSE(QFileInfo::exists(fx.root() + "Last_Spectrogram.jpg"));
    // The remaining 541088 ms bring the total to exactly Timer1's interval, its first event.
    fx.clock->advanceMs(601088 - 60000);
    EXPECT_TRUE(QFileInfo::exists(fx.root() + "Last_Spectrogram.jpg"));

    // A failing event is recorded and does not escape into the event loop.
    ASSERT_TRUE(QFile::remove(fx.root() + "Last_Zoomed_Spectrogram.jpg"));
    ASSERT_TRUE(QDir().mkdir(fx.root() + "Last_Zoomed_Spectrogram.jpg"));
    f.Timer2->setEnabled(true);
    fx.clock->advanceMs(60000);
    // The timer stays armed for another try, and the log is where the failure can be seen.
    EXPECT_TRUE(f.Timer2->enabled());
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log").contains("burst picture"));
}

} // namespace
