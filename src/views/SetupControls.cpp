/*
 * Builds the set-up controls at fixed pixel places on one panel and returns plain pointers to
 * them; the panel owns them as its children, so the pointers last only as long as they do. No
 * radio button or check box is ticked here and no signal is connected: both are left to the
 * caller. Two helpers go with them, one running an action on a mouse press before the control
 * reacts, the other showing a slider's value above its thumb.
 */
#include "views/SetupControls.h"

#include "platform/Fonts.h"
#include "platform/SpinEdit.h"
#include "views/SetupRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

namespace {

const QString SpinEditHint =
    QStringLiteral("Update the shown value, then click on the 'Save' button to validate");

// Runs an action when a mouse button is pressed on the watched control, before its click.
class PressWatcher : public QObject {
public:
    PressWatcher(QObject* parent, std::function<void()> pressed)
        : QObject(parent), pressed_(std::move(pressed))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A double click's second press arrives as another event type and does not run the action,
        // nor does the keyboard. The action must not delete the control, because this watcher, its
        // child, is still in use below.
        if (event->type() == QEvent::MouseButtonPress)
            pressed_();
        // The base class returns false, so the press still reaches the control.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
};

} // namespace

// The watcher is the control's child and goes with it, so whatever `pressed` refers to must live
// as long. A second call adds a second action, which runs first.
void OnPress(QWidget* control, std::function<void()> pressed)
{
    control->installEventFilter(new PressWatcher(control, std::move(pressed)));
}

void ShowPositionTip(QSlider* bar)
{
    QStyleOptionSlider opt;
    // initFrom() copies only the state common to widgets. Orientation, range and position are
    // filled in by hand, because the style works out the thumb's rectangle from them.
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->value();
    opt.sliderValue = bar->value();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar);
    QToolTip::showText(bar->mapToGlobal(QPoint(thumb.center().x(), thumb.top() - 24)),
                       QString::number(bar->value()), bar);
}

// Call it before the panel is first shown, since Qt keeps children added to a visible widget
// hidden until they are shown themselves.
SetupControls BuildSetupControls(QWidget* panel, QWidget* setupFrame, QWidget* switchesFrame)
{
    SetupControls c;
    const QFont title = DesignFontPx(QStringLiteral("Segoe UI Semibold"), 13);
    const QFont plain = DesignFontPx(QStringLiteral("Segoe UI"), 11);
    QFont underlined = plain;
    underlined.setUnderline(true);
    auto label = [panel](const char* name, const QString& text, int x, int y, const QFont& font) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    // The size is fixed, unlike a label's, so a longer text needs a wider place or is cut off.
    auto place = [&plain](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(plain);
        w->setGeometry(x, y, width, height);
    };

    // "Spectrogram Setup"
    setupFrame->setToolTip(QStringLiteral("Spectrogram Parameters"));
    c.Label10 = label("Label10", QStringLiteral("Spectrogram Setup"), 776, 391, title);
    c.Label11 = label("Label11", QStringLiteral("Color range [dB]"), 714, 414, underlined);
    // Sharing a parent is what makes the three exclusive; another radio button put on this panel
    // would join them.
    c.RadioButton1 = new QRadioButton(QStringLiteral("15"), panel);
    place(c.RadioButton1, "RadioButton1", 716, 433, 48, 17);
    c.RadioButton2 = new QRadioButton(QStringLiteral("20"), panel);
    place(c.RadioButton2, "RadioButton2", 716, 456, 48, 17);
    c.RadioButton3 = new QRadioButton(QStringLiteral("30"), panel);
    place(c.RadioButton3, "RadioButton3", 716, 480, 48, 17);
    c.Label12 = label("Label12", QStringLiteral("Frequency range [Hz]"), 864, 414, underlined);
    c.Label14 = label("Label14", QStringLiteral("High Freq."), 844, 442, plain);
    // Qt's tab order follows creation, so the upper edge is reached before the lower one.
    c.SpinEdit2 = new SpinEdit(panel);
    place(c.SpinEdit2, "SpinEdit2", 902, 440, 48, 22);
    c.SpinEdit2->SetRange(0, UpperEdgeMax);
    c.SpinEdit2->setValue(700);
    c.SpinEdit2->setToolTip(SpinEditHint);
    c.Panel3 = new QPushButton(QStringLiteral("Save"), panel);
    place(c.Panel3, "Panel3", 956, 441, 32, 16);
    c.Label13 = label("Label13", QStringLiteral("Low Freq."), 844, 469, plain);
    c.SpinEdit1 = new SpinEdit(panel);
    place(c.SpinEdit1, "SpinEdit1", 902, 467, 48, 22);
    // The limit of 1995 leaves 5 Hz below the highest upper edge, 2000.
    c.SpinEdit1->SetRange(0, LowerEdgeMax);
    c.SpinEdit1->setValue(600);
    c.SpinEdit1->setToolTip(SpinEditHint);
    c.Panel2 = new QPushButton(QStringLiteral("Save"), panel);
    place(c.Panel2, "Panel2", 956, 468, 32, 16);
    for (QPushButton* save : {c.Panel2, c.Panel3}) {
        // A yellow panel that acts as a button. Like a panel it never takes the focus: the spin
        // edit beside it would keep the value typed into it only until it lost the focus, so a
        // click on "Save" would otherwise check the value clamped instead of the value typed.
        save->setFocusPolicy(Qt::NoFocus);
        save->setFlat(true);
        save->setAutoFillBackground(true);
        save->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #FFFF00; border: 1px solid #808080; }"));
        // An explicit hide() holds when the panel is shown, so the button appears only after a
        // show() of its own.
        save->hide();
    }

    // "Save periodically"
    switchesFrame->setToolTip(QStringLiteral("Saved Graph Data Selection"));
    c.Label15 = label("Label15", QStringLiteral("Save periodically"), 793, 520, title);
    auto box = [&](const char* name, const char* text, int x, int y, int width) {
        auto* b = new QCheckBox(QString::fromLatin1(text), panel);
        place(b, name, x, y, width, 17);
        return b;
    };
    c.CheckBox1 = box("CheckBox1", "Spectrogram (10 min)", 704, 543, 140);
    c.CheckBox2 = box("CheckBox2", "Colorgram (monthly)", 704, 566, 140);
    c.CheckBox3 = box("CheckBox3", "Daily BarGraph (daily)", 704, 589, 140);
    c.CheckBox4 = box("CheckBox4", "Burst Pictures", 843, 543, 150);
    c.CheckBox5 = box("CheckBox5", "Audio Freq. of det. (daily)", 843, 566, 150);
    c.CheckBox6 = box("CheckBox6", "Ping Pictures", 843, 589, 90);

    // Detection sensitivity
    c.Label7 = label("Label7", QStringLiteral("Detection sensitivity [%]"), 763, 615, title);
    c.Label2 = label("Label2", QStringLiteral("Low"), 717, 630, plain);
    c.TrackBar1 = new QSlider(Qt::Horizontal, panel);
    place(c.TrackBar1, "TrackBar1", 741, 638, 210, 18);
    c.TrackBar1->setRange(0, 100);
    c.TrackBar1->setSingleStep(2);
    c.TrackBar1->setPageStep(10);
    c.TrackBar1->setTickPosition(QSlider::TicksBelow);
    c.TrackBar1->setTickInterval(10);
    // No handler can be connected yet, so setting the design values here triggers nothing in the
    // window.
    c.TrackBar1->setValue(40);
    c.TrackBar1->setToolTip(QStringLiteral("Detection sensitivity"));
    c.Label3 = label("Label3", QStringLiteral("High"), 960, 630, plain);
    return c;
}
