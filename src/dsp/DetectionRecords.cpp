// What the detector does with a detection: the ping picture at its start; the count, the three
// detection lines, the chart point, the status text and the burst scheduling at its end; and
// the debug log of the first passes after program start.
#include "base/Numbers.h"
#include "app/Unit1.h"
#include "audio/AudioIO.h"
#include "platform/DayCharts.h"
#include "recording/DataFileFormats.h"

#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QScatterSeries>
#include <QStatusBar>

namespace {

// yyyymmdd_hhmmss cut from a date-time text; a text at midnight has no time digits.
QString stampOf(const QString& s)
{
    return s.mid(0, 4) + s.mid(5, 2) + s.mid(8, 2) + QLatin1Char('_') + s.mid(11, 2) + s.mid(14, 2) +
           s.mid(17, 2);
}

} // namespace

qint32 TForm1::CaptureFrameRate() const
{
    return AudioIn1 ? AudioIn1->FrameRate() : FR;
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
        const QString s = DateTimeToText(MeteorStartDateTime2);
        Bitmap& canvas = Image12->picture();
        canvas.font.setPoints(8);
        canvas.textOut(110, 74, s + QStringLiteral(" UTC "));
        Image12->update();
        SaveBmp(canvas.image(), bmp);
        Bmp2Jpeg(bmp, rootdir + QStringLiteral("Last_Ping.jpg"));
        if (IsOn(SavepingImages))
            Bmp2Jpeg(bmp, ImagesDir + stampOf(s) + QStringLiteral("_Ping.jpg"));
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("ping-picture"), QStringLiteral("saving the ping picture"),
                   QString::fromLocal8Bit(ex.what()));
    }
    QFile::remove(bmp);
}

void TForm1::AppendDetectionLine(TextFile& file, const QString& line, bool createWithHeader)
{
    // Each detection file is appended on its own, so one that fails loses nothing in the others.
    try {
        if (createWithHeader && !QFileInfo::exists(file.FileName())) {
            file.Rewrite();
            file.WriteLine(DetectionHeaderLine());
        } else {
            file.Append();
        }
        file.WriteLine(line);
        file.Flush();
        file.Close();
    } catch (const std::exception& ex) {
        try {
            file.Close();
        } catch (const std::exception&) {
        }
        LogFailure(QStringLiteral("detection-line ") + file.FileName(),
                   QStringLiteral("appending a detection to ") + file.FileName(),
                   QString::fromLocal8Bit(ex.what()));
    }
}

void TForm1::RecordDetectionEnd()
{
    CurrentMeteorCounter += 1;
    DetectionsRecorded += 1;
    MeteorStopDateTime2 = GetUTCTime();
    const QString s = DateTimeToText(MeteorStartDateTime2);
    const QString e = DateTimeToText(MeteorStopDateTime2);
    const double duration = DetectionDurationSeconds(Meteorduration2, AudioInBufferSize, CaptureFrameRate());
    const double sn = MeteorPeakSN2 - AveragePower;
    const QString line =
        DetectionLine(MeteorStartDateTime2, duration, MeteorPeakFrequency2, sn, MeteorpeakWidthmax2);

    AppendDetectionLine(YearlyFile, line, false);

    CurrentMonth = static_cast<quint16>(DecodeDateTime(DataDateTime).month);
    CurrentMonthStr = TwoDigits(CurrentMonth);
    MonthlyFileName = DataDir + CurrentYearStr + CurrentMonthStr + QStringLiteral(".dat");
    MonthlyFile.Assign(MonthlyFileName);
    AppendDetectionLine(MonthlyFile, line, true);

    AppendDetectionLine(DailyFile, line, false);

    DailyMeteorCountArray[CurrentHour] += 1;
    Series3->append(MeteorStartDateTime2, MeteorPeakFrequency2);

    StatusBar1->showMessage(QStringLiteral("Latest detection: ") + s + QStringLiteral("->") + e +
                            QStringLiteral(";    Peaking at: ") + FixedText(MeteorPeakFrequency2, 5, 1) +
                            QStringLiteral(" [Hz]") + QStringLiteral(";    S/N: ") + FixedText(sn, 4, 1) +
                            QStringLiteral(" [dB]") + QStringLiteral(";    Width: ") +
                            FixedText(MeteorpeakWidthmax2, 4, 1) + QStringLiteral(" [Hz]"));
    StatusBar1->repaint();

    if (!Timer2->enabled() && Meteorduration2 > 5) {
        Timer2->setEnabled(true);
        Last_Burst_FPeak2 = MeteorPeakFrequency2;
        Last_Burst_StartDateTimestr2 =
            FormatDateTime(QStringLiteral("yyy-mm-dd hh:mm:ss"), MeteorStartDateTime2);
        Last_Burst_StoNStr2 = FixedText(MeteorPeakSN2, 4, 1);
        Last_Burst_DurationStr2 = FixedText(duration, 4, 1);
    }
    Meteorduration2 = 0;
}

void TForm1::WriteDebugLog()
{
    if (LineCounter >= DebugMaxLines - 1)
        return;
    // The log only describes the detector: a log that cannot be written (deleted, or held by a
    // spreadsheet) is logged and counted as written, so the pass still keeps its spectrum for the
    // next one and the log still ends, with its snapshot, after its first passes.
    try {
        DebugFile.Append();
        DebugFile.WriteLine(DebugLine(GetUTCTime(), Last_PeaksDataArray, PreAlert2, Alert2));
        DebugFile.Flush();
        DebugFile.Close();
    } catch (const std::exception& ex) {
        try {
            DebugFile.Close();
        } catch (const std::exception&) {
        }
        LogFailure(QStringLiteral("debug-line"), QStringLiteral("appending to ") + DebugFilename,
                   QString::fromLocal8Bit(ex.what()));
    }
    LineCounter += 1;
    if (LineCounter < DebugMaxLines - 1)
        return;
    // Once per program run: the log so far and the spectrogram it describes.
    LineCounter += 1;
    try {
        const QString t = stampOf(DateTimeToText(GetUTCTime()));
        const QString base = rootdir + QStringLiteral("Debug_") + t;
        QFile::remove(base + QStringLiteral(".csv"));
        if (!QFile::copy(DebugFilename, base + QStringLiteral(".csv")))
            throw std::runtime_error(QStringLiteral("Cannot copy %1.").arg(DebugFilename).toStdString());
        const QString bmp = base + QStringLiteral(".bmp");
        struct RemoveAfter {
            QString path;
            ~RemoveAfter() { QFile::remove(path); }
        } cleanup{bmp};
        CaptureFormPart(this, bmp, 350, 16, 638, 361);
        Bmp2Jpeg(bmp, base + QStringLiteral(".jpg"));
    } catch (const std::exception& ex) {
        LogFailure(QStringLiteral("debug-snapshot"), QStringLiteral("saving the debug snapshot"),
                   QString::fromLocal8Bit(ex.what()));
    }
}
