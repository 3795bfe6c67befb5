// The spectrogram set-up, the detection sensitivity and the picture switches in the lower right
// corner of the window: each control writes its setting at once, and the colour range is
// re-centred on the noise 5 s after every start.
#include "app/Unit1.h"
#include "platform/Fonts.h"
#include "platform/SpinEdit.h"
#include "views/SetupRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <functional>

namespace {

const QString SpinEditHint =
    QStringLiteral("Update the shown value, then click on the 'Save' button to validate");
constexpr int UpperEdgeMax = HighestBandEdge;
constexpr int LowerEdgeMax = 1995;

// Runs an action when a mouse button is pressed on the watched control, before its click.
class PressWatcher : public QObject {
public:
    PressWatcher(QObject* parent, std::function<void()> pressed)
        : QObject(parent), pressed_(std::move(pressed))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
};

// The track bar's position in a tip above its thumb, while it moves.
void ShowPositionTip(QSlider* bar)
{
    QStyleOptionSlider opt;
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

} // namespace

void TForm1::buildSetupControls()
{
    const QFont title = DesignFontPx(QStringLiteral("Segoe UI Semibold"), 13);
    const QFont plain = DesignFontPx(QStringLiteral("Segoe UI"), 11);
    QFont underlined = plain;
    underlined.setUnderline(true);
    auto label = [this](const char* name, const QString& text, int x, int y, const QFont& font) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto place = [this, &plain](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(plain);
        w->setGeometry(x, y, width, height);
    };

    // "Spectrogram Setup"
    Image10->setToolTip(QStringLiteral("Spectrogram Parameters"));
    Label10 = label("Label10", QStringLiteral("Spectrogram Setup"), 776, 391, title);
    Label11 = label("Label11", QStringLiteral("Color range [dB]"), 714, 414, underlined);
    RadioButton1 = new QRadioButton(QStringLiteral("15"), Panel1);
    place(RadioButton1, "RadioButton1", 716, 433, 48, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("20"), Panel1);
    place(RadioButton2, "RadioButton2", 716, 456, 48, 17);
    RadioButton3 = new QRadioButton(QStringLiteral("30"), Panel1);
    place(RadioButton3, "RadioButton3", 716, 480, 48, 17);
    Label12 = label("Label12", QStringLiteral("Frequency range [Hz]"), 864, 414, underlined);
    Label14 = label("Label14", QStringLiteral("High Freq."), 844, 442, plain);
    SpinEdit2 = new SpinEdit(Panel1);
    place(SpinEdit2, "SpinEdit2", 902, 440, 48, 22);
    SpinEdit2->SetRange(0, UpperEdgeMax);
    SpinEdit2->setValue(700);
    SpinEdit2->setToolTip(SpinEditHint);
    Panel3 = new QPushButton(QStringLiteral("Save"), Panel1);
    place(Panel3, "Panel3", 956, 441, 32, 16);
    Label13 = label("Label13", QStringLiteral("Low Freq."), 844, 469, plain);
    SpinEdit1 = new SpinEdit(Panel1);
    place(SpinEdit1, "SpinEdit1", 902, 467, 48, 22);
    SpinEdit1->SetRange(0, LowerEdgeMax);
    SpinEdit1->setValue(600);
    SpinEdit1->setToolTip(SpinEditHint);
    Panel2 = new QPushButton(QStringLiteral("Save"), Panel1);
    place(Panel2, "Panel2", 956, 468, 32, 16);
    for (QPushButton* save : {Panel2, Panel3}) {
        // A yellow panel that acts as a button. Like a panel it never takes the focus: the spin
        // edit beside it would keep the value typed into it only until it lost the focus, so a
        // click on "Save" would otherwise check the value clamped instead of the value typed.
        save->setFocusPolicy(Qt::NoFocus);
        save->setFlat(true);
        save->setAutoFillBackground(true);
        save->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #FFFF00; border: 1px solid #808080; }"));
        save->hide();
    }

    // "Save periodically"
    Image11->setToolTip(QStringLiteral("Saved Graph Data Selection"));
    Label15 = label("Label15", QStringLiteral("Save periodically"), 793, 520, title);
    auto box = [&](const char* name, const char* text, int x, int y, int width) {
        auto* b = new QCheckBox(QString::fromLatin1(text), Panel1);
        place(b, name, x, y, width, 17);
        return b;
    };
    CheckBox1 = box("CheckBox1", "Spectrogram (10 min)", 704, 543, 140);
    CheckBox2 = box("CheckBox2", "Colorgram (monthly)", 704, 566, 140);
    CheckBox3 = box("CheckBox3", "Daily BarGraph (daily)", 704, 589, 140);
    CheckBox4 = box("CheckBox4", "Burst Pictures", 843, 543, 150);
    CheckBox5 = box("CheckBox5", "Audio Freq. of det. (daily)", 843, 566, 150);
    CheckBox6 = box("CheckBox6", "Ping Pictures", 843, 589, 90);

    // Detection sensitivity
    Label7 = label("Label7", QStringLiteral("Detection sensitivity [%]"), 763, 615, title);
    Label2 = label("Label2", QStringLiteral("Low"), 717, 630, plain);
    TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
    place(TrackBar1, "TrackBar1", 741, 638, 210, 18);
    TrackBar1->setRange(0, 100);
    TrackBar1->setSingleStep(2);
    TrackBar1->setPageStep(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(10);
    TrackBar1->setValue(40);
    TrackBar1->setToolTip(QStringLiteral("Detection sensitivity"));
    Label3 = label("Label3", QStringLiteral("High"), 960, 630, plain);

    // Handlers: a programmatic change of a box or of the bar runs its handler as a click does.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    RadioButton1->installEventFilter(new PressWatcher(RadioButton1, [this] { RadioButton1MouseDown(); }));
    RadioButton2->installEventFilter(new PressWatcher(RadioButton2, [this] { RadioButton2MouseDown(); }));
    RadioButton3->installEventFilter(new PressWatcher(RadioButton3, [this] { RadioButton3MouseDown(); }));
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { SpinEdit2Change(); });
    connect(Panel2, &QPushButton::clicked, this, [this] { Panel2Click(); });
    connect(Panel3, &QPushButton::clicked, this, [this] { Panel3Click(); });
    connect(Timer4, &ClockTimer::timeout, this, [this] { Timer4Timer(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar1, &QSlider::sliderMoved, this, [this] { ShowPositionTip(TrackBar1); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
    connect(CheckBox6, &QCheckBox::toggled, this, [this] { CheckBox6Click(); });
}

void TForm1::RadioButton1Click()
{
    station_->ApplyColourSpan(15);
}

void TForm1::RadioButton2Click()
{
    station_->ApplyColourSpan(20);
}

void TForm1::RadioButton3Click()
{
    station_->ApplyColourSpan(30);
}

// Pressing the button that is already selected re-centres the range on the present noise.
void TForm1::RadioButton1MouseDown()
{
    RadioButton1Click();
}

void TForm1::RadioButton2MouseDown()
{
    RadioButton2Click();
}

void TForm1::RadioButton3MouseDown()
{
    RadioButton3Click();
}

void TForm1::ShowColourSpan()
{
    const qint32 span = station_->ColourSpanShown();
    QRadioButton* button = span == 15 ? RadioButton1 : span == 30 ? RadioButton3 : RadioButton2;
    button->setChecked(true);
}

void TForm1::SpinEdit1Change()
{
    // The start-up sets the edits from the settings: that is no edit of the observer's.
    if (station_->recorder().LineCounter() < 2)
        return;
    Panel2->show();
    SpinEdit2->setEnabled(false);
}

void TForm1::SpinEdit2Change()
{
    if (station_->recorder().LineCounter() < 2)
        return;
    Panel3->show();
    SpinEdit1->setEnabled(false);
}

void TForm1::Panel2Click()
{
    SpinEdit1->setValue(station_->SaveLowerEdge(SpinEdit1->value(), SpinEdit2->value()));
    SpinEdit1->setEnabled(false);
    Panel2->hide();
    station_->HotRestart();
    Timer4->setEnabled(true);
}

void TForm1::Panel3Click()
{
    SpinEdit2->setValue(station_->SaveUpperEdge(SpinEdit2->value(), SpinEdit1->value(), UpperEdgeMax));
    SpinEdit2->setEnabled(false);
    Panel3->hide();
    station_->HotRestart();
    Timer4->setEnabled(true);
}

void TForm1::Timer4Timer()
{
    SpinEdit1->setEnabled(true);
    SpinEdit2->setEnabled(true);
    Panel2->hide();
    Panel3->hide();
    Timer4->setEnabled(false);
}

void TForm1::TrackBar1Change()
{
    station_->TrackBar1Change(TrackBar1->value());
}

namespace {
// Each picture switch's box.
struct SwitchBox {
    QCheckBox* TForm1::*box;
    PictureSwitch which;
};
const SwitchBox SwitchBoxes[] = {
    {&TForm1::CheckBox1, PictureSwitch::Spectrograms},     {&TForm1::CheckBox2, PictureSwitch::Colorgrams},
    {&TForm1::CheckBox3, PictureSwitch::DailyRatesCharts}, {&TForm1::CheckBox4, PictureSwitch::BurstImages},
    {&TForm1::CheckBox5, PictureSwitch::FMaxCharts},       {&TForm1::CheckBox6, PictureSwitch::PingImages},
};
} // namespace

void TForm1::StorePictureSwitch(QCheckBox* box)
{
    for (const SwitchBox& p : SwitchBoxes)
        if (this->*p.box == box)
            station_->SetPictureSwitch(p.which, box->isChecked());
}

void TForm1::CheckBox1Click()
{
    StorePictureSwitch(CheckBox1);
}

void TForm1::CheckBox2Click()
{
    StorePictureSwitch(CheckBox2);
}

void TForm1::CheckBox3Click()
{
    StorePictureSwitch(CheckBox3);
}

void TForm1::CheckBox4Click()
{
    StorePictureSwitch(CheckBox4);
}

void TForm1::CheckBox5Click()
{
    StorePictureSwitch(CheckBox5);
}

void TForm1::CheckBox6Click()
{
    StorePictureSwitch(CheckBox6);
}

void TForm1::ShowControlsFromStation()
{
    // What the station holds, shown without running the controls' handlers: the station has
    // written whatever a change of a control would have written.
    {
        const QSignalBlocker block(TrackBar1);
        TrackBar1->setValue(station_->SliderPosition());
    }
    // The band edits do run theirs: before the debug log's second line they ignore the change.
    SpinEdit1->setValue(station_->StartFrequency());
    SpinEdit2->setValue(station_->StopFrequency());
    for (const SwitchBox& p : SwitchBoxes) {
        const QSignalBlocker block(this->*p.box);
        (this->*p.box)->setChecked(station_->PictureSwitchOn(p.which));
    }
    ShowUploadSwitch();
    // One About box for the whole run: a hot restart keeps the one there is.
    if (!AboutBox) {
        AboutBox = std::make_unique<TAboutForm>();
        AboutBox->move(geometry().center() - AboutBox->rect().center());
        AboutBox->hide();
    }
}
