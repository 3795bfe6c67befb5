/*
 * Starts Chromium as a child process and collects its exit status and output. DumpDom and
 * Screenshot only build arguments; RunBrowser adds the shared options, waits for the process and
 * kills it at the time limit.
 */
#include "Browser.h"

#include "Waiting.h"

#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

BrowserRun RunBrowser(const QStringList& args, int timeoutMs)
{
    // Declared before the process, so the folder is removed only after the QProcess using it has
    // been destroyed.
    QTemporaryDir profile;
    QStringList all{QStringLiteral("--headless"),
                    QStringLiteral("--disable-gpu"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--no-default-browser-check"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"),
                    QStringLiteral("--disable-sync"),
                    QStringLiteral("--disable-extensions"),
                    QStringLiteral("--no-pings"),
                    QStringLiteral("--hide-scrollbars"),
                    QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
                    QStringLiteral("--proxy-server=127.0.0.1:9"),
                    QStringLiteral("--user-data-dir=") + profile.path()};
    if (geteuid() == 0)
        all << QStringLiteral("--no-sandbox"); // Chromium refuses to start as root with its sandbox
    all << args;

    QProcess p;
    p.start(QStringLiteral("chromium"), all);
    BrowserRun run;
    // A browser that cannot be started leaves the defaults: finished false, status -1, no output.
    if (!p.waitForStarted(10000))
        return run;
    // A plain waitForFinished would block this thread, and a server living in it could not answer
    // the page.
    run.finished = WaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A killed process counts as crashed, so a timeout gives -1 too; what it printed before is
    // still read.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

BrowserRun DumpDom(const QString& url, int scriptMs)
{
    QStringList args;
    if (scriptMs > 0)
        args << QStringLiteral("--virtual-time-budget=%1").arg(scriptMs);
    return RunBrowser(args << QStringLiteral("--dump-dom") << url);
}

BrowserRun Screenshot(const QString& url, const QString& pngPath, int width, int height)
{
    return RunBrowser({QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                       QStringLiteral("--screenshot=") + pngPath, url});
}
