// Program entry: the options read into one set-up, the environment built from it once, then the
// station with its window, or without any widget when there is no window, and the message loop.
#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/HeadlessViews.h"
#include "app/Unit1.h"
#include "archive/ArchiveExport.h"
#include "archive/StationArchive.h"
#include "base/DateTime.h"
#include "base/FailureLog.h"
#include "platform/Fonts.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/IqRecording.h"
#include "platform/ProcessMemory.h"
#include "platform/QtAudioMixer.h"
#include "platform/QtAudioWaveIn.h"
#include "platform/RecordingWaveIn.h"
#include "platform/SdrWaveIn.h"
#include "platform/SimulatedReceiver.h"
#include "platform/StopSignals.h"
#include "platform/WaveInChain.h"
#include "platform/WholeFile.h"
#include "status/StationStatusPage.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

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

QString ClockText(qint64 msSinceOrigin)
{
    return DateTimeToText(static_cast<double>(msSinceOrigin) / MillisecondsPerDay);
}

// How long a stop signal waits for the transfers already queued; a service manager allows more.
constexpr int StopGraceMs = 5000;

// What the options ask for, checked before anything starts.
struct SetUp {
    CommandLineOptions cli;
    std::optional<qint64> start, until; // ms since the origin of the program's dates
    std::unique_ptr<RecordingSource> recording;
    QString recordingFile; // the audio or I/Q recording replayed
    // A demonstration on simulated time: at another speed, from another start, or to an end.
    bool simulatedDemo = false;
};

// Reads and checks the options; an exit status when the program ends here.
std::optional<int> ReadSetUp(int argc, char** argv, SetUp& s)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLineResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parsed.error), qPrintable(UsageText()));
        return 2;
    }
    s.cli = *parsed.options;
    if (s.cli.help) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (s.cli.version) {
        std::printf("%s\n", qPrintable(VersionText()));
        return 0;
    }

    // The export reads the archive only: no lock, no window, nothing of a running station touched.
    if (s.cli.exporting)
        return RunExport(s.cli, argc, argv);
    for (auto [text, time, name, example] :
         {std::tuple{&s.cli.replayStart, &s.start, "--start", "2024-03-05T07:00:00Z"},
          std::tuple{&s.cli.until, &s.until, "--until", "2024-03-06T07:00:00Z"}}) {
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
    s.recordingFile = s.cli.replayIqFile.isEmpty() ? s.cli.replayFile : s.cli.replayIqFile;
    if (!s.recordingFile.isEmpty()) {
        QString error;
        std::optional<qint64> recorded;
        if (s.cli.replayIqFile.isEmpty()) {
            s.recording = RecordingFile::open(s.cli.replayFile, &error);
        } else if (auto iq = IqRecording::open(
                       s.cli.replayIqFile, {s.cli.iqRate, s.cli.iqCentreHz, ParseIqFormat(s.cli.iqFormat)},
                       &error)) {
            // An I/Q recording's own start, and its centre as the dial unless one is given.
            recorded = iq->startMs();
            const double dial = s.cli.frequencyHz.value_or(iq->centreHz());
            s.recording = IqAudioSource::open(std::move(iq), dial, &error);
        }
        if (!s.recording) {
            Tell(error);
            return 1;
        }
        if (s.recording->seconds() * CaptureRate < BufferFrames) {
            Tell(QStringLiteral("recording '%1' holds less audio than one buffer (1.024 s)")
                     .arg(s.recordingFile));
            return 1;
        }
        if (!s.start)
            s.start =
                recorded ? *recorded : RecordingStartFromFileTime(s.recordingFile, s.recording->seconds());
    }
    s.simulatedDemo = s.cli.demo && (s.start.has_value() || s.cli.replayMaxSpeed ||
                                     s.cli.replaySpeed != 1.0 || s.until.has_value());
    if (s.cli.demo && !s.start)
        s.start = QDateTime::currentMSecsSinceEpoch() -
                  QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return std::nullopt;
}

// A run on simulated time: a replay, or a demonstration at another speed or start. The source's
// audio is the program's clock: its start plus the audio delivered so far.
struct SimulatedRun {
    qint64 startMs = 0;
    QString name;       // what the summary calls it
    double seconds = 0; // audio in the recording; 0 for a demonstration
    std::function<quint64()> framesDelivered;
};

template <class Driver>
SimulatedRun RunOnTheSourcesClock(Environment& env, Driver& driver, qint64 startMs, QString name,
                                  double seconds)
{
    auto clock = std::make_shared<SimulatedClock>();
    clock->setMs(startMs);
    driver.onAudioTime([clock, startMs](qint64 ms) { clock->setMs(startMs + ms); });
    env.clock = clock;
    return {startMs, std::move(name), seconds, [d = &driver] { return d->framesDelivered(); }};
}

// The environment the set-up asks for, built once; `run` is set for a run on simulated time.
Environment BuildEnvironment(SetUp& s, const QString& rootDir, std::optional<SimulatedRun>& run,
                             std::shared_ptr<RecordingWaveInDriver>& replayDriver)
{
    Environment env;
    env.rootDir = rootDir;
    env.settingsFileName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
    env.headless = s.cli.headless;
    env.statusAddress = s.cli.status;
    env.rebuildArchive = s.cli.rebuildArchive;
    const double speed = s.cli.replayMaxSpeed ? 0.0 : s.cli.replaySpeed;
    const bool simulated = s.recording || s.simulatedDemo;
    if (s.recording) {
        const double seconds = s.recording->seconds();
        replayDriver = std::make_shared<RecordingWaveInDriver>(std::move(s.recording), speed);
        run = RunOnTheSourcesClock(env, *replayDriver, *s.start, QFileInfo(s.recordingFile).fileName(),
                                   seconds);
        env.waveIn = replayDriver;
    } else if (s.cli.demo) {
        auto driver = std::make_shared<SimulatedReceiverWaveInDriver>(
            static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()), s.simulatedDemo ? speed : 1.0,
            *s.start);
        if (s.simulatedDemo)
            run = RunOnTheSourcesClock(env, *driver, *s.start, QStringLiteral("the simulated receiver"), 0);
        env.waveIn = driver;
    } else {
        // The sound card's inputs, then the SDR receiver the settings or --sdr name.
        auto sound = std::make_shared<QtAudioWaveInDriver>();
        SdrSettings tuning = ReadSdrSettings(IniFile(QDir(env.rootDir).filePath(env.settingsFileName)));
        if (!s.cli.sdrArgs.isEmpty())
            tuning.deviceArgs = s.cli.sdrArgs;
        if (s.cli.frequencyHz)
            tuning.dialHz = *s.cli.frequencyHz;
        if (s.cli.gainDb) {
            tuning.autoGain = false;
            tuning.gainDb = *s.cli.gainDb;
        }
        auto sdr = std::make_shared<SdrWaveInDriver>(tuning);
        auto log = std::make_shared<FailureLog>(*env.clock);
        log->setFileName(QDir(env.rootDir).filePath(QStringLiteral("pelorus.log")));
        sdr->onNotice([log, headless = s.cli.headless](const QString& text) {
            log->write(QStringLiteral("sdr-notice"), QStringLiteral("opening the SDR"), text);
            if (headless)
                Tell(text);
        });
        if (!s.cli.sdrArgs.isEmpty())
            env.waveDevice = static_cast<quint32>(sound->deviceNames().size());
        env.waveIn = std::make_shared<WaveInChain>(sound, sdr);
    }
    if (simulated) {
        // A recording, or a demonstration above real time, has its spectra worked out ahead.
        if (s.recording == nullptr && (replayDriver || s.cli.replayMaxSpeed || s.cli.replaySpeed > 1.0))
            env.spectrumThreads = SpectrumThreads(s.cli);
        // At full speed it is a batch job: no raised priority, no wait for the disk per line.
        env.raiseProcessPriority = !s.cli.replayMaxSpeed;
        env.writeThrough = !s.cli.replayMaxSpeed;
    }
    return env;
}

// The station without a window: the port without widgets, the event archive and the status page.
struct HeadlessStation {
    explicit HeadlessStation(const Environment& env)
        : station(env, views), page(station, views, VersionText())
    {
        archive = StartStationArchive(station, env.rebuildArchive);
        station.FormCreate();
        page.Start(station, env.statusAddress,
                   [file = ArchiveFileNameOf(env)](const QString& day) { return DayJson(file, day); });
    }
    HeadlessViews views;
    // Before the station, which publishes to it until its end.
    std::unique_ptr<EventArchive> archive;
    Station station;
    StationStatusPage page;
};

} // namespace

int main(int argc, char** argv)
{
    SetUp setUp;
    if (const std::optional<int> status = ReadSetUp(argc, argv, setUp))
        return *status;
    const CommandLineOptions& opt = setUp.cli;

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
        // Then the SDR receivers, by the arguments that --sdr and [SDR] Device take.
        for (const SdrDeviceFound& d : FindSdrDevices())
            std::printf("SDR: %s%s\n", d.args.toLocal8Bit().constData(),
                        d.label.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(d.label)));
        return 0;
    }

    const QString rootDir =
        QDir::cleanPath(QDir(opt.rootDir.isEmpty() ? DefaultRootFolder() : opt.rootDir).absolutePath());
    QDir().mkpath(rootDir);
    // One station per root folder: two would interleave their lines and count every hour twice.
    InstanceLock lock(rootDir);
    if (const InstanceLock::Outcome locked = lock.tryLock(); locked != InstanceLock::Outcome::Held) {
        const QString why =
            locked == InstanceLock::Outcome::HeldByAnother
                ? QStringLiteral("another Pelorus (process %1) is already using the root folder %2; "
                                 "start this one with --root and another folder")
                      .arg(lock.holder())
                      .arg(QDir::toNativeSeparators(rootDir))
                : QStringLiteral("cannot lock the root folder %1: %2")
                      .arg(QDir::toNativeSeparators(rootDir), lock.error());
        Tell(why);
        if (!opt.headless)
            QMessageBox::critical(nullptr, QStringLiteral("Pelorus"), why);
        return 1;
    }

    std::optional<SimulatedRun> run;
    std::shared_ptr<RecordingWaveInDriver> replayDriver;
    const Environment env = BuildEnvironment(setUp, rootDir, run, replayDriver);
    // The pictures and settings of a batch replay wait for the disk no more than its data lines.
    SetWholeFilesSynced(env.writeThrough);

    QElapsedTimer wall;
    wall.start();
    // With a window, the window runs the station; without one, nothing creates a widget.
    std::unique_ptr<TForm1> form;
    std::unique_ptr<HeadlessStation> headless;
    if (opt.headless)
        headless = std::make_unique<HeadlessStation>(env);
    else
        form = std::make_unique<TForm1>(env);
    Station& station = form ? form->station() : headless->station;
    const QString pageUrl = form ? form->StatusPageUrl() : headless->page.Url();
    const QString pageError = form ? form->StatusPageError() : headless->page.Error();
    // Without a window nobody can see the failed start-up or act on it, and detection never
    // starts: end with the message already given instead of running on with nothing to do.
    if (headless && station.FailedStartupStep() != 0)
        return 1;
    if (!pageUrl.isEmpty())
        Tell(QStringLiteral("status page at %1").arg(pageUrl));
    else if (!pageError.isEmpty())
        Tell(QStringLiteral("no status page: %1").arg(pageError));

    // Without a window, a line on the terminal every ten minutes of the program's clock.
    std::unique_ptr<ClockTimer> progress;
    if (headless) {
        progress = std::make_unique<ClockTimer>(*env.clock, 600000, true);
        QObject::connect(progress.get(), &ClockTimer::timeout, [&] {
            QString line = QStringLiteral("%1 UTC, %2 buffers processed, %3")
                               .arg(DateTimeToText(env.clock->now()))
                               .arg(station.BuffersProcessed())
                               .arg(DetectionsText(station.recorder().DetectionsRecorded()));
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

    // "Exit": the window's, or the station's own without one.
    const std::function<void()> exitAsExitDoes = [&form, &station] {
        if (form) {
            form->Action_ExitClick();
        } else {
            station.PrepareExit();
            QCoreApplication::quit();
        }
    };
    auto stopDetection = [&form, &station] {
        if (form)
            form->Action_StopClick();
        else
            station.Action_StopClick();
    };

    // The end of a run on simulated time: the summary, then the end of the program without a
    // window, or of detection with one (the observer may want to look at what it drew).
    bool ended = false;
    auto endRun = [&](const QString& how, qint64 endMs) {
        if (ended)
            return;
        ended = true;
        progress.reset();
        const quint64 frames = run->framesDelivered();
        Tell(QStringLiteral("%1: %2 buffers (%3 s of audio) from %4 to %5 UTC in %6 s: %7")
                 .arg(how)
                 .arg(station.BuffersProcessed())
                 .arg(static_cast<double>(frames) / CaptureRate, 0, 'f', 1)
                 .arg(ClockText(run->startMs), DateTimeToText(env.clock->now()))
                 .arg(static_cast<double>(wall.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(DetectionsText(station.recorder().DetectionsRecorded())));
        station.StopSpectraAhead();
        stopDetection();
        // The hour the run completed gets its line even when no pass came after its end.
        station.EndRunAt(static_cast<double>(endMs) / MillisecondsPerDay);
        // Without a window the program ends once the transfers of the last turns have ended
        // (within their time limits), so that their outcome is in the log.
        if (headless)
            station.upload().whenDone(exitAsExitDoes);
    };
    if (replayDriver)
        QObject::connect(replayDriver.get(), &RecordingWaveInDriver::recordingFinished, &station, [&] {
            // The recording's whole length: a trailing part shorter than a buffer is not
            // analysed, but its time has passed.
            endRun(QStringLiteral("replay of %1 done").arg(run->name),
                   run->startMs + qRound64(run->seconds * 1000.0));
        });
    // --until: looked at every second of the run's clock, between passes.
    std::unique_ptr<ClockTimer> untilTimer;
    if (setUp.until) {
        untilTimer = std::make_unique<ClockTimer>(*env.clock, 1000, true);
        QObject::connect(untilTimer.get(), &ClockTimer::timeout, [&] {
            const double end = static_cast<double>(*setUp.until) / MillisecondsPerDay;
            if (env.clock->now() < end)
                return;
            untilTimer->setEnabled(false);
            endRun(QStringLiteral("%1 ended at %2 UTC")
                       .arg(replayDriver ? QStringLiteral("replay of %1").arg(run->name)
                                         : QStringLiteral("demonstration"),
                            DateTimeToText(end)),
                   *setUp.until);
        });
    }

    // A stop signal ends the program as "Exit" does, once the queued transfers have ended or a few
    // seconds have passed; a second signal does not wait for them.
    StopSignals stopSignals;
    bool stopping = false;
    QObject::connect(&stopSignals, &StopSignals::stopAsked, &station, [&](const QString& name) {
        if (std::exchange(stopping, true)) {
            exitAsExitDoes();
            return;
        }
        const int queued = station.upload().pending();
        const QString how = queued == 0 ? QStringLiteral("ending as Exit does")
                                        : QStringLiteral("ending as Exit does once the %1 queued transfer(s) "
                                                         "have ended, in %2 s at most")
                                              .arg(queued)
                                              .arg(StopGraceMs / 1000);
        Tell(name + QStringLiteral(": ") + how);
        station.LogFailure(QStringLiteral("stop signal"), QStringLiteral("ending on ") + name, how);
        station.StopSpectraAhead();
        stopDetection();
        if (queued == 0)
            return exitAsExitDoes();
        station.upload().whenDone(exitAsExitDoes);
        QTimer::singleShot(StopGraceMs, &station, exitAsExitDoes);
    });

    if (form)
        form->show();
    return app.exec();
}
