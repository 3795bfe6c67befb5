/*
 * Turns the command line's two dates into a range and streams that range of the archive to
 * standard output as CSV, with messages kept to standard error so that they cannot mix with the
 * data.
 */
#include "app/ExportCommand.h"

#include "archive/ArchiveExport.h"
#include "station/StationEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int RunExport(const CommandLineOptions& opt, int argc, char** argv)
{
    // The default root folder is found through the application's name and folder.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelorus"));
    QString error;
    // Dates are checked before the archive is touched, so a bad one gives status 2 and no output.
    const std::optional<ExportRange> range = ParseExportRange(opt.exportFrom, opt.exportTo, &error);
    if (!range) {
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(error));
        return 2;
    }
    const QString root =
        QDir::cleanPath(QDir(opt.rootDir.isEmpty() ? DefaultRootFolder() : opt.rootDir).absolutePath());
    error = ExportDetections(root + QStringLiteral("/data/pelorus.sqlite"), *range, [](const QByteArray& b) {
        std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    });
    if (!error.isEmpty()) {
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(error));
        return 1;
    }
    // Bytes still buffered go out here, and failing to write them makes the status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
