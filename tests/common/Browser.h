#pragma once
// A real browser for the tests of the status page: Debian's Chromium, headless, with a fresh
// profile. It may talk to this machine only: every other host resolves to nothing and goes to a
// proxy that is not there. While it runs the caller's event loop keeps turning, so a server in
// the test program itself answers it.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct BrowserRun {
    bool finished = false; // false: it did not end within the time and was stopped
    int status = -1;
    QByteArray out;
    QString err;
};

// Chromium with `args` after its own headless options.
BrowserRun RunBrowser(const QStringList& args, int timeoutMs = 60000);
// The page's document after its script has run for `scriptMs` of the browser's virtual time.
BrowserRun DumpDom(const QString& url, int scriptMs = 0);
// A PNG screenshot of the page in a window of `width` x `height`.
BrowserRun Screenshot(const QString& url, const QString& pngPath, int width, int height);
