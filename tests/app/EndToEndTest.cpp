// The program as an observer runs it on a recording: a headless replay across the turn of a
// year, checked through the files it leaves.
#include "Recording.h"
#include "TestSupport.h"

#include "platform/ImageFiles.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> linesOf(const QString& path)
{
    QList<QByteArray> lines = ReadAll(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(EndToEnd, HeadlessReplayAcrossTheNewYear)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + "/rec.wav";
    const QString root = dir.path() + "/station";
    SynthRecording r;
    r.seconds = 600; // 23:55 to 00:05
    r.channels = 2;  // the replay mixes to mono
    const double times[] = {40, 130, 220, 290, 320, 410, 500};
    for (size_t i = 0; i < std::size(times); ++i)
        r.echoes.push_back({times[i], 0.6 + 0.5 * (i % 3), 690.0 + 5 * i, 12000});
    r.echoes.push_back({250, 12.0, 700, 14000, 5, 1, 0.5}); // a long Doppler-shifted burst, with a picture
    ASSERT_TRUE(WriteRecording(wav, r));

    const ProgramRun run = RunPelorus(
        {"--headless", "--root", root, "--replay", wav, "--start", "2024-12-31T23:55:00Z", "--speed", "max"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("replay of rec.wav done")) << run.err.toStdString();

    // One hourly line for the hour that ended, none twice.
    const QList<QByteArray> hourly = linesOf(root + "/data/Hourly.dat");
    ASSERT_EQ(hourly.size(), 2);
    EXPECT_EQ(hourly[0], "Date\tHour\tMeteors\r");
    const int before =
        std::count_if(std::begin(times), std::end(times), [](double t) { return t < 300; }) + 1;
    EXPECT_EQ(hourly[1], "2024-12-31\t23\t" + QByteArray::number(before).rightJustified(3, ' ') + "\r");

    // Every echo once, in the files of its year, month and day; all lines end in CR LF.
    const int total = static_cast<int>(r.echoes.size());
    auto detections = [&](const char* name) { return linesOf(root + "/data/" + name).size() - 1; };
    EXPECT_EQ(detections("2024.dat"), before);
    EXPECT_EQ(detections("202412.dat"), before);
    EXPECT_EQ(detections("20241231.dat"), before);
    EXPECT_EQ(detections("2025.dat"), total - before);
    EXPECT_EQ(detections("202501.dat"), total - before);
    EXPECT_EQ(detections("20250101.dat"), total - before);
    for (const QString& name : QDir(root + "/data").entryList(QDir::Files))
        for (const QByteArray& line : linesOf(root + "/data/" + name))
            ASSERT_TRUE(line.endsWith('\r')) << name.toStdString();

    // The pictures of the views, as JPEG files that decode, and no BMP left behind.
    for (const char* pic :
         {"Last_Ping.jpg", "Last_FreqChart.jpg", "Last_BarChart.jpg", "Last_Zoomed_Spectrogram.jpg"}) {
        const QImage image = LoadJpeg(root + "/" + pic);
        EXPECT_FALSE(image.isNull()) << pic;
    }
    EXPECT_TRUE(QDir(root).entryList({"*.bmp"}).isEmpty());
    EXPECT_TRUE(QDir(root + "/images").entryList({"*.bmp"}).isEmpty());
}

TEST(EndToEnd, AMissingRecordingIsAClearError)
{
    QTemporaryDir dir;
    const ProgramRun run =
        RunPelorus({"--headless", "--root", dir.path(), "--replay", dir.path() + "/none.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.trimmed().startsWith("pelorus: ")) << run.err.toStdString();
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
}

} // namespace
