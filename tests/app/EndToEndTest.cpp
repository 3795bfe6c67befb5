// The program as an observer runs it on a recording: a headless replay across the turn of a
// year, checked through the files it leaves.
#include "Recording.h"
#include "TestSupport.h"

#include "base/Version.h"
#include "bulletin/RmobPicture.h"
#include "platform/ImageFiles.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Splits on LF alone, so each line keeps its CR and the tests can check the CR LF endings. The LF
// that closes the last line yields one empty element, which is dropped; an empty line further up
// stays in the list.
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
    // Midnight falls 300 s into the recording, which is the limit used below to share the echoes
    // between the two years.
    r.seconds = 600; // 23:55 to 00:05
    r.channels = 2;  // the replay mixes to mono
    // Four echoes start before midnight and three after. The nearest ones, at 290 s (23:59:50) and
    // 320 s (00:00:20), keep clear of the turn, so no detection should straddle it.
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
    // Four of the times lie below 300, and the burst at 250 s, which is not in the array, adds
    // one: 5 in the old year, leaving 3 of the 8 for the new.
    const int before =
        std::count_if(std::begin(times), std::end(times), [](double t) { return t < 300; }) + 1;
    EXPECT_EQ(hourly[1], "2024-12-31\t23\t" + QByteArray::number(before).rightJustified(3, ' ') + "\r");

    // Every echo once, in the files of its year, month and day; all lines end in CR LF.
    const int total = static_cast<int>(r.echoes.size());
    // The header line is not a detection, hence the 1 taken off.
    auto detections = [&](const char* name) { return linesOf(root + "/data/" + name).size() - 1; };
    EXPECT_EQ(detections("2024.dat"), before);
    EXPECT_EQ(detections("202412.dat"), before);
    EXPECT_EQ(detections("20241231.dat"), before);
    EXPECT_EQ(detections("2025.dat"), total - before);
    EXPECT_EQ(detections("202501.dat"), total - before);
    EXPECT_EQ(detections("20250101.dat"), total - before);
    for (const QString& name : QDir(root + "/data").entryList({"*.dat", "*.csv"}, QDir::Files))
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
    // Trimming removes the final line end, so an LF still present would mean a message of more
    // than one line.
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
}

} // namespace

// The hourly bulletin files, as a replay with the upload switched on leaves them: the report
// byte for byte in its layout, the picture as a JPEG of the same counts.
TEST(EndToEnd, HeadlessReplayWritesTheBulletinFilesOfTheHour)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + "/rec.wav";
    const QString root = dir.path() + "/station";
    SynthRecording r;
    // The hour turns after 120 s: the echoes at 20, 70 and 100 s belong to hour 07, the one at 200
    // s to hour 08, which is still running when the recording ends.
    r.seconds = 240; // 07:58 to 08:02, the last day of a February of a common year
    for (double t : {20.0, 70.0, 100.0, 200.0})
        r.echoes.push_back({t, 0.8, 700.0, 12000});
    ASSERT_TRUE(WriteRecording(wav, r));
    ASSERT_TRUE(QDir().mkpath(root + "/data"));
    // The values test the report's clean-up: a name with spaces, a hyphen and a dot, seconds of
    // three digits, a Latin-1 letter, and keys left out, whose report lines must stay empty.
    WriteAll(root + "/pelorus.ini",
             "[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=van der Berg-Smith Jr.\r\n"
             "Country=Belgium\r\nCity=Li\xE8ge\r\nLongitude_Deg=6\r\nLongitude_Min=7\r\n"
             "Longitude_Sec=125\r\nLongitude_East_West=East\r\nLatitude_Deg=50\r\n"
             "Latitude_Min=07\r\nLatitude_Sec=05\r\nLatitude_North_South=North\r\n"
             "Frequency=49.99\r\nReceiver=FT-817\r\nComputer=laptop\r\n");
    // A line of another month, a day that does not exist and a count of zero: the first two must
    // stay out of February's table, the third must show as 0.
    WriteAll(root + "/data/Hourly.dat",
             "Date\tHour\tMeteors\r\n2023-01-31\t05\t 33\r\n2023-02-01\t00\t  5\r\n"
             "2023-02-32\t01\t  9\r\n2023-02-10\t13\t  0\r\n");

    const ProgramRun run = RunPelorus(
        {"--headless", "--root", root, "--replay", wav, "--start", "2023-02-28T07:58:00Z", "--speed", "max"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QList<QByteArray> hourly = linesOf(root + "/data/Hourly.dat");
    // The header, the four lines written beforehand and the one for hour 07; hour 08 gets none.
    ASSERT_EQ(hourly.size(), 6);
    ASSERT_TRUE(hourly[5].startsWith("2023-02-28\t07\t"));
    // Date, tab, hour and tab take 10 + 1 + 2 + 1 = 14 characters; trimming then removes the
    // padding and the CR.
    const int count = hourly[5].mid(14).trimmed().toInt();
    EXPECT_GE(count, 1);

    QByteArray expected = "feb|";
    for (int h = 0; h < 24; ++h)
        expected += " " + QByteArray::number(h).rightJustified(2, '0') + "h|";
    expected += "\r\n";
    // The table has 31 rows whatever the month, so 29 to 31 February appear with unknown cells.
    for (int day = 1; day <= 31; ++day) {
        expected += " " + QByteArray::number(day).rightJustified(2, '0') + "|";
        for (int h = 0; h < 24; ++h) {
            QByteArray cell = " ???";
            if (day == 1 && h == 0)
                cell = "   5";
            if (day == 10 && h == 13)
                cell = "   0";
            if (day == 28 && h == 7)
                cell = QByteArray::number(count).rightJustified(4, ' ');
            expected += cell + "|";
        }
        expected += "\r\n";
    }
    // The literals are split after the degree sign because a hex escape would take the digits that
    // follow as its own. Of the 125 seconds only 12 remain, after the minutes 7: 712.
    expected +=
        "[Observer]Ann van_der_Berg_Smith_Jr_\r\n[Country]Belgium\r\n[City]Li\xE8ge\r\n"
        "[Longitude]6\xB0"
        "712 E\r\n[Latitude]50\xB0"
        "0705 N\r\n[Longitude GMAP]\r\n[Latitude GMAP]\r\n"
        "[Frequency]49.99\r\n[Antenna]\r\n[Azimuth Antenna]\r\n[Elevation Antenna]\r\n[Preamplifier]\r\n"
        "[Receiver]FT-817\r\n[Observing Method]Pelorus (PLR v" +
        ProgramVersion().toLatin1() + ")\r\n[Computer]laptop\r\n[FTP Soft]Pelorus (PLR v" +
        ProgramVersion().toLatin1() + ")\r\n[email]\r\n";
    // The final dot of the name becomes an underscore and the separator adds another, hence the
    // two before month and year.
    EXPECT_EQ(ReadAll(root + "/RMOB/van_der_Berg_Smith_Jr__022023rmob.TXT"), expected);

    const QImage picture = LoadJpeg(root + "/RMOB/van_der_Berg_Smith_Jr__022023.jpg");
    ASSERT_EQ(picture.size(), QSize(700, 220));
    // JPEG is lossy, so each colour channel may differ by up to 12.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
               std::abs(qBlue(a) - qBlue(b)) <= 12;
    };
    // Colours scale with the month's highest count; January's 33 and the 9 of the impossible date
    // must not raise it.
    const int M = std::max(5, count);
    // Cells are 8 pixels apart from (415, 15), days across from column 0 and hours down; the 3
    // lands inside the cell. Day 28 at hour 7 is read at (634, 74).
    EXPECT_TRUE(near(picture.pixel(415 + 8 * 27 + 3, 15 + 8 * 7 + 3), Colorg(count, M).rgb())) << count;
    EXPECT_TRUE(near(picture.pixel(415 + 3, 15 + 3), Colorg(5, M).rgb())) << count;
    EXPECT_TRUE(near(picture.pixel(415 + 8 * 9 + 3, 15 + 8 * 13 + 3), Colorg(0, M).rgb()));
    EXPECT_TRUE(near(picture.pixel(415 + 8 * 28 + 3, 15 + 8 * 7 + 3), qRgb(0, 0, 0))); // no 29th
    EXPECT_TRUE(ReadAll(root + "/pelorus.log").contains("2023-02-32"));
}
