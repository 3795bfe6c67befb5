// Program entry: options, the application object, the main window, the message loop.
#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/Unit1.h"
#include "base/DateTime.h"
#include "platform/Fonts.h"
#include "platform/ProcessMemory.h"
#include "platform/QtAudioMixer.h"
#include "platform/QtAudioWaveIn.h"
#include "platform/RecordingWaveIn.h"
#include "platform/SimulatedReceiver.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QTimeZone>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>

namespace {

constexpr int CaptureRate = 4000;
constexpr int BufferFrames = 4096;

void Tell(const QString& line)
{
    std::fprintf(stderr, "pelorus: %s\n", qPrintable(line));
}

QString DetectionsText(qint64 n)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("detection")
                                                     : QStringLiteral("detections"));
}

// A run on simulated time: a replay, or a demonstration at another speed or start.
struct SimulatedRun {
    std::shared_ptr<SimulatedClock> clock;
    qint64 startMs = 0;
    QString name;       // what the summary calls it
    double seconds = 0; // audio in the recording; 0 for a demonstration
    std::function<quint64()> framesDelivered;
};

// One station per root folder: two would interleave their lines and count every hour twice.
// The lock is held for the life of the process; one left by a crashed process is stale (its
// process is gone) and is taken over.
constexpr const char* LockFileName = "pelorus.lock";

QString ClockText(qint64 msSinceOrigin)
{
    return DateTimeToText(static_cast<double>(msSinceOrigin) / MillisecondsPerDay);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLineResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parsed.error), qPrintable(UsageText()));
        return 2;
    }
    const CommandLineOptions& opt = *parsed.options;
    if (opt.help) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("%s\n", qPrintable(VersionText()));
        return 0;
    }

    // The export reads the archive only: no lock, no window, nothing of a running station touched.
    if (opt.exporting)
        return RunExport(opt, argc, argv);

    // The times the options give, checked before anything starts.
    std::optional<qint64> givenStart, until;
    for (auto [text, time, name, example] :
         {std::tuple{&opt.replayStart, &givenStart, "--start", "2024-03-05T07:00:00Z"},
          std::tuple{&opt.until, &until, "--until", "2024-03-06T07:00:00Z"}}) {
        if (text->isEmpty())
            continue;
        *time = ParseUtcStart(*text);
        if (!*time) {
            Tell(QStringLiteral("%1 needs a UTC time in ISO 8601, such as %2, not '%3'")
                     .arg(QLatin1String(name), QLatin1String(example), *text));
            return 2;
        }
    }

    // A recording is checked before anything else starts, so a bad one costs nothing.
    std::unique_ptr<RecordingFile> recording;
    std::optional<qint64> replayStart;
    if (!opt.replayFile.isEmpty()) {
        QString error;
        recording = RecordingFile::open(opt.replayFile, &error);
        if (!recording) {
            Tell(error);
            return 1;
        }
        if (recording->seconds() * CaptureRate < BufferFrames) {
            Tell(QStringLiteral("recording '%1' holds less audio than one buffer (1.024 s)")
                     .arg(opt.replayFile));
            return 1;
        }
        replayStart =
            givenStart ? *givenStart : RecordingStartFromFileTime(opt.replayFile, recording->seconds());
    }

    const bool simulatedDemo = opt.demo && (!opt.replayStart.isEmpty() || opt.replayMaxSpeed ||
                                            opt.replaySpeed != 1.0 || until.has_value());
    std::optional<qint64> demoStart;
    if (opt.demo)
        demoStart =
            givenStart
                ? *givenStart
                : QDateTime::currentMSecsSinceEpoch() -
                      QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

    // Listing the inputs is for stations without a display too.
    if (opt.headless || opt.listInputs)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorus"));
    QApplication::setWindowIcon(ApplicationIcon());
    InstallFontSubstitutes();

    if (opt.listInputs) {
        // The sound card's inputs, as "Select Audio input" shows them; nothing else is touched,
        // so a station running in the same root folder is no hindrance.
        const std::shared_ptr<MixerDriver> mixer = MixerFor(std::make_shared<QtAudioWaveInDriver>());
        TAudioMixer2 mixers(*mixer);
        for (const QString& entry : InputEntries(mixers))
            std::printf("%s\n", entry.toLocal8Bit().constData());
        return 0;
    }

    Environment env;
    env.rootDir =
        QDir::cleanPath(QDir(opt.rootDir.isEmpty() ? DefaultRootFolder() : opt.rootDir).absolutePath());
    QDir().mkpath(env.rootDir);
    QLockFile lock(QDir(env.rootDir).filePath(QLatin1String(LockFileName)));
    lock.setStaleLockTime(0); // a live process holds it however long it runs
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock.getLockInfo(&pid, &host, &app);
        const QString why =
            lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("another Pelorus (process %1) is already using the root folder %2; "
                                 "start this one with --root and another folder")
                      .arg(pid)
                      .arg(QDir::toNativeSeparators(env.rootDir))
                : QStringLiteral("cannot create the lock file in the root folder %1")
                      .arg(QDir::toNativeSeparators(env.rootDir));
        Tell(why);
        if (!opt.headless)
            QMessageBox::critical(nullptr, QStringLiteral("Pelorus"), why);
        return 1;
    }
    env.settingsFileName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
    env.headless = opt.headless;
    env.statusAddress = opt.status;
    env.rebuildArchive = opt.rebuildArchive;

    std::optional<SimulatedRun> run;
    std::shared_ptr<RecordingWaveInDriver> replayDriver;
    const double speed = opt.replayMaxSpeed ? 0.0 : opt.replaySpeed;
    if (recording) {
        // The program's clock is the recording's: its start plus the audio delivered so far.
        SimulatedRun r;
        r.startMs = *replayStart;
        r.clock = std::make_shared<SimulatedClock>();
        r.clock->setMs(r.startMs);
        r.name = QFileInfo(opt.replayFile).fileName();
        r.seconds = recording->seconds();
        replayDriver = std::make_shared<RecordingWaveInDriver>(std::move(recording), speed);
        replayDriver->onAudioTime(
            [clock = r.clock, start = r.startMs](qint64 ms) { clock->setMs(start + ms); });
        r.framesDelivered = [d = replayDriver.get()] { return d->framesDelivered(); };
        env.clock = r.clock;
        env.waveIn = replayDriver;
        env.spectrumThreads = SpectrumThreads(opt);
        env.raiseProcessPriority = !opt.replayMaxSpeed;
        env.writeThrough = !opt.replayMaxSpeed;
        run = r;
    } else if (opt.demo) {
        auto driver = std::make_shared<SimulatedReceiverWaveInDriver>(
            static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()), simulatedDemo ? speed : 1.0,
            *demoStart);
        if (simulatedDemo) {
            // The receiver's audio is the clock, as a recording's is in a replay.
            SimulatedRun r;
            r.startMs = *demoStart;
            r.clock = std::make_shared<SimulatedClock>();
            r.clock->setMs(r.startMs);
            r.name = QStringLiteral("the simulated receiver");
            // Above real time its spectra are worked out ahead, as a replay's are.
            if (opt.replayMaxSpeed || opt.replaySpeed > 1.0)
                env.spectrumThreads = SpectrumThreads(opt);
            env.raiseProcessPriority = !opt.replayMaxSpeed;
            env.writeThrough = !opt.replayMaxSpeed;
            driver->onAudioTime(
                [clock = r.clock, start = r.startMs](qint64 ms) { clock->setMs(start + ms); });
            r.framesDelivered = [d = driver.get()] { return d->framesDelivered(); };
            env.clock = r.clock;
            run = r;
        }
        env.waveIn = driver;
    } else {
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    }

    QElapsedTimer wall;
    wall.start();
    TForm1 form(env);
    // Without a window nobody can see the failed start-up or act on it, and detection never
    // starts: end with the message already given instead of running on with nothing to do.
    if (opt.headless && form.station().FailedStartupStep() != 0)
        return 1;
    if (!form.StatusPageUrl().isEmpty())
        Tell(QStringLiteral("status page at %1").arg(form.StatusPageUrl()));
    else if (!form.StatusPageError().isEmpty())
        Tell(QStringLiteral("no status page: %1").arg(form.StatusPageError()));

    // Without a window, a line on the terminal every ten minutes of the program's clock.
    std::unique_ptr<ClockTimer> progress;
    if (opt.headless) {
        progress = std::make_unique<ClockTimer>(*env.clock, 600000, true);
        QObject::connect(progress.get(), &ClockTimer::timeout, [&] {
            QString line = QStringLiteral("%1 UTC, %2 buffers processed, %3")
                               .arg(DateTimeToText(env.clock->now()))
                               .arg(form.station().BuffersProcessed())
                               .arg(DetectionsText(form.station().recorder().DetectionsRecorded()));
            if (run && run->seconds > 0)
                line += QStringLiteral(", %1 % of %2")
                            .arg(100.0 * static_cast<double>(run->framesDelivered()) /
                                     (run->seconds * CaptureRate),
                                 0, 'f', 1)
                            .arg(run->name);
            if (const qint64 resident = ResidentBytes())
                line += QStringLiteral(", %1 MB resident")
                            .arg(static_cast<double>(resident) / 1048576.0, 0, 'f', 1);
            Tell(line);
        });
    }

    // The end of a run on simulated time: the summary, then the end of the program without a
    // window, or of detection with one (the observer may want to look at what it drew).
    bool ended = false;
    auto endRun = [&](const QString& how) {
        if (ended)
            return;
        ended = true;
        progress.reset();
        const quint64 frames = run->framesDelivered();
        Tell(QStringLiteral("%1: %2 buffers (%3 s of audio) from %4 to %5 UTC in %6 s: %7")
                 .arg(how)
                 .arg(form.station().BuffersProcessed())
                 .arg(static_cast<double>(frames) / CaptureRate, 0, 'f', 1)
                 .arg(ClockText(run->startMs), DateTimeToText(env.clock->now()))
                 .arg(static_cast<double>(wall.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(DetectionsText(form.station().recorder().DetectionsRecorded())));
        form.station().StopSpectraAhead();
        form.Action_StopClick();
        // Without a window the program ends once the transfers of the last turns have ended
        // (within their time limits), so that their outcome is in the log.
        if (opt.headless)
            form.station().upload().whenDone([&form] { form.Action_ExitClick(); });
    };
    if (replayDriver)
        QObject::connect(replayDriver.get(), &RecordingWaveInDriver::recordingFinished, &form,
                         [&] { endRun(QStringLiteral("replay of %1 done").arg(run->name)); });
    // --until: looked at every second of the run's clock, between passes.
    std::unique_ptr<ClockTimer> untilTimer;
    if (until) {
        untilTimer = std::make_unique<ClockTimer>(*env.clock, 1000, true);
        QObject::connect(untilTimer.get(), &ClockTimer::timeout, [&] {
            const double end = static_cast<double>(*until) / MillisecondsPerDay;
            if (env.clock->now() < end)
                return;
            untilTimer->setEnabled(false);
            endRun(QStringLiteral("%1 ended at %2 UTC")
                       .arg(replayDriver ? QStringLiteral("replay of %1").arg(run->name)
                                         : QStringLiteral("demonstration"),
                            DateTimeToText(end)));
        });
    }

    if (!opt.headless)
        form.show();
    return app.exec();
}
