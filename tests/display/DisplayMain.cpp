// The window tests that need a real X server: focus that moves on a click, keys that reach the
// menus through the window system. The program starts a virtual display of its own (Xvfb), runs
// its tests on it with Qt's X11 platform, and stops the display when they end; input is sent
// through the X server itself (xdotool), as a keyboard and a mouse would send it.
#include "platform/Fonts.h"

#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A display of its own: Xvfb picks a free number and writes it on its standard output.
class VirtualDisplay {
public:
    bool start()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        if (!server_.waitForStarted(10000)) {
            why_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
            return false;
        }
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(15000))
            number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            why_ = QStringLiteral("Xvfb named no display: ") +
                   QString::fromLocal8Bit(server_.readAllStandardError());
            return false;
        }
        display_ = QByteArray(":") + number;
        return true;
    }
    ~VirtualDisplay()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    const QByteArray& display() const { return display_; }
    const QString& why() const { return why_; }

private:
    QProcess server_;
    QByteArray display_;
    QString why_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // CTest asks for the list of tests first: no display is needed for that.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "no virtual display: %s\n", qPrintable(display.why()));
        return 1;
    }
    qputenv("DISPLAY", display.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        InstallFontSubstitutes();
        QLocale::setDefault(QLocale::c());
        status = RUN_ALL_TESTS();
    }
    return status;
}
