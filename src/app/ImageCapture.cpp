// Pictures of the window: captures of its rectangles, the periodic spectrogram picture and the
// enlarged picture of the latest burst. Every picture goes through a BMP file that is deleted
// once it has been converted, whether or not the conversion worked.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/WindowCapture.h"
#include "views/BurstZone.h"

#include <QFile>
#include <stdexcept>

namespace {

// Deletes a file when the scope ends, however it ends; a file that is not there is no failure.
class RemoveOnExit {
public:
    explicit RemoveOnExit(QString path) : path_(std::move(path)) {}
    ~RemoveOnExit() { QFile::remove(path_); }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    QString path_;
};

// `base` + ".jpg" from a capture of the window, through `base` + ".bmp".
void captureAsJpeg(TForm1& form, const QString& base, int x, int y, int width, int height)
{
    const QString bmp = base + QStringLiteral(".bmp");
    RemoveOnExit removeBmp(bmp);
    form.CaptureFormPart(&form, bmp, x, y, width, height);
    form.Bmp2Jpeg(bmp, base + QStringLiteral(".jpg"));
}

} // namespace

void TForm1::CaptureFormPart(QWidget* Form, const QString& FileName, int X, int Y, int Width, int Height)
{
    BringTimeChartUpToDate();
    SaveBmp(CaptureWidgetRect(Form, QRect(X, Y, Width, Height)), FileName);
}

void TForm1::Bmp2Jpeg(const QString& BmpFileName, const QString& JpgFileName, int Quality)
{
    SaveJpeg(LoadBmp(BmpFileName), JpgFileName, Quality);
}

void TForm1::Timer1Timer()
{
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmddhhnn"), GetUTCTime());
    captureAsJpeg(*this, rootdir + QStringLiteral("Last_Spectrogram"), 350, 16, 638, 361);
    if (IsOn(SaveSpectrograms))
        captureAsJpeg(*this, ImagesDir + stamp + QStringLiteral("PLR"), 358, 16, 646, 361);
}

void TForm1::Timer2Timer()
{
    const QString temp = rootdir + QStringLiteral("Temp_Spectrogram.bmp");
    RemoveOnExit removeTemp(temp);
    SaveBmp(Image2->picture().image(), temp);
    CaptureAndSaveImageZone(temp, rootdir + QStringLiteral("Last_Zoomed_Spectrogram.jpg"), Image2->width(),
                            Image2->height(), 600, StartFrequency, StopFrequency, Last_Burst_FPeak2,
                            static_cast<double>(rnd((StopFrequency - StartFrequency) * 0.33)), 120,
                            Last_Burst_StartDateTimestr2, Last_Burst_StoNStr2, Last_Burst_DurationStr2);
    // Only after success: a failed picture is tried again at the next event.
    Timer2->setEnabled(false);
}

void TForm1::CaptureAndSaveImageZone(const QString& inputFileName, const QString& outputFileName,
                                     qint32 SpectroWidth, qint32 SpectroHeight, double SpectroWidthDuration,
                                     double FMin, double FMax, double FPeak, double Span, double WaitTime,
                                     const QString& StartDateTimeStr, const QString& StoNStr,
                                     const QString& DurationStr)
{
    Q_UNUSED(StoNStr); // accepted, not drawn
    RemoveOnExit removeInput(inputFileName);
    double d = 0;
    if (!TextToDouble(DurationStr, d))
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid floating point value").arg(DurationStr).toStdString());
    const Bitmap source(LoadBmp(inputFileName));

    const BurstZone z = ComputeBurstZone(SpectroWidth, SpectroHeight, SpectroWidthDuration, FMin, FMax, FPeak,
                                         Span, WaitTime, d);
    Bitmap zone(z.width(), z.height());
    zone.copyRect(QRect(0, 0, z.width(), z.height()), source, QRect(z.x0, z.y0, z.width(), z.height()));
    Bitmap enlarged(z.enlargedWidth(), z.enlargedHeight());
    enlarged.stretchDraw(QRect(0, 0, enlarged.width(), enlarged.height()), zone);

    // The canvas's own font and brush: dark text in an opaque white box.
    const QString caption =
        StartDateTimeStr + QStringLiteral(" UTC - ") + DurationStr + QStringLiteral(" [s]");
    enlarged.font.setPoints(7);
    const int left = static_cast<int>(rnd(enlarged.width() / 2.0) - rnd(enlarged.textWidth(caption) / 2.0));
    enlarged.textOut(left, 4, caption);

    SaveJpeg(enlarged.image(), outputFileName, ViewJpegQuality);
    if (IsOn(SaveBurstImages))
        SaveJpeg(enlarged.image(), ImagesDir + FileStampOf(StartDateTimeStr) + QStringLiteral("_Burst.jpg"),
                 ViewJpegQuality);

    Image8->setPicture(enlarged);
    Image8->move(static_cast<int>(Image6->x() + rnd(Image6->width() / 2.0) - rnd(Image8->width() / 2.0)),
                 406);
}
