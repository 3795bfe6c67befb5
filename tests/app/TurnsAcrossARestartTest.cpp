// The turn of an hour, a day or a month that no pass reaches: a hot restart in a later hour
// than the last pass (a sound card out across the turn, an input chosen after it, a band edge
// saved after "Stop"), and a run that ends on the turn. The hour that was being gathered still
// gets its line, the turn its pictures and its upload, and no hour is written twice.
#include "FtpTestServer.h"
#include "Recording.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "platform/CredentialStore.h"
#include "platform/ImageFiles.h"
#include "platform/SpinEdit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray HourlyHeader = "Date\tHour\tMeteors\r\n";
const QByteArray DetectionHeader =
    "Detection Start\tDetection Duration [s]\tPeak Frequency [Hz]\tPeak S/N [dB]\tPeak Width [Hz]\r\n";
const QByteArray PicturesOn =
    "[ImageSaveSettings]\r\nSaveDailyRatesCharts=True\r\nSaveFmaxCharts=True\r\nSaveColorgrams=True\r\n";

constexpr double Second = 1.0 / 86400.0;

// A JPEG file that decodes; false for a missing or damaged one.
bool Decodes(const QString& path)
{
    try {
        return QFile::exists(path) && !LoadJpeg(path).isNull();
    } catch (const std::exception&) {
        return false;
    }
}

QString Stamp(const char* format, TDateTime t)
{
    return FormatDateTime(QString::fromLatin1(format), t);
}

// A station gathering the hour before `turn`, with two detections of that hour already in the
// day's file, started 20 s before the turn on two inputs.
struct Crossing : FormFixture {
    Crossing(TDateTime turn, const QByteArray& ini = PicturesOn,
             const std::function<void(const QString& root)>& prepare = {})
        : FormFixture(turn - 20 * Second), turn(turn)
    {
        driver->setDeviceNames({"A", "B"});
        WriteAll(root() + "pelorus.ini", ini);
        if (prepare)
            prepare(root());
        QDir().mkpath(root() + "data");
        const QByteArray line =
            (Stamp("yyyy-mm-dd hh:nn:ss", turn - 1800 * Second) + "\t  3.07\t701.0\t 12.3\t21.0\r\n")
                .toLatin1();
        WriteAll(root() + "data/" + Stamp("yyyymmdd", ended()) + ".dat", DetectionHeader + line + line);
        create();
    }
    TDateTime turn;
    // A moment of the hour that ended.
    TDateTime ended() const { return turn - 600 * Second; }
    // Buffers as the capture brings them, until the clock has reached `t`.
    void audioUntil(TDateTime t)
    {
        for (int i = 0; i < 100 && clock->now() < t; ++i)
            ASSERT_TRUE(deliverBuffer());
    }
    // Time passing without audio, a second at a time, with the window's events handled.
    void silenceUntil(TDateTime t)
    {
        for (int i = 0; i < 200 && clock->now() < t; ++i) {
            clock->advanceMs(1000);
            DeliverPosted();
        }
    }
    QByteArray hourly() const { return ReadAll(root() + "data/Hourly.dat"); }
    QByteArray endedHoursLine() const
    {
        return (Stamp("yyyy-mm-dd", ended()) + "\t" + Stamp("hh", ended()) + "\t  2\r\n").toLatin1();
    }
    QByteArray log() const { return ReadAll(root() + "pelorus.log"); }
    bool has(const QString& rel) const { return QFile::exists(root() + rel); }
};

enum class Way { CaptureOutAcrossTheTurn, InputChosenAfterTheTurn, BandEdgeSavedAfterStopAcrossTheTurn };

const char* Name(Way w)
{
    switch (w) {
    case Way::CaptureOutAcrossTheTurn:
        return "the capture out across the turn";
    case Way::InputChosenAfterTheTurn:
        return "an input chosen after the turn";
    case Way::BandEdgeSavedAfterStopAcrossTheTurn:
        return "a band edge saved after Stop";
    }
    return "";
}

// The restart that lands past the turn, by each of the three ways.
void RestartPastTheTurn(Crossing& c, Way way)
{
    TForm1& f = *c.form;
    switch (way) {
    case Way::CaptureOutAcrossTheTurn:
        // The audio stops 10 s before the turn: the watchdog restarts once in the old hour (5 s
        // later) and again, 10 s after that, in the new one.
        c.audioUntil(c.turn - 10 * Second);
        c.silenceUntil(c.turn + 30 * Second);
        ASSERT_GE(c.driver->opens, 4);
        break;
    case Way::InputChosenAfterTheTurn:
        c.audioUntil(c.turn - 3 * Second);
        f.Mixer1->trigger();
        c.silenceUntil(c.turn + 30 * Second);
        Q_EMIT f.ComboBox1->activated(1);
        break;
    case Way::BandEdgeSavedAfterStopAcrossTheTurn:
        c.audioUntil(c.turn - 3 * Second);
        f.Action_Stop->trigger();
        c.silenceUntil(c.turn + 20 * Second);
        f.SpinEdit1->setValue(650);
        f.Panel2->click();
        ASSERT_EQ(f.station().StartFrequency(), 650);
        break;
    }
}

TEST(TurnsAcrossARestart, TheHourBeforeTheTurnGetsItsLineAndTheTurnItsPictures)
{
    const struct {
        const char* turn;
        TDateTime at;
        bool day, month;
    } turns[] = {
        {"an hour", EncodeDateTime(2024, 3, 5, 8), false, false},
        {"midnight", EncodeDateTime(2024, 3, 6), true, false},
        {"a month", EncodeDateTime(2024, 4, 1), true, true},
    };
    for (const auto& t : turns)
        for (Way way : {Way::CaptureOutAcrossTheTurn, Way::InputChosenAfterTheTurn,
                        Way::BandEdgeSavedAfterStopAcrossTheTurn}) {
            SCOPED_TRACE(std::string(t.turn) + ", " + Name(way));
            Crossing c(t.at);
            TForm1& f = *c.form;
            RestartPastTheTurn(c, way);
            if (testing::Test::HasFatalFailure())
                return;

            EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine());
            EXPECT_EQ(f.station().period().CurrentHourStr(), Stamp("hh", t.at));
            EXPECT_EQ(f.station().period().CurrentDayStr(), Stamp("dd", t.at));
            EXPECT_EQ(f.station().files().DailyFileName(),
                      c.root() + "data/" + Stamp("yyyymmdd", t.at) + ".dat");
            for (const char* last : {"Last_FreqChart.jpg", "Last_BarChart.jpg", "Last_Hourly.jpg"})
                EXPECT_TRUE(Decodes(c.root() + last)) << last;
            const QString endedDay = "images/" + Stamp("yyyymmdd", c.ended());
            EXPECT_EQ(c.has(endedDay + "_Rate.jpg"), t.day);
            EXPECT_EQ(c.has(endedDay + "_FMax.jpg"), t.day);
            if (t.day && c.has(endedDay + "_Rate.jpg") && c.has(endedDay + "_FMax.jpg")) {
                EXPECT_EQ(LoadJpeg(c.root() + endedDay + "_Rate.jpg").size(), QSize(315, 130));
                EXPECT_EQ(LoadJpeg(c.root() + endedDay + "_FMax.jpg").size(), QSize(320, 129));
            }
            EXPECT_EQ(c.has("images/" + Stamp("yyyymm", c.ended()) + "_col.jpg"), t.month);
            if (t.month) {
                EXPECT_EQ(ReadAll(c.root() + "data/" + Stamp("yyyymm", t.at) + ".dat"), DetectionHeader);
            }

            // Detection runs on, in the new hour, and the hour that ended is not written again.
            ASSERT_TRUE(f.station().AudioIn1()->DeviceOpen());
            c.audioUntil(t.at + 40 * Second);
            EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine());
            EXPECT_FALSE(c.log().contains("already holds")) << c.log().toStdString();
            EXPECT_FALSE(c.log().contains("already open")) << c.log().toStdString();
        }
}

TEST(TurnsAcrossARestart, HoursWithoutAudioGetNoLineAndARestartInTheSameHourNone)
{
    const TDateTime turn = EncodeDateTime(2024, 3, 5, 8);
    Crossing c(turn);
    TForm1& f = *c.form;
    c.audioUntil(turn - 10 * Second);
    // A restart in the hour being gathered closes nothing.
    f.HotRestart();
    EXPECT_EQ(c.hourly(), HourlyHeader);
    // The sound card stays out until 09:30: the restart past 08:00 closes hour 7; the restarts
    // after it, in an hour that no audio reached, write nothing for it.
    c.silenceUntil(turn + 30 * Second);
    EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine());
    c.clock->set(EncodeDateTime(2024, 3, 5, 9, 30));
    DeliverPosted();
    f.HotRestart();
    EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine());
    EXPECT_EQ(f.station().period().CurrentHour(), 9);
    // Audio back: hour 9, which it reached, is closed at 10:00 as usual.
    c.audioUntil(EncodeDateTime(2024, 3, 5, 9, 30, 5));
    c.clock->set(EncodeDateTime(2024, 3, 5, 9, 59, 58));
    DeliverPosted();
    c.audioUntil(EncodeDateTime(2024, 3, 5, 10, 0, 1));
    EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine() + "2024-03-05\t09\t  0\r\n");
}

TEST(TurnsAcrossARestart, TheCrossedHourIsUploadedAndTheCaptureStartsOnce)
{
    FtpTestServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const TDateTime turn = EncodeDateTime(2024, 3, 5, 8);
    Crossing c(turn,
               QStringLiteral("[RMOB]\r\nSendDataToRMOB=True\r\nFirst_Name=Ann\r\nName=Lee\r\n"
                              "[FTP]\r\nHost=%1\r\nUser=%2\r\n")
                   .arg(server.host(), FtpTestServer::User)
                   .toUtf8(),
               [](const QString& root) {
                   EXPECT_EQ(WriteSecretFile(root + "pelorus.secret", FtpTestServer::Password), QString());
               });
    ASSERT_TRUE(WaitFor([&] { return c.form->station().upload().hasPassword(); }, 15000));

    RestartPastTheTurn(c, Way::CaptureOutAcrossTheTurn);
    bool done = false;
    c.form->station().upload().whenDone([&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }, 15000));
    EXPECT_EQ(server.events().filter("RECEIVED").size(), 2) << c.log().toStdString();
    for (const char* name : {"Lee_032024rmob.TXT", "Lee_032024.jpg"}) {
        const QByteArray sent = ReadAll(server.folder() + "/" + name);
        EXPECT_FALSE(sent.isEmpty()) << name;
        EXPECT_EQ(sent, ReadAll(c.root() + "RMOB/" + name)) << name;
    }
    // The report counts the crossed hour: hour 7 of the 5th holds its two detections.
    EXPECT_EQ(c.hourly(), HourlyHeader + c.endedHoursLine());
    // The restart started the capture itself, once; the bulletin did not start it inside it.
    EXPECT_FALSE(c.log().contains("already open")) << c.log().toStdString();
    EXPECT_TRUE(c.form->station().AudioIn1()->DeviceOpen());
    EXPECT_TRUE(c.deliverBuffer());
}

// The program's own end of a run on simulated time, exactly on a turn.
TEST(TurnsAcrossARestart, ARunThatEndsOnATurnGetsTheLineOfTheHourItCompleted)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/station";
    ASSERT_TRUE(QDir().mkpath(root));
    WriteAll(root + "/pelorus.ini", PicturesOn);
    // A demonstration told to end at the month's turn, then the night's second run from there.
    const ProgramRun first =
        RunPelorus({"--headless", "--demo", "--root", root, "--start", "2025-01-31T23:58:00Z", "--speed",
                    "max", "--until", "2025-02-01T00:00:00Z"},
                   120000);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    QByteArray hourly = ReadAll(root + "/data/Hourly.dat");
    EXPECT_TRUE(hourly.startsWith(HourlyHeader + "2025-01-31\t23\t")) << hourly.toStdString();
    EXPECT_EQ(hourly.count("\r\n"), 2) << hourly.toStdString();
    for (const char* picture :
         {"images/20250131_Rate.jpg", "images/20250131_FMax.jpg", "images/202501_col.jpg", "Last_Hourly.jpg"})
        EXPECT_TRUE(Decodes(root + "/" + picture)) << picture;

    const ProgramRun second =
        RunPelorus({"--headless", "--demo", "--root", root, "--start", "2025-02-01T00:00:00Z", "--speed",
                    "max", "--until", "2025-02-01T00:01:00Z"},
                   120000);
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(ReadAll(root + "/data/Hourly.dat"), hourly) << "the second run writes no hour of the first";

    // A recording that ends on the hour, its last part shorter than a buffer, and one that ends a
    // second before it.
    SynthRecording r;
    r.seconds = 60;
    const QString file = dir.path() + "/rec.wav";
    ASSERT_TRUE(WriteRecording(file, r));
    for (const auto& [start, lines] :
         {std::pair{"2024-03-05T07:59:00Z", HourlyHeader + "2024-03-05\t07\t  0\r\n"},
          std::pair{"2024-03-05T07:58:59Z", HourlyHeader}}) {
        const QString replayRoot = dir.path() + "/replay-" + QString(start).left(19).replace(':', '-');
        const ProgramRun replay = RunPelorus(
            {"--headless", "--root", replayRoot, "--replay", file, "--start", start, "--speed", "max"});
        ASSERT_EQ(replay.status, 0) << replay.err.toStdString();
        EXPECT_EQ(ReadAll(replayRoot + "/data/Hourly.dat"), lines) << start;
    }
}

} // namespace
