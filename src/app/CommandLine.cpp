/*
 * Turns the program's arguments into a set of options or a single line of error text, and holds
 * the usage and version texts. Parsing has two stages: a loop reads the arguments from left to
 * right and checks each value by itself, then a row of checks refuses options that do not go
 * together. Those checks run after the loop, so the order in which options are typed does not
 * matter to them. The first failure ends the parsing, and no half-filled options are returned. The
 * number of spectrum threads is worked out separately, from options already parsed.
 */
#include "app/CommandLine.h"

#include "base/Version.h"

#include <QLocale>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {
// More threads than this would only wait for the pass, which runs on one.
constexpr int MaxThreads = 64;
// The cap on the number chosen by default; a number given with --threads may go up to MaxThreads.
// It must not fall below 2, the lower bound it is paired with in std::clamp.
constexpr int DefaultMaxThreads = 8;
} // namespace

QString VersionText()
{
    return QStringLiteral("Pelorus (PLR) v") + ProgramVersion();
}

// The limits here are plain text: the "at most 8" under --threads repeats DefaultMaxThreads and
// must be changed along with it.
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
        "                       threads, the pass's own and N-1 workers (default: one per core,\n"
        "                       at most 8; 1 computes them in turn, as a live capture does)\n"
        "  --headless           run without a window (for replays and stations without a display)\n"
        "  --status [ADDR:PORT] serve the read-only status page at http://ADDR:PORT/ (default\n"
        "                       127.0.0.1:8073, this machine only; 0.0.0.0:8073 for the home network)\n"
        "  --list-inputs        list the sound card's inputs as \"Select Audio input\" shows them,\n"
        "                       one a line, then the SDR devices SoapySDR finds, and exit;\n"
        "                       WaveDevice in the settings takes an input's number\n"
        "  --sdr ARGS           listen to an SDR receiver through SoapySDR (e.g. driver=rtlsdr)\n"
        "  --frequency HZ       the SDR's dial: a signal at HZ + f sounds at f Hz, as in USB\n"
        "  --gain DB            the SDR's tuner gain (default: automatic)\n"
        "  --replay-iq FILE     process an I/Q recording: raw, or SigMF (.sigmf-meta or .sigmf-data)\n"
        "  --iq-rate S          its sample rate, samples a second (raw files)\n"
        "  --iq-centre HZ       the frequency at its centre (raw files)\n"
        "  --iq-format F        cu8 (rtl_sdr's, the default), cs16 or cf32 (raw files)\n"
        "                       for SigMF each of these three replaces what the metadata says;\n"
        "                       the dial is --frequency, by default the centre\n"
        "  --export FROM TO     write the archive's detections from FROM to TO as CSV to standard\n"
        "                       output and exit; UTC days (2024-03-05) or ISO 8601 times\n"
        "  --rebuild-archive    make the event archive data/pelorus.sqlite afresh from the data files\n"
        "  --help               show this text and exit\n"
        "  --version            show the version and exit\n");
}

CommandLineResult ParseCommandLine(const QStringList& args)
{
    CommandLineOptions o;
    // A failed result has no options, which is how the caller tells it from a good one.
    auto fail = [](const QString& msg) { return CommandLineResult{std::nullopt, msg}; };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option. At the end of the list, or before an argument that begins
        // with two dashes, it returns false and leaves both i and out alone. A single dash is let
        // through, so "--gain -3" gives -3.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                return false;
            out = args[++i];
            return true;
        };
        // Fresh for each argument: when still empty in the number options' error below, it means
        // there is no value to quote.
        QString v;
        if (a == QLatin1String("--root")) {
            if (!value(o.rootDir) || o.rootDir.isEmpty())
                return fail(QStringLiteral("pelorus: option --root needs a folder"));
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--replay")) {
            // An empty argument counts as a value for the lambda, so it is refused here; the
            // checks after the loop read an empty file name as "option not given".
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
                // The C locale reads "1.5" the same way whatever the desktop's language.
                o.replaySpeed = QLocale::c().toDouble(v, &ok);
                // Written as !(x > 0) rather than x <= 0 so that NaN, which fails every
                // comparison, is refused too.
                if (!ok || !(o.replaySpeed > 0))
                    return fail(
                        QStringLiteral("pelorus: --speed must be a positive number or max, not '%1'").arg(v));
            }
        } else if (a == QLatin1String("--until")) {
            if (!value(o.until))
                return fail(QStringLiteral("pelorus: option --until needs a UTC time"));
        } else if (a == QLatin1String("--threads")) {
            // Stays false when no value follows, so a missing number, a word and a number out of
            // range all end in the same message.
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
                // Nothing was consumed here, so in "--status --headless" the next turn of the loop
                // still reads --headless.
                o.status = DefaultStatusAddress();
            } else if (!(o.status = ParseStatusAddress(v))) {
                return fail(
                    QStringLiteral("pelorus: --status needs ADDR:PORT, such as 127.0.0.1:8073, not '%1'")
                        .arg(v));
            }
        } else if (a == QLatin1String("--sdr")) {
            if (!value(o.sdrArgs) || o.sdrArgs.trimmed().isEmpty())
                return fail(
                    QStringLiteral("pelorus: option --sdr needs device arguments, such as driver=rtlsdr"));
        } else if (a == QLatin1String("--replay-iq")) {
            if (!value(o.replayIqFile) || o.replayIqFile.isEmpty())
                return fail(QStringLiteral("pelorus: option --replay-iq needs a file"));
        } else if (a == QLatin1String("--iq-format")) {
            if (!value(o.iqFormat) || !QStringList{"cu8", "cs16", "cf32"}.contains(o.iqFormat))
                return fail(QStringLiteral("pelorus: --iq-format needs cu8, cs16 or cf32"));
        } else if (a == QLatin1String("--frequency") || a == QLatin1String("--gain") ||
                   a == QLatin1String("--iq-rate") || a == QLatin1String("--iq-centre")) {
            // Four options share this branch. The chained conditional at its end yields the field
            // itself, not a copy, so the one assignment fills whichever option was named.
            bool ok = false;
            double number = 0;
            if (value(v))
                number = QLocale::c().toDouble(v, &ok);
            // A gain in dB may be zero or negative; a frequency or a rate may not.
            const bool positive = a != QLatin1String("--gain");
            if (!ok || !std::isfinite(number) || (positive && !(number > 0)))
                return fail(QStringLiteral("pelorus: %1 needs a %2number%3")
                                .arg(a, positive ? QStringLiteral("positive ") : QString(),
                                     v.isEmpty() ? QString() : QStringLiteral(", not '%1'").arg(v)));
            (a == QLatin1String("--frequency") ? o.frequencyHz
             : a == QLatin1String("--gain")    ? o.gainDb
             : a == QLatin1String("--iq-rate") ? o.iqRate
                                               : o.iqCentreHz) = number;
        } else if (a == QLatin1String("--list-inputs")) {
            o.listInputs = true;
        } else if (a == QLatin1String("--export")) {
            // The two calls run in order and each consumes one argument: the first becomes FROM,
            // the second TO.
            if (!value(o.exportFrom) || !value(o.exportTo))
                return fail(QStringLiteral("pelorus: option --export needs FROM and TO, such as 2024-03-01 "
                                           "2024-03-31"));
            o.exporting = true;
        } else if (a == QLatin1String("--rebuild-archive")) {
            o.rebuildArchive = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Only a flag: parsing goes on, so an unknown option after --help is still an error.
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else {
            return fail(QStringLiteral("pelorus: unknown option '%1'").arg(a));
        }
    }
    // Each source given adds one: --demo with --replay makes 2 and is refused, while none at all
    // makes 0 and passes.
    if (int(o.demo) + int(!o.replayFile.isEmpty()) + int(!o.replayIqFile.isEmpty()) +
            int(!o.sdrArgs.isEmpty()) >
        1)
        return fail(
            QStringLiteral("pelorus: only one of --demo, --replay, --replay-iq and --sdr can be used"));
    // The optionals are tested for being set, not for their value.
    if (o.replayIqFile.isEmpty() && (o.iqRate || o.iqCentreHz || !o.iqFormat.isEmpty()))
        return fail(QStringLiteral("pelorus: --iq-rate, --iq-centre and --iq-format need --replay-iq"));
    if ((o.demo || !o.replayFile.isEmpty()) && (o.frequencyHz || o.gainDb))
        return fail(
            QStringLiteral("pelorus: --frequency and --gain are for the SDR receiver and --replay-iq"));
    // The dial stays allowed with an I/Q recording; only the gain is refused.
    if (!o.replayIqFile.isEmpty() && o.gainDb)
        return fail(QStringLiteral("pelorus: --gain is for the SDR receiver, not for a recording"));
    // An I/Q recording replays as a recording of audio does.
    const bool replay = !o.replayFile.isEmpty() || !o.replayIqFile.isEmpty();
    // A speed of 1 equals the default, so "--speed 1" passes here even without a replay or a demo.
    if (!replay && !o.demo &&
        (!o.replayStart.isEmpty() || o.replayMaxSpeed || o.replaySpeed != 1.0 || !o.until.isEmpty()))
        return fail(QStringLiteral("pelorus: --start, --speed and --until need --replay or --demo"));
    // Zero can only mean "not given", since the loop refuses numbers below 1.
    if (!replay && !o.demo && o.threads > 0)
        return fail(QStringLiteral("pelorus: --threads needs --replay or --demo"));
    if (o.exporting && (o.demo || !o.replayFile.isEmpty() || o.headless || o.status || o.rebuildArchive))
        return fail(QStringLiteral("pelorus: --export takes --root only"));
    return CommandLineResult{o, QString()};
}

int SpectrumThreads(const CommandLineOptions& options)
{
    // An explicit number is used as it is, even above the default cap. Otherwise a single core
    // gives 2, four cores give 4 and sixteen give 8.
    if (options.threads > 0)
        return options.threads;
    // One thread per core, the pass's own among them, so the pass keeps a core to itself; at
    // least one worker beside it.
    return std::clamp(QThread::idealThreadCount(), 2, DefaultMaxThreads);
}
