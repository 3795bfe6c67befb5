// Program entry: options, the application object, the main window, the message loop.
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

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
    if (opt.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorus"));
    InstallFontSubstitutes();

    Environment env;
    env.rootDir = opt.rootDir;
    env.settingsFileName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                           QStringLiteral(".ini");
    env.headless = opt.headless;

    TForm1 form(env);
    if (!opt.headless)
        form.show();
    return app.exec();
}
