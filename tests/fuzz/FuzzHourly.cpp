// "Hourly.dat" as the report and the colorgram read it, on any bytes: a file cut by a power
// failure or edited by hand must give a whole report and a colorgram, never a crash.
#include "bulletin/Colorgram.h"
#include "bulletin/HourlyCounts.h"
#include "bulletin/RmobReport.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The colorgram's labels need fonts, and fonts need the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    std::vector<SkippedHourlyLine> skipped;
    const CountMatrix m = ReportMatrix(lines, QStringLiteral("2025"), QStringLiteral("01"), &skipped);
    if (RmobReportLines(m, QStringLiteral("01"), ObserverDetails{}).size() != 49)
        __builtin_trap(); // the report is always whole, whatever the file held
    // A line read with the date of the line before it remembered reads as it does alone.
    ColorgramDateMemo memo;
    for (const QString& line : lines) {
        ColorgramRecord alone, remembered;
        bool aloneDate = false, rememberedDate = false;
        const bool aloneOk = ParseColorgramLine(line, alone, &aloneDate);
        const bool rememberedOk = ParseColorgramLine(line, remembered, &rememberedDate, &memo);
        if (aloneOk != rememberedOk || aloneDate != rememberedDate ||
            (aloneDate && (alone.year != remembered.year || alone.month != remembered.month ||
                           alone.day != remembered.day)) ||
            (aloneOk && (alone.hour != remembered.hour || alone.count != remembered.count)))
            __builtin_trap();
    }
    // Read in two steps, cut anywhere, the counts are those of one reading of the whole.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    HourlyHistory stepped, whole;
    stepped.Take(QStringLiteral("Hourly.dat"), bytes.left(size ? data[0] % (size + 1) : 0));
    stepped.Take(QStringLiteral("Hourly.dat"), bytes);
    whole.Take(QStringLiteral("Hourly.dat"), bytes);
    std::vector<SkippedHourlyLine> steppedSkipped, wholeSkipped;
    if (stepped.Report(QStringLiteral("2025"), QStringLiteral("01"), &steppedSkipped) !=
            whole.Report(QStringLiteral("2025"), QStringLiteral("01"), &wholeSkipped) ||
        steppedSkipped != wholeSkipped || !(stepped.Colorgram(2025, 1) == whole.Colorgram(2025, 1)))
        __builtin_trap();
    ColorTable palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = qRgb(int(i), int(i), int(i));
    Bitmap canvas;
    DrawEmptyRMOBColoredChart(canvas, 2025, 1);
    DrawRMOBColoredChart(canvas, &lines, QStringLiteral("202501.dat"), 2025, 1, palette);
    return 0;
}
