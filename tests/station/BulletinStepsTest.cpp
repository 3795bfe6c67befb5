// The month's colorgram and the hourly bulletin files, through the station's start-up and
// rollovers, without a window.
#include "StationFixture.h"
#include "StationTestPeer.h"
#include "Waiting.h"

#include "platform/ImageFiles.h"
#include "views/Palette.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QByteArray HourlyHeader = "Date\tHour\tMeteors\r\n";

// A station started on files prepared for it. The settings and the hourly file must be in place
// before create(), because start-up reads them: the colorgram is already drawn from the hourly
// file when the constructor returns.
struct BulletinStation : StationFixture {
    explicit BulletinStation(TDateTime start, const QByteArray& ini, const QByteArray& hourly = HourlyHeader)
        : StationFixture(start)
    {
        WriteAll(root() + "pelorus.ini", ini);
        QDir(root()).mkdir("data");
        WriteAll(root() + "data/Hourly.dat", hourly);
        create();
    }
    // Buffers as the capture brings them, until the clock has passed `t`.
    void runUntil(TDateTime t)
    {
        // Each buffer moves the clock on, so the loop stops at the first one that reaches t. The
        // limit of ten keeps a clock that stands still from hanging the test.
        for (int i = 0; i < 10 && clock->now() < t; ++i)
            ASSERT_TRUE(deliverBuffer({}));
        ASSERT_GE(clock->now(), t);
    }
    QStringList bulletinFiles() const { return QDir(root() + "RMOB").entryList(QDir::Files, QDir::Name); }
};

// The inner pixel of the colorgram's cell of day d, hour h.
QRgb colorgramCell(const QImage& image, int day, int hour)
{
    // Cells are 8 pixels apart, days from 1 across and hours from 0 down. Day 5, hour 3 is read at
    // x = 26 + 32 + 4 = 62, y = 24 + 24 + 4 = 52.
    return image.pixel(26 + 8 * (day - 1) + 4, 24 + 8 * hour + 4);
}

// Compares each channel with some slack, because JPEG does not keep colours exactly. Images taken
// straight from the views are compared without it.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The name holds a space, a dot and a hyphen on purpose: each must become an underscore in file
// names and in the report.
const QByteArray UploadOn =
    "[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=A B.C-D\r\nEmail=qz#x\r\n";

TEST(BulletinSteps, StartUpDrawsTheMonthFromTheHourlyFile)
{
    // February's 90 must not count towards March's scale. With 10 as the maximum, 10 takes colour
    // 255 and 5 takes 255 * 5 / 10 = 127.5, rounded to 128; an hour without a line stays grey.
    BulletinStation s(EncodeDateTime(2024, 3, 5, 7, 15), "",
                      HourlyHeader + "2024-02-29\t23\t 90\r\n2024-03-05\t03\t 10\r\n2024-03-05\t04\t  5\r\n");
    const QImage image = s.views->Colorgram().image();
    EXPECT_EQ(image.size(), QSize(332, 249));
    EXPECT_EQ(colorgramCell(image, 5, 3), ColorPalette[255]);
    EXPECT_EQ(colorgramCell(image, 5, 4), ColorPalette[128]);
    EXPECT_EQ(colorgramCell(image, 5, 5), qRgb(192, 192, 192));
    EXPECT_EQ(s.station->bulletin().MaxColor(), 10);
}

TEST(BulletinSteps, AnHourTurnWithTheUploadOnWritesTheReportAndThePicture)
{
    BulletinStation s(EncodeDateTime(2024, 3, 5, 7, 59, 58), UploadOn,
                      HourlyHeader + "2024-03-05\t03\t 10\r\n");
    // These are counted in the running hour only, so they reach the report and the pictures
    // through the hour turn, not through the prepared file.
    for (int i = 0; i < 20; ++i)
        StationTestPeer::recorder(*s.station).CountDetection(7);
    s.runUntil(EncodeDateTime(2024, 3, 5, 8));

    EXPECT_EQ(s.bulletinFiles(), QStringList({"A_B_C_D_032024.jpg", "A_B_C_D_032024rmob.TXT"}));
    const QList<QByteArray> report = ReadAll(s.root() + "RMOB/A_B_C_D_032024rmob.TXT").split('\n');
    ASSERT_EQ(report.size(), 50);
    EXPECT_EQ(report[5], " 05|" + QByteArray(" ???|").repeated(3) + "  10|" +
                             QByteArray(" ???|").repeated(3) + "  20|" + QByteArray(" ???|").repeated(16) +
                             "\r");
    EXPECT_EQ(report[32], "[Observer]Ann A_B_C_D\r");
    EXPECT_EQ(report[48], "[email]qz#x\r");
    EXPECT_EQ(s.station->observer().RMOB_Name, "A_B_C_D");

    const QImage picture = LoadJpeg(s.root() + "RMOB/A_B_C_D_032024.jpg");
    ASSERT_EQ(picture.size(), QSize(700, 220));
    EXPECT_TRUE(near(picture.pixel(415 + 8 * 4 + 3, 15 + 8 * 7 + 3), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(picture.pixel(415 + 8 * 4 + 3, 15 + 8 * 3 + 3), qRgb(131, 255, 131))); // 10 of 20

    // The colorgram of the hour that ended, in the window and in its picture.
    const QImage lastHourly = LoadJpeg(s.root() + "Last_Hourly.jpg");
    // The new maximum of 20 rescales the whole month: hour 3, with its 10, drops from colour 255
    // to 128.
    EXPECT_TRUE(near(colorgramCell(lastHourly, 5, 7), ColorPalette[255]));
    EXPECT_TRUE(near(colorgramCell(lastHourly, 5, 3), ColorPalette[128]));
    EXPECT_EQ(s.station->bulletin().MaxColor(), 20);
    // No account is built in: both transfers are skipped and logged, and the capture runs again.
    EXPECT_TRUE(s.station->AudioIn1()->DeviceOpen());
    // The queue must be empty before the log is read, or the lines about the two transfers might
    // not be there yet.
    ASSERT_TRUE(WaitFor([&] { return s.station->upload().pending() == 0; }, 10000));
    const QByteArray log = ReadAll(s.root() + "pelorus.log");
    EXPECT_TRUE(log.contains("uploading A_B_C_D_032024rmob.TXT\tno upload account")) << log.toStdString();
    EXPECT_TRUE(log.contains("uploading A_B_C_D_032024.jpg\tno upload account")) << log.toStdString();
}

TEST(BulletinSteps, WithTheUploadOffNoBulletinFileIsWritten)
{
    // The setting is matched by its exact spelling: true in lower case leaves the upload off,
    // unlike the True used above.
    for (const QByteArray& ini :
         {QByteArray(""), QByteArray("[RMOB]\r\nSendDataToRMOB=true\r\nName=X\r\n")}) {
        BulletinStation s(EncodeDateTime(2024, 3, 5, 7, 59, 58), ini);
        s.runUntil(EncodeDateTime(2024, 3, 5, 8));
        EXPECT_TRUE(s.bulletinFiles().isEmpty()) << ini.toStdString();
        EXPECT_TRUE(QFile::exists(s.root() + "Last_Hourly.jpg"));
    }
}

TEST(BulletinSteps, AMonthTurnKeepsTheEndedMonthsColorgramAndStartsAnEmptyOne)
{
    BulletinStation s(EncodeDateTime(2023, 2, 28, 23, 59, 58),
                      UploadOn + "[ImageSaveSettings]\r\nSaveColorgrams=True\r\n",
                      HourlyHeader + "2023-02-28\t03\t  4\r\n");
    // Two detections in the last hour against the file's 4 at hour 3 put the ended month's maximum
    // at 4, so hour 23 gets colour 128.
    for (int i = 0; i < 2; ++i)
        StationTestPeer::recorder(*s.station).CountDetection(23);
    s.runUntil(EncodeDateTime(2023, 3, 1));

    const QImage ended = LoadJpeg(s.root() + "images/202302_col.jpg");
    EXPECT_TRUE(near(colorgramCell(ended, 28, 3), ColorPalette[255]));
    EXPECT_TRUE(near(colorgramCell(ended, 28, 23), ColorPalette[128]));
    const QImage now = s.views->Colorgram().image();
    EXPECT_EQ(colorgramCell(now, 28, 3), qRgb(192, 192, 192));
    // 26 + 8 * 31 = 274 is the first pixel column to the right of day 31's cells.
    EXPECT_EQ(now.pixel(26 + 8 * 31, 100), qRgb(160, 160, 164)); // March's 31 days
    // The report of the hour that ended belongs to February.
    EXPECT_EQ(s.bulletinFiles(), QStringList({"A_B_C_D_022023.jpg", "A_B_C_D_022023rmob.TXT"}));
}

} // namespace
