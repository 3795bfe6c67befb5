// What the window does with the detector: the mark in the spectrogram, the ping picture at a
// start; the count, the three detection lines, the chart point, the status text and the burst
// scheduling at an end; and the debug log of the first passes after program start.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "platform/DayCharts.h"
#include "platform/WholeFile.h"
#include "recording/DataFileFormats.h"

#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QSlider>
#include <stdexcept>

qint32 TForm1::SensitivitySpan() const
{
    return TrackBar1 ? TrackBar1->maximum() - TrackBar1->value() : ::SensitivitySpan(Sensitivity);
}

qint32 TForm1::CaptureFrameRate() const
{
    return AudioIn1 ? AudioIn1->FrameRate() : FR;
}

void TForm1::CalculatePowerMetrics2(const std::vector<double>& S)
{
    RecordDetectorEvents(detector.Step(S, StartFrequency, StopFrequency, spectrum.SpectrumResol(),
                                       SensitivitySpan(), GetUTCTime()));
}

void TForm1::RecordDetectorEvents(const DetectorEvents& events)
{
    // A start and an end never fall in the same pass; the mark comes before the ping picture.
    if (events.marked)
        MarkDetection();
    if (events.ended)
        RecordDetectionEnd(*events.ended);
    if (events.started)
        RecordDetectionStart();
    if (events.debugFigures)
        WriteDebugLog(events);
    if (!events.failure.isEmpty())
        throw std::runtime_error(events.failure.toStdString());
}

void TForm1::MarkDetection()
{
    if (!Image2)
        return;
    Bitmap& b = Image2->picture();
    const int x = Image2->width() - 1;
    for (int y = 0; y <= 5; ++y)
        b.setPixel(x, y, QColor(0x00, 0xFF, 0x00));
}

void TForm1::RecordDetectionStart()
{
    const QString bmp = rootdir + QStringLiteral("Last_Ping.bmp");
    // The picture is a record of the ping, not a condition for detecting it: when it cannot be
    // made the detection goes on and the failure is logged.
    try {
        const QRect c = Chart1->geometry();
        CaptureFormPart(this, bmp, c.left(), c.top(), c.left() + c.width() - 10, c.top() + c.height() - 22);
        if (QFileInfo::exists(bmp))
            Image12->loadFromFile(bmp);
        const QString s = DateTimeToText(detector.MeteorStartDateTime2());
        Bitmap& canvas = Image12->picture();
        canvas.font.setPoints(8);
        canvas.textOut(110, 74, s + QStringLiteral(" UTC "));
        Image12->update();
        SaveBmp(canvas.image(), bmp);
        Bmp2Jpeg(bmp, rootdir + QStringLiteral("Last_Ping.jpg"));
        if (IsOn(SavepingImages))
            Bmp2Jpeg(bmp, ImagesDir + FileStampOf(s) + QStringLiteral("_Ping.jpg"));
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("ping-picture"), QStringLiteral("saving the ping picture"),
                   QString::fromLocal8Bit(ex.what()));
    }
    QFile::remove(bmp);
}

void TForm1::RecordDetectionEnd(const DetectionFigures& d)
{
    const QString s = DateTimeToText(d.start);
    const QString e = DateTimeToText(d.stop);
    const double duration = DetectionDurationSeconds(d.passes, AudioInBufferSize, CaptureFrameRate());
    const double sn = d.peakLevel - d.noise;
    files.AppendDetection(DetectionLine(d.start, duration, d.peakFrequency, sn, d.widthMax));
    recorder.CountDetection(period.CurrentHour());
    Series3->append(d.start, d.peakFrequency);

    status.SetLine(QStringLiteral("Latest detection: ") + s + QStringLiteral("->") + e +
                   QStringLiteral(";    Peaking at: ") + FixedText(d.peakFrequency, 5, 1) +
                   QStringLiteral(" [Hz]") + QStringLiteral(";    S/N: ") + FixedText(sn, 4, 1) +
                   QStringLiteral(" [dB]") + QStringLiteral(";    Width: ") + FixedText(d.widthMax, 4, 1) +
                   QStringLiteral(" [Hz]"));
    RefreshStatus();

    if (!Timer2->enabled() && d.passes > 5) {
        Timer2->setEnabled(true);
        Last_Burst_FPeak2 = d.peakFrequency;
        Last_Burst_StartDateTimestr2 = FormatDateTime(QStringLiteral("yyy-mm-dd hh:mm:ss"), d.start);
        Last_Burst_StoNStr2 = FixedText(d.peakLevel, 4, 1);
        Last_Burst_DurationStr2 = FixedText(duration, 4, 1);
    }
}

void TForm1::WriteDebugLog(const DetectorEvents& events)
{
    if (recorder.DebugLogOpen()) {
        // The log only describes the detector: a log that cannot be written (deleted, or held
        // by a spreadsheet) is logged and counted as written, so the pass still keeps its
        // spectrum for the next one and the log still ends after its first passes.
        files.AppendDebugLine(DebugLine(GetUTCTime(), events.peaks, events.preAlert, events.alert));
        recorder.CountDebugLine();
    }
    if (!recorder.DebugSnapshotDue())
        return;
    // Once per program run: the log so far and the spectrogram it describes. Counted only once
    // it is there, so a snapshot that failed is tried again at the next pass.
    const QString t = FileStampOf(DateTimeToText(GetUTCTime()));
    const QString base = rootdir + QStringLiteral("Debug_") + t;
    try {
        WriteWholeFile(base + QStringLiteral(".csv"), ReadWholeFile(files.DebugFilename()));
        const QString bmp = base + QStringLiteral(".bmp");
        struct RemoveAfter {
            QString path;
            ~RemoveAfter() { QFile::remove(path); }
        } cleanup{bmp};
        CaptureFormPart(this, bmp, 350, 16, 638, 361);
        Bmp2Jpeg(bmp, base + QStringLiteral(".jpg"));
        recorder.DebugSnapshotTaken();
    } catch (const std::exception& ex) {
        // Half a snapshot is none: the run keeps one set of files, from the try that worked.
        QFile::remove(base + QStringLiteral(".csv"));
        QFile::remove(base + QStringLiteral(".jpg"));
        recorder.DebugSnapshotFailed();
        LogFailure(QStringLiteral("debug-snapshot"), QStringLiteral("saving the debug snapshot"),
                   QString::fromLocal8Bit(ex.what()));
    }
}
