// Writes a labelled recording: receiver noise with modelled echoes of every class, as a 16-bit
// WAV file at 4000 Hz, and its truth beside it as CSV.
//
//     pelorus_echo_corpus [--seed N] [--per-class N] [--levels LOW:HIGH] OUT.wav
//
// writes OUT.wav and OUT.csv (start_s,end_s,class,frequency_hz,level_db, one echo a line).
#include "EchoCorpus.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    CorpusPlan plan;
    QString out;
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: pelorus_echo_corpus [--seed N] [--per-class N] [--levels LOW:HIGH] OUT.wav\n");
        return 2;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == "--seed" && i + 1 < args.size())
            plan.seed = args[++i].toUInt(&ok);
        else if (a == "--per-class" && i + 1 < args.size())
            plan.echoesPerClass = args[++i].toInt(&ok);
        else if (a == "--levels" && i + 1 < args.size()) {
            const QStringList range = args[++i].split(':');
            bool low = false, high = false;
            if (range.size() == 2) {
                plan.lowestLevelDb = range[0].toDouble(&low);
                plan.highestLevelDb = range[1].toDouble(&high);
            }
            ok = low && high && plan.lowestLevelDb <= plan.highestLevelDb;
        } else if (!a.startsWith("--") && out.isEmpty())
            out = a;
        else
            return usage();
        if (!ok || plan.echoesPerClass < 1)
            return usage();
    }
    if (out.isEmpty())
        return usage();
    const QString truth = (out.endsWith(".wav", Qt::CaseInsensitive) ? out.chopped(4) : out) + ".csv";
    const EchoCorpus corpus = MakeEchoCorpus(plan);
    if (!WriteCorpus(corpus, out, truth)) {
        std::fprintf(stderr, "pelorus_echo_corpus: cannot write %s or %s\n", qPrintable(out),
                     qPrintable(truth));
        return 1;
    }
    std::printf("%s: %zu echoes, %.0f s; truth in %s\n", qPrintable(out), corpus.truth.size(),
                static_cast<double>(corpus.samples.size()) / corpus.sampleRate, qPrintable(truth));
    return 0;
}
