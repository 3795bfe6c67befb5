/*
 * Checks the main window as it stands after start-up, the reading of the command line, and the
 * program run as a process of its own. The window tests create a form over a fixture with a given
 * UTC time and a temporary root folder, whose content is prepared before fx.create() where
 * start-up should react to it. The parser tests expect either a set of options or a one-line
 * error. The process tests look at the exit status and at what went to each output stream. The
 * last test destroys a window that is the sole owner of its clock.
 */
#include "TestSupport.h"

#include "app/CommandLine.h"
#include "base/Version.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(MainWindow, HasTheCaptionAndTheFixedClientArea)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    EXPECT_EQ(f.windowTitle(), "Pelorus (PLR)  v" + ProgramVersion());
    // The central widget is measured, not the window, so the height of the menu bar and the frame
    // play no part.
    EXPECT_EQ(f.centralWidget()->size(), QSize(1008, 709));
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 1008, 709));
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    // Zero means that no start-up step failed.
    EXPECT_EQ(f.station().FailedStartupStep(), 0);
}

TEST(MainWindow, MenuHasTheDesignedCommandsInOrder)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    // Each menu's commands as shown, and the letters Alt reaches them by, one each within a menu.
    auto items = [](const QList<QAction*>& actions, QString* letters) {
        QStringList l;
        for (QAction* a : actions) {
            QString text = a->text();
            const qsizetype amp = text.indexOf('&');
            // This must be EXPECT, not ASSERT: the lambda returns a value, and GoogleTest's fatal
            // assertions only compile in functions returning void. A separator among the actions
            // would fail here too, as its text has no letter.
            EXPECT_GE(amp, 0) << text.toStdString() << " has no letter";
            if (amp >= 0)
                *letters += text.at(amp + 1).toLower();
            // remove() changes the text in place and returns it, so the list holds the captions
            // without the mark. The letter was taken before, while its position was still valid.
            l << text.remove('&');
        }
        return l;
    };
    QString top, detection, audio, rmob;
    EXPECT_EQ(items(f.menuBar()->actions(), &top), (QStringList{"Detection", "Audio", "RMOB", "About"}));
    EXPECT_EQ(items(f.Detection1->actions(), &detection),
              (QStringList{"Start", "Stop", "View processing", "History…", "Exit"}));
    // The captions are compared to the character: this one ends in the single ellipsis character,
    // while "Upload account..." ends in three dots.
    EXPECT_EQ(items(f.Audio1->actions(), &audio),
              (QStringList{"Select Audio input", QString::fromUtf8("SDR receiver\u2026")}));
    EXPECT_EQ(items(f.RMOB1->actions(), &rmob),
              (QStringList{"Edit User Form", "Upload data to RMOB", "Upload account..."}));
    // Uniqueness counts within one menu only, so two menus may use the same letter. The letters
    // were lower-cased because Alt does not tell upper from lower case.
    for (const QString& letters : {top, detection, audio, rmob})
        for (const QChar c : letters)
            EXPECT_EQ(letters.count(c), 1) << letters.toStdString();
}

TEST(MainWindow, FixedValuesAndFolders)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    TForm1& f = fx.create();
    EXPECT_EQ(f.station().FR(), 4000);
    EXPECT_EQ(f.station().AudioInBufferSize(), 32768);
    // These values have exact binary forms, so the doubles can be compared for equality.
    EXPECT_EQ(f.station().detector().Thresholds().PASNThresHold, 8.0);
    EXPECT_EQ(f.station().detector().Thresholds().PADeltaPP, 3.0);
    EXPECT_EQ(f.station().detector().Thresholds().ASNThresHold, 7.0);
    EXPECT_EQ(f.station().detector().Thresholds().ADeltaPFMin, -2.0);
    EXPECT_EQ(f.station().detector().Thresholds().ADeltaPFMax, 2.0);
    EXPECT_EQ(f.station().rootdir(), fx.root());
    // Folder paths end in a slash, and file names can be appended without adding one.
    EXPECT_EQ(f.station().DataDir(), fx.root() + "data/");
    for (const char* sub : {"data", "images", "RMOB"})
        EXPECT_TRUE(QFileInfo(fx.root() + sub).isDir()) << sub;
}

TEST(MainWindow, RootGivenThatDoesNotExistYetIsCreated)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    // The environment is changed before create(), which builds the form from it. Neither "station"
    // nor "one" exists yet, so both levels have to be made, and the path given without a final
    // slash comes back with one.
    fx.env.rootDir = fx.dir.path() + "/station/one";
    TForm1& f = fx.create();
    EXPECT_EQ(f.station().rootdir(), fx.root() + "station/one/");
    EXPECT_TRUE(QFileInfo(fx.root() + "station/one/RMOB").isDir());
}

TEST(MainWindow, StartUpRemovesDebugSnapshotsOfTheRootFolderOnly)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7, 15));
    QDir().mkdir(fx.root() + "images");
    // A snapshot is recognised by the prefix "debug_" and the ending .jpg or .csv, in any case.
    // The four names to be kept each miss one condition: debug.csv has no underscore, debug_z.bmp
    // another ending, mydebug_a.jpg another beginning, and the last one lies in a subfolder.
    const QStringList present{"Debug_x.jpg", "debug_y.CSV",   "DEBUG_20240305_071500.Jpg", "debug.csv",
                              "debug_z.bmp", "mydebug_a.jpg", "images/Debug_x.jpg"};
    for (const QString& name : present)
        WriteAll(fx.root() + name, "x");
    fx.create();
    for (const char* gone : {"Debug_x.jpg", "debug_y.CSV", "DEBUG_20240305_071500.Jpg"})
        EXPECT_FALSE(QFile::exists(fx.root() + gone)) << gone;
    for (const char* kept : {"debug.csv", "debug_z.bmp", "mydebug_a.jpg", "images/Debug_x.jpg"})
        EXPECT_TRUE(QFile::exists(fx.root() + kept)) << kept;
}

// A start time with the texts expected for it; month, day and hour are padded to two digits.
struct PeriodCase {
    DateTimeParts start;
    const char *year, *month, *day, *hour;
};

TEST(MainWindow, PeriodTextsFollowTheUtcStart)
{
    // At 07:59:59.900 the hour must stay 07 rather than be rounded up to 08. The other two cases
    // stand on either side of a change of year.
    const PeriodCase cases[] = {
        {{2024, 3, 5, 7, 59, 59, 900}, "2024", "03", "05", "07"},
        {{2024, 12, 31, 23, 0, 0, 0}, "2024", "12", "31", "23"},
        {{2025, 1, 1, 0, 0, 0, 0}, "2025", "01", "01", "00"},
    };
    for (const auto& c : cases) {
        // Each case needs a fixture of its own, as the start time is given when the fixture is
        // built.
        FormFixture fx(EncodeDateTime(c.start));
        TForm1& f = fx.create();
        EXPECT_EQ(f.station().period().CurrentYearStr(), c.year);
        EXPECT_EQ(f.station().period().CurrentMonthStr(), c.month);
        EXPECT_EQ(f.station().period().CurrentDayStr(), c.day);
        EXPECT_EQ(f.station().period().CurrentHourStr(), c.hour);
        EXPECT_EQ(f.station().period().CurrentHour(), c.start.hour);
        EXPECT_DOUBLE_EQ(f.station().period().StartDateTime(), EncodeDateTime(c.start));
    }
}

TEST(CommandLine, ParsesOptions)
{
    auto r = ParseCommandLine({"--root", "station-root", "--replay", "a.wav", "--start",
                               "2024-03-05T07:00:00Z", "--speed", "max", "--headless"});
    // ASSERT ends the test here, since the lines below dereference the options, which are empty
    // after an error.
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->rootDir, "station-root");
    EXPECT_EQ(r.options->replayFile, "a.wav");
    EXPECT_TRUE(r.options->replayMaxSpeed);
    EXPECT_TRUE(r.options->headless);
    // The default lies between 2 and 8 and does not exceed the cores, except that it is never
    // below 2: one core gives exactly 2, four cores allow 2 to 4, and sixteen cores no more than
    // 8.
    EXPECT_GE(SpectrumThreads(*r.options), 2) << "a worker beside the pass by default";
    EXPECT_LE(SpectrumThreads(*r.options), std::max(2, QThread::idealThreadCount()))
        << "the pass's thread among one per core: it keeps a core to itself";
    EXPECT_LE(SpectrumThreads(*r.options), 8);
    r = ParseCommandLine({"--replay", "a.wav", "--speed", "8", "--threads", "3"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->replaySpeed, 8.0);
    // A number given on the command line is taken as it is, not fitted to the machine's cores.
    EXPECT_EQ(SpectrumThreads(*r.options), 3);
    // A demonstration on simulated time takes the replay's clock options and an end.
    r = ParseCommandLine(
        {"--demo", "--start", "2025-01-31T22:00:00Z", "--speed", "max", "--until", "2025-02-02T00:00:00Z"});
    ASSERT_TRUE(r.options);
    EXPECT_TRUE(r.options->demo);
    EXPECT_TRUE(r.options->replayMaxSpeed);
    EXPECT_EQ(r.options->until, "2025-02-02T00:00:00Z");
    EXPECT_FALSE(r.options->status) << "the status page is off by default";

    // The status page: alone for this machine only, another address when it is given.
    r = ParseCommandLine({"--status", "--headless"});
    // The address is optional: "--headless" after "--status" is read as the next option, not as
    // its value. The status is checked before it is dereferenced, because it is empty when the
    // page is off.
    ASSERT_TRUE(r.options && r.options->status);
    EXPECT_EQ(r.options->status->text(), "127.0.0.1:8073");
    EXPECT_TRUE(r.options->headless);
    r = ParseCommandLine({"--headless", "--status"});
    ASSERT_TRUE(r.options && r.options->status);
    EXPECT_EQ(r.options->status->text(), "127.0.0.1:8073");
    r = ParseCommandLine({"--status", "0.0.0.0:8080"});
    ASSERT_TRUE(r.options && r.options->status);
    EXPECT_EQ(r.options->status->text(), "0.0.0.0:8080");

    // The SDR receiver, and an I/Q recording replayed as a recording of audio is.
    r = ParseCommandLine({"--sdr", "driver=rtlsdr,serial=1", "--frequency", "50260000", "--gain", "-2.5"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->sdrArgs, "driver=rtlsdr,serial=1");
    EXPECT_EQ(r.options->frequencyHz, 50260000.0);
    // A value may begin with a minus sign when it is a number; only another option in its place is
    // refused, as "--root --demo" shows below.
    EXPECT_EQ(r.options->gainDb, -2.5);
    r = ParseCommandLine({"--replay-iq", "a.cu8", "--iq-rate", "2.048e6", "--iq-centre", "50259000",
                          "--iq-format", "cs16", "--frequency", "50260000", "--speed", "max", "--threads",
                          "2"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->replayIqFile, "a.cu8");
    // Rates may be written with an exponent: 2.048e6 is 2048000 samples per second.
    EXPECT_EQ(r.options->iqRate, 2.048e6);
    EXPECT_EQ(r.options->iqCentreHz, 50259000.0);
    EXPECT_EQ(r.options->iqFormat, "cs16");
    EXPECT_EQ(SpectrumThreads(*r.options), 2);
}

TEST(CommandLine, RejectsBadArguments)
{
    // The kinds of mistake are mixed: unknown options, missing values, values out of range or not
    // numeric, options without the source they belong to, such as "--threads" alone, and two
    // sources at once. For the status page neither a port alone nor a host name will do; it wants
    // a numeric address with a port.
    for (const QStringList& bad : {QStringList{"--bogus"},
                                   QStringList{"--root"},
                                   QStringList{"--root", "--demo"},
                                   QStringList{"--replay", "a.wav", "--speed", "-1"},
                                   QStringList{"--replay", "a.wav", "--speed", "fast"},
                                   QStringList{"--speed", "2"},
                                   QStringList{"--until", "2025-02-02T00:00:00Z"},
                                   QStringList{"--demo", "--until"},
                                   QStringList{"--demo", "--replay", "a.wav"},
                                   QStringList{"--status", "8073"},
                                   QStringList{"--replay", "a.wav", "--threads", "0"},
                                   QStringList{"--replay", "a.wav", "--threads", "two"},
                                   QStringList{"--threads", "4"},
                                   QStringList{"--status", "example.org:80"},
                                   QStringList{"--sdr"},
                                   QStringList{"--sdr", "driver=rtlsdr", "--replay-iq", "a.cu8"},
                                   QStringList{"--iq-rate", "250000"},
                                   QStringList{"--replay-iq", "a.cu8", "--iq-format", "cu16"},
                                   QStringList{"--replay-iq", "a.cu8", "--iq-rate", "-5"},
                                   QStringList{"--replay-iq", "a.cu8", "--gain", "3"},
                                   QStringList{"--replay", "a.wav", "--frequency", "50260000"},
                                   QStringList{"--sdr", "x", "--frequency", "abc"},
                                   QStringList{"--demo", "--sdr", "driver=rtlsdr"}}) {
        const auto r = ParseCommandLine(bad);
        EXPECT_FALSE(r.options) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        // The message must fit on one line, as the program prints it behind its own name.
        EXPECT_FALSE(r.error.contains('\n'));
    }
}

TEST(ProgramEntry, HelpVersionAndErrors)
{
    const ProgramRun help = RunPelorus({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: pelorus"));
    // Help that was asked for goes to standard output and counts as success; after a mistake the
    // usage goes to standard error instead.
    EXPECT_TRUE(help.err.isEmpty());

    const ProgramRun version = RunPelorus({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Pelorus (PLR) v" + ProgramVersion() + "\n");

    for (const QStringList& bad : {QStringList{"--nope"}, QStringList{"--root"}}) {
        const ProgramRun r = RunPelorus(bad);
        // Status 2 stands for a command line that cannot be used, status 1 for a run that failed
        // later, as in the next test.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("pelorus: "));
        EXPECT_TRUE(r.err.contains("Usage: pelorus"));
    }
}

TEST(ProgramEntry, HeadlessRunWhoseStartUpFailsEndsWithAnError)
{
    QTemporaryDir dir;
    // A file where the data folder belongs: the detection files cannot be created.
    WriteAll(dir.path() + "/data", "not a folder");
    const ProgramRun r = RunPelorus({"--headless", "--demo", "--root", dir.path()});
    EXPECT_EQ(r.status, 1);
    // Without a window the reason has to reach standard error, or the caller would see nothing but
    // the status.
    EXPECT_TRUE(r.err.contains("pelorus: start-up failed:")) << r.err.toStdString();
}

// A system clock that tells, when it goes, how many timers were still armed on it.
class CountingClock final : public UtcClock {
public:
    // The count is handed out through a reference, because the clock itself is gone when the test
    // reads it. The variable must therefore outlive the clock.
    explicit CountingClock(int& leftAtEnd) : leftAtEnd_(leftAtEnd) {}
    // The destructor is the last point at which the count can be taken: a timer still attached now
    // would be left with a clock that no longer exists.
    ~CountingClock() override { leftAtEnd_ = attached_; }
    TDateTime now() const override { return EncodeDateTime(2024, 3, 5, 7, 15); }

private:
    // Attach and detach only count. No timer ever fires on this clock, and its time stands still.
    void attach(ClockTimer*) override { ++attached_; }
    void detach(ClockTimer*) override { --attached_; }
    int& leftAtEnd_;
    int attached_ = 0;
};

TEST(MainWindowClock, AWindowThatAloneHoldsItsClockReleasesItsTimersFirst)
{
    // -1 cannot be a count of timers left over, so it shows a clock that was never destroyed.
    int left = -1;
    {
        QTemporaryDir dir;
        Environment env;
        env.rootDir = dir.path();
        env.headless = true;
        env.waveIn = std::make_shared<ScriptedWaveInDriver>();
        env.clock = std::make_shared<CountingClock>(left);
        // Moving the environment leaves the form as the only owner of the clock. With a copy kept
        // here the clock would outlive the form, and the order inside the form's destruction would
        // not be tested.
        auto form = std::make_unique<TForm1>(std::move(env));
        // Destroying the form releases the last reference to the clock, whose destructor then
        // writes the count.
        form.reset();
    }
    EXPECT_EQ(left, 0);
}

} // namespace
