// The main window used as an observer uses it, under a real X server: a number typed into a
// band edge and saved with a mouse click on its yellow panel, and the menus reached from the
// keyboard.
#include "EchoSamples.h"
#include "TestSupport.h"
#include "Waiting.h"
#include "platform/SpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Input through the X server, as the devices send it; false when xdotool failed.
bool Xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ClickAt(QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    return Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// A station on the display, its window shown and active, that has run long enough for its
// band edits to take the observer's edits.
struct ShownStation {
    FormFixture fx{EncodeDateTime(2025, 3, 5, 7, 0)};
    std::mt19937 gen{3};
    std::normal_distribution<double> noise{0.0, 300.0};
    double phase = 0;
    TForm1* form = nullptr;

    bool bringUp()
    {
        WriteAll(fx.root() + "pelorus.ini", "[Charts]\r\nSpectrogramFMin=600\r\nSpectrogramFMax=800\r\n");
        form = &fx.create();
        for (int i = 0; i < 3; ++i)
            if (!fx.deliverBuffer(Buffer700(gen, noise, phase, false)))
                return false;
        form->show();
        form->raise();
        form->activateWindow();
        return WaitFor([&] { return QApplication::activeWindow() == form && form->isVisible(); }, 10000);
    }
    QString ini() const { return QString::fromLatin1(ReadAll(fx.root() + "pelorus.ini")); }
};

} // namespace

// The panel must not take the focus: the spin edit would clamp the number on losing it, and
// the save would check 2000 instead of the 2500 typed. Either way the old edge comes back.
TEST(WindowInput, ABandEdgeTypedOutOfRangeAndSavedWithTheMouseKeepsTheOldEdge)
{
    struct Case {
        const char* name;
        SpinEdit* TForm1::*edit;
        QPushButton* TForm1::*save;
        const char* typed;
        int kept;
        const char* key;
    } cases[] = {
        {"high above 2000", &TForm1::SpinEdit2, &TForm1::Panel3, "2500", 800, "SpectrogramFMax"},
        {"low below 0", &TForm1::SpinEdit1, &TForm1::Panel2, "-5", 600, "SpectrogramFMin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownStation s;
        ASSERT_TRUE(s.bringUp()) << "the window never became active";
        SpinEdit* edit = s.form->*c.edit;
        QPushButton* save = s.form->*c.save;

        ASSERT_TRUE(ClickAt(edit));
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }, 5000));
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+a"}));
        ASSERT_TRUE(Xdotool({"type", "--delay", "30", "--", c.typed}));
        ASSERT_TRUE(WaitFor([&] { return edit->text() == c.typed && save->isVisible(); }, 5000))
            << edit->text().toStdString();

        ASSERT_TRUE(ClickAt(save));
        ASSERT_TRUE(WaitFor([&] { return !save->isVisible(); }, 5000)) << "the click never reached the panel";
        EXPECT_EQ(edit->value(), c.kept);
        EXPECT_EQ(c.edit == &TForm1::SpinEdit2 ? s.form->station().StopFrequency()
                                               : s.form->station().StartFrequency(),
                  c.kept);
        EXPECT_TRUE(s.ini().split("\r\n").contains(QString("%1=%2").arg(c.key).arg(c.kept)))
            << s.ini().toStdString();
    }
}

// Alt and a menu's underlined letter open it, and F10 the first one; a command's letter then
// runs it.
TEST(WindowInput, TheMenusOpenFromTheKeyboard)
{
    ShownStation s;
    ASSERT_TRUE(s.bringUp()) << "the window never became active";
    struct Case {
        const char* keys;
        QMenu* TForm1::*menu;
    } cases[] = {{"alt+d", &TForm1::Detection1},
                 {"alt+a", &TForm1::Audio1},
                 {"alt+r", &TForm1::RMOB1},
                 {"F10", &TForm1::Detection1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QMenu* menu = s.form->*c.menu;
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", c.keys}));
        EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
        ASSERT_TRUE(Xdotool({"key", "Escape"}));
        // Escape closes the menu and leaves the bar highlighted; a second one leaves the bar.
        ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
        ASSERT_TRUE(Xdotool({"key", "Escape"}));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == s.form; }, 5000));
    }

    // "Detection", then "Stop" by its letter: detection stops.
    ASSERT_TRUE(s.form->station().DetectionWanted());
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "alt+d"}));
    ASSERT_TRUE(WaitFor([&] { return s.form->Detection1->isVisible(); }, 5000));
    ASSERT_TRUE(Xdotool({"key", "t"}));
    EXPECT_TRUE(WaitFor([&] { return !s.form->station().DetectionWanted(); }, 5000));
    EXPECT_TRUE(s.form->Action_Start->isEnabled());
}
