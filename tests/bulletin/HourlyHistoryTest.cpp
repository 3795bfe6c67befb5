// The counts kept from one reading of "Hourly.dat" to the next must always be those a reading of
// the whole file as it is now gives: across the turns that append to it, and after any edit by
// hand or by another program between two turns.
#include "TestBasics.h"
#include "base/UtcClock.h"
#include "bulletin/Bulletin.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

ColorTable indexTable()
{
    ColorTable t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = qRgb(static_cast<int>(i), 255 - static_cast<int>(i), 7);
    return t;
}

class KeptHistory : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString hourly() const { return dir.path() + QStringLiteral("/Hourly.dat"); }
    QString rmob(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name) + '/'; }
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("kept")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("fresh")));
    }
    void append(const QByteArray& bytes)
    {
        QFile f(hourly());
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The hourly line as a turn appends it, through the program's own writer.
    void turn(const char* day, const char* hour, qint32 count)
    {
        TextFile f(hourly());
        SystemClock clock;
        FailureLog log(clock);
        const QString date = QLatin1String(day);
        ASSERT_TRUE(f.AppendLine(
            date + '\t' + QLatin1String(hour) + '\t' + QString::number(count).rightJustified(3), log));
    }
    void replaceText(const QByteArray& from, const QByteArray& to)
    {
        QByteArray bytes = ReadAll(hourly());
        ASSERT_TRUE(bytes.contains(from));
        WriteAll(hourly(), bytes.replace(from, to));
    }

    // The kept bulletin, and one made afresh for every check, which reads every line as the
    // program always has: the same report bytes, the same counts and left-out lines, the same
    // colorgram and the same words for a line that cannot be read, for each month asked.
    void expectAFreshReading(const BulletinPeriod& period)
    {
        SCOPED_TRACE(period.CurrentYearStr.toStdString() + "-" + period.CurrentMonthStr.toStdString());
        ObserverDetails d;
        d.RMOB_Name = QStringLiteral("Kept");
        ObserverDetails e = d;
        Bulletin fresh;
        kept.CreateRMOBFile(rmob("kept"), hourly(), period, d);
        fresh.CreateRMOBFile(rmob("fresh"), hourly(), period, e);
        EXPECT_EQ(kept.Matrix(), fresh.Matrix());
        EXPECT_EQ(ReadAll(kept.RMOBFileName()), ReadAll(fresh.RMOBFileName()));

        std::vector<SkippedHourlyLine> keptSkipped, freshSkipped;
        kept.history().Report(period.CurrentYearStr, period.CurrentMonthStr, &keptSkipped);
        ReportMatrix(ReadHourlyLines(hourly()), period.CurrentYearStr, period.CurrentMonthStr, &freshSkipped);
        EXPECT_EQ(keptSkipped, freshSkipped);

        const QString monthFile = period.CurrentYearStr + period.CurrentMonthStr + QStringLiteral(".dat");
        Bitmap keptPicture, freshPicture;
        DrawEmptyRMOBColoredChart(keptPicture, 2024, 1);
        DrawEmptyRMOBColoredChart(freshPicture, 2024, 1);
        const QString keptWhy =
            kept.DrawRMOBColoredChart(keptPicture, hourly(), monthFile, 2024, 1, indexTable());
        const QString freshWhy =
            fresh.DrawRMOBColoredChart(freshPicture, hourly(), monthFile, 2024, 1, indexTable());
        EXPECT_EQ(keptWhy, freshWhy);
        EXPECT_EQ(kept.MaxColor(), fresh.MaxColor());
        EXPECT_TRUE(keptPicture.image() == freshPicture.image());
    }
    void expectFreshReadings()
    {
        expectAFreshReading(december);
        expectAFreshReading(january);
    }
    Bulletin kept;
    BulletinPeriod december{QStringLiteral("2023"), QStringLiteral("12"), QStringLiteral("31"), 31};
    BulletinPeriod january{QStringLiteral("2024"), QStringLiteral("01"), QStringLiteral("01"), 1};
};

TEST_F(KeptHistory, AgreesWithAFreshReadingAcrossTurnsAndEditsByHand)
{
    WriteAll(hourly(), "Date\tHour\tMeteors\r\n"
                       "2023-12-30\t23\t 12\r\n"
                       "2023-12-31\t21\t 40\r\n");
    expectFreshReadings();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool readsEveryLine;
    };
    const std::vector<Step> steps{
        {"an hour turn", [&] { turn("2023-12-31", "22", 7); }, false},
        {"the year, month and day turn", [&] { turn("2023-12-31", "23", 55); }, false},
        {"the new year's first hour", [&] { turn("2024-01-01", "00", 3); }, false},
        {"a count changed by hand, same length", [&] { replaceText("21\t 40", "21\t 90"); }, true},
        {"a line removed", [&] { replaceText("2023-12-31\t22\t  7\r\n", ""); }, true},
        {"a line of the 32nd added in the middle",
         [&] { replaceText("2024-01-01\t00", "2024-01-32\t05\t  9\r\n2024-01-01\t00"); }, true},
        {"another program appends a line that cannot be read", [&] { append("2024-01-01\t07 no tab\r\n"); },
         false},
        {"another program appends a busier hour without its line end", [&] { append("2024-01-01\t02\t700"); },
         false},
        {"the turn after it ends that line first", [&] { turn("2024-01-01", "03", 1); }, true},
        {"an hour twice, the later count different", [&] { append("2024-01-01\t00\t 31\r\n"); }, false},
        {"the file replaced by another station's",
         [&] { WriteAll(hourly(), "Date\tHour\tMeteors\r\n2024-01-01\t05\t 17\n2024-01-01\t06\t  4\n"); },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = kept.history().FullReadings();
        step.change();
        expectFreshReadings();
        // Two months read, and a reading for each call: only the first after the change can read
        // every line again.
        EXPECT_EQ(kept.history().FullReadings() - before, step.readsEveryLine ? 1 : 0);
    }
}

TEST_F(KeptHistory, AMissingFileFailsAsAFreshReadingDoesAndIsReadWholeOnceBack)
{
    WriteAll(hourly(), "Date\tHour\tMeteors\r\n2024-01-01\t00\t  3\r\n");
    expectAFreshReading(january);
    const QByteArray kept1 = ReadAll(hourly());

    QFile::remove(hourly());
    ObserverDetails d;
    std::string keptWhy, freshWhy;
    try {
        kept.CreateRMOBFile(rmob("kept"), hourly(), january, d);
    } catch (const std::exception& ex) {
        keptWhy = ex.what();
    }
    try {
        ReadHourlyLines(hourly());
    } catch (const std::exception& ex) {
        freshWhy = ex.what();
    }
    EXPECT_FALSE(keptWhy.empty());
    EXPECT_EQ(keptWhy, freshWhy);
    Bitmap picture;
    DrawEmptyRMOBColoredChart(picture, 2024, 1);
    EXPECT_EQ(
        kept.DrawRMOBColoredChart(picture, hourly(), QStringLiteral("202401.dat"), 2024, 1, indexTable())
            .toStdString(),
        freshWhy);

    // Back with the very bytes it had: nothing of the old reading is taken for it.
    const int before = kept.history().FullReadings();
    WriteAll(hourly(), kept1 + "2024-01-01\t01\t  8\r\n");
    expectAFreshReading(january);
    EXPECT_EQ(kept.history().FullReadings() - before, 1);
}

} // namespace
