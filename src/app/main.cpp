// Program entry: options, the application object, the main window, the message loop.
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "base/DateTime.h"
#include "platform/Fonts.h"
#include "platform/QtAudioWaveIn.h"
#include "platform/RecordingWaveIn.h"
#include "platform/SimulatedReceiver.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <optional>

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

struct Replay {
    std::shared_ptr<RecordingWaveInDriver> driver;
    std::shared_ptr<SimulatedClock> clock;
    qint64 startMs = 0;
    QString name;
    double seconds = 0;
};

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
        if (!opt.replayStart.isEmpty()) {
            replayStart = ParseUtcStart(opt.replayStart);
            if (!replayStart) {
                Tell(QStringLiteral(
                         "--start needs a UTC time in ISO 8601, such as 2024-03-05T07:00:00Z, not '%1'")
                         .arg(opt.replayStart));
                return 2;
            }
        } else {
            replayStart = RecordingStartFromFileTime(opt.replayFile, recording->seconds());
        }
    }

    if (opt.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorus"));
    InstallFontSubstitutes();

    Environment env;
    env.rootDir = opt.rootDir;
    env.settingsFileName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
    env.headless = opt.headless;

    std::optional<Replay> replay;
    if (recording) {
        // The program's clock is the recording's: its start plus the audio delivered so far.
        Replay r;
        r.startMs = *replayStart;
        r.clock = std::make_shared<SimulatedClock>();
        r.clock->setMs(r.startMs);
        r.name = QFileInfo(opt.replayFile).fileName();
        r.seconds = recording->seconds();
        r.driver = std::make_shared<RecordingWaveInDriver>(std::move(recording),
                                                           opt.replayMaxSpeed ? 0.0 : opt.replaySpeed);
        r.driver->onAudioTime([clock = r.clock, start = r.startMs](qint64 ms) { clock->setMs(start + ms); });
        env.clock = r.clock;
        env.waveIn = r.driver;
        replay = r;
    } else if (opt.demo) {
        env.waveIn = std::make_shared<SimulatedReceiverWaveInDriver>(
            static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    } else {
        env.waveIn = std::make_shared<QtAudioWaveInDriver>();
    }

    QElapsedTimer wall;
    wall.start();
    TForm1 form(env);
    // Without a window nobody can see the failed start-up or act on it, and detection never
    // starts: end with the message already given instead of running on with nothing to do.
    if (opt.headless && form.FailedStartupStep != 0)
        return 1;

    // Without a window, a line on the terminal every ten minutes of the program's clock.
    std::unique_ptr<ClockTimer> progress;
    if (opt.headless) {
        progress = std::make_unique<ClockTimer>(*env.clock, 600000, true);
        QObject::connect(progress.get(), &ClockTimer::timeout, [&] {
            QString line = QStringLiteral("%1 UTC, %2 buffers processed, %3")
                               .arg(DateTimeToText(env.clock->now()))
                               .arg(form.BuffersProcessed)
                               .arg(DetectionsText(form.recorder.DetectionsRecorded()));
            if (replay)
                line += QStringLiteral(", %1 % of %2")
                            .arg(100.0 * static_cast<double>(replay->driver->framesDelivered()) /
                                     (replay->seconds * CaptureRate),
                                 0, 'f', 1)
                            .arg(replay->name);
            Tell(line);
        });
    }

    if (replay) {
        QObject::connect(replay->driver.get(), &RecordingWaveInDriver::recordingFinished, &form, [&] {
            const quint64 frames = replay->driver->framesDelivered();
            Tell(QStringLiteral("replay of %1 done: %2 buffers (%3 s of audio) from %4 to %5 UTC in %6 s: %7")
                     .arg(replay->name)
                     .arg(form.BuffersProcessed)
                     .arg(static_cast<double>(frames) / CaptureRate, 0, 'f', 1)
                     .arg(ClockText(replay->startMs), DateTimeToText(env.clock->now()))
                     .arg(static_cast<double>(wall.elapsed()) / 1000.0, 0, 'f', 1)
                     .arg(DetectionsText(form.recorder.DetectionsRecorded())));
            if (opt.headless)
                form.Action_ExitClick();
        });
    }

    if (!opt.headless)
        form.show();
    return app.exec();
}
