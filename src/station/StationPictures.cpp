// The station's timed pictures: the periodic spectrogram picture and the enlarged picture of the
// latest burst. Every picture goes through a BMP file that is deleted once it has been
// converted, whether or not the conversion worked.
#include "base/Numbers.h"
#include "platform/ImageFiles.h"
#include "station/Station.h"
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
} // namespace

void Station::Timer1Timer()
{
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmddhhnn"), GetUTCTime());
    SavePicture(StationPicture::SpectrogramGroup, rootdir_ + QStringLiteral("Last_Spectrogram"));
    if (IsOn(SaveSpectrograms_))
        SavePicture(StationPicture::SpectrogramWide, ImagesDir_ + stamp + QStringLiteral("PLR"));
}

void Station::Timer2Timer()
{
    const QString temp = rootdir_ + QStringLiteral("Temp_Spectrogram.bmp");
    RemoveOnExit removeTemp(temp);
    const Bitmap& spectrogram = views_.Spectrogram();
    SaveBmp(spectrogram.image(), temp);
    const DetectionRecord& b = lastBurst_;
    CaptureAndSaveImageZone(
        temp, rootdir_ + QStringLiteral("Last_Zoomed_Spectrogram.jpg"), spectrogram.width(),
        spectrogram.height(), 600, StartFrequency_, StopFrequency_, b.peakFrequency,
        static_cast<double>(rnd((StopFrequency_ - StartFrequency_) * 0.33)), 120,
        FormatDateTime(QStringLiteral("yyy-mm-dd hh:mm:ss"), b.start), FixedText(b.durationSeconds, 4, 1));
    // Only after success: a failed picture is tried again at the next event.
    Timer2_->setEnabled(false);
}

void Station::CaptureAndSaveImageZone(const QString& inputFileName, const QString& outputFileName,
                                      qint32 SpectroWidth, qint32 SpectroHeight, double SpectroWidthDuration,
                                      double FMin, double FMax, double FPeak, double Span, double WaitTime,
                                      const QString& StartDateTimeStr, const QString& DurationStr)
{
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
    if (IsOn(SaveBurstImages_))
        SaveJpeg(enlarged.image(), ImagesDir_ + FileStampOf(StartDateTimeStr) + QStringLiteral("_Burst.jpg"),
                 ViewJpegQuality);
    views_.ShowBurst(enlarged);
}
