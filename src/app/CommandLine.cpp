#include "app/CommandLine.h"

#include <QLocale>
#include <QThread>
#include <algorithm>

namespace {
// More threads than this would only wait for the pass, which runs on one.
constexpr int MaxThreads = 64;
constexpr int DefaultMaxThreads = 8;
} // namespace

QString VersionText()
{
    return QStringLiteral("Pelorus (PLR) v1.13");
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: pelorus [options]\n"
        "Meteor-scatter detection station: records the receiver's audio, detects meteor echoes,\n"
        "keeps data files and pictures, and reports to the RMOB bulletin.\n"
        "\n"
        "Options:\n"
        "  --root DIR           keep the settings, data/, images/, RMOB/ and pictures in DIR\n"
        "  --demo               listen to the built-in simulated receiver instead of the sound card\n"
        "  --replay FILE        process a recording (WAV, FLAC, ...) instead of the sound card\n"
        "  --start TIME         UTC time of the first sample, ISO 8601 (e.g. 2024-03-05T07:00:00Z);\n"
        "                       default: the recording's file time minus its duration, or now\n"
        "  --speed X|max        replay or demo at X times real time, or as fast as possible (default 1)\n"
        "  --until TIME         end the replay or the demo at this UTC time, ISO 8601\n"
        "  --threads N          compute the spectra of a replay or a demo above real time on N\n"
        "                       threads (default: one per core, at most 8; 1 computes them in\n"
        "                       turn, as a live capture does)\n"
        "  --headless           run without a window (for replays and stations without a display)\n"
        "  --status [ADDR:PORT] serve the read-only status page at http://ADDR:PORT/ (default\n"
        "                       127.0.0.1:8073, this machine only; 0.0.0.0:8073 for the home network)\n"
        "  --list-inputs        list the sound card's inputs as \"Select Audio input\" shows them,\n"
        "                       one a line, and exit; WaveDevice in the settings takes an entry's number\n"
        "  --export FROM TO     write the archive's detections from FROM to TO as CSV to standard\n"
        "                       output and exit; UTC days (2024-03-05) or ISO 8601 times\n"
        "  --rebuild-archive    make the event archive data/pelorus.sqlite afresh from the data files\n"
        "  --help               show this text and exit\n"
        "  --version            show the version and exit\n");
}

CommandLineResult ParseCommandLine(const QStringList& args)
{
    CommandLineOptions o;
    auto fail = [](const QString& msg) { return CommandLineResult{std::nullopt, msg}; };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& out) {
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                return false;
            out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--root")) {
            if (!value(o.rootDir) || o.rootDir.isEmpty())
                return fail(QStringLiteral("pelorus: option --root needs a folder"));
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--replay")) {
            if (!value(o.replayFile) || o.replayFile.isEmpty())
                return fail(QStringLiteral("pelorus: option --replay needs a file"));
        } else if (a == QLatin1String("--start")) {
            if (!value(o.replayStart))
                return fail(QStringLiteral("pelorus: option --start needs a UTC time"));
        } else if (a == QLatin1String("--speed")) {
            if (!value(v))
                return fail(QStringLiteral("pelorus: option --speed needs a number or max"));
            if (v == QLatin1String("max")) {
                o.replayMaxSpeed = true;
            } else {
                bool ok = false;
                o.replaySpeed = QLocale::c().toDouble(v, &ok);
                if (!ok || !(o.replaySpeed > 0))
                    return fail(
                        QStringLiteral("pelorus: --speed must be a positive number or max, not '%1'").arg(v));
            }
        } else if (a == QLatin1String("--until")) {
            if (!value(o.until))
                return fail(QStringLiteral("pelorus: option --until needs a UTC time"));
        } else if (a == QLatin1String("--threads")) {
            bool ok = false;
            if (value(v))
                o.threads = v.toInt(&ok);
            if (!ok || o.threads < 1 || o.threads > MaxThreads)
                return fail(
                    QStringLiteral("pelorus: --threads needs a whole number from 1 to %1").arg(MaxThreads));
        } else if (a == QLatin1String("--headless")) {
            o.headless = true;
        } else if (a == QLatin1String("--status")) {
            // The address is optional: alone, the page is for this machine only.
            if (!value(v)) {
                o.status = DefaultStatusAddress();
            } else if (!(o.status = ParseStatusAddress(v))) {
                return fail(
                    QStringLiteral("pelorus: --status needs ADDR:PORT, such as 127.0.0.1:8073, not '%1'")
                        .arg(v));
            }
        } else if (a == QLatin1String("--list-inputs")) {
            o.listInputs = true;
        } else if (a == QLatin1String("--export")) {
            if (!value(o.exportFrom) || !value(o.exportTo))
                return fail(QStringLiteral("pelorus: option --export needs FROM and TO, such as 2024-03-01 "
                                           "2024-03-31"));
            o.exporting = true;
        } else if (a == QLatin1String("--rebuild-archive")) {
            o.rebuildArchive = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else {
            return fail(QStringLiteral("pelorus: unknown option '%1'").arg(a));
        }
    }
    if (o.demo && !o.replayFile.isEmpty())
        return fail(QStringLiteral("pelorus: --demo and --replay cannot be used together"));
    if (o.replayFile.isEmpty() && !o.demo &&
        (!o.replayStart.isEmpty() || o.replayMaxSpeed || o.replaySpeed != 1.0 || !o.until.isEmpty()))
        return fail(QStringLiteral("pelorus: --start, --speed and --until need --replay or --demo"));
    if (o.replayFile.isEmpty() && !o.demo && o.threads > 0)
        return fail(QStringLiteral("pelorus: --threads needs --replay or --demo"));
    if (o.exporting && (o.demo || !o.replayFile.isEmpty() || o.headless || o.status || o.rebuildArchive))
        return fail(QStringLiteral("pelorus: --export takes --root only"));
    return CommandLineResult{o, QString()};
}

int SpectrumThreads(const CommandLineOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    return std::clamp(QThread::idealThreadCount(), 1, DefaultMaxThreads);
}
