// The spectrogram set-up, the detection sensitivity and the picture switches in the lower right
// corner of the window: each control writes its setting at once, and the colour range is
// re-centred on the noise 5 s after every start.
#include "views/SetupControls.h"
#include "app/Unit1.h"

#include "platform/SpinEdit.h"
#include "views/SetupRules.h"
#include <QFrame>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

void TForm1::buildSetupControls()
{
    const SetupControls c = BuildSetupControls(Panel1, Image10, Image11);
    Label10 = c.Label10;
    Label11 = c.Label11;
    Label12 = c.Label12;
    Label13 = c.Label13;
    Label14 = c.Label14;
    Label15 = c.Label15;
    Label7 = c.Label7;
    Label2 = c.Label2;
    Label3 = c.Label3;
    RadioButton1 = c.RadioButton1;
    RadioButton2 = c.RadioButton2;
    RadioButton3 = c.RadioButton3;
    SpinEdit1 = c.SpinEdit1;
    SpinEdit2 = c.SpinEdit2;
    Panel2 = c.Panel2;
    Panel3 = c.Panel3;
    CheckBox1 = c.CheckBox1;
    CheckBox2 = c.CheckBox2;
    CheckBox3 = c.CheckBox3;
    CheckBox4 = c.CheckBox4;
    CheckBox5 = c.CheckBox5;
    CheckBox6 = c.CheckBox6;
    TrackBar1 = c.TrackBar1;

    // Handlers: a programmatic change of a box or of the bar runs its handler as a click does.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    OnPress(RadioButton1, [this] { RadioButton1MouseDown(); });
    OnPress(RadioButton2, [this] { RadioButton2MouseDown(); });
    OnPress(RadioButton3, [this] { RadioButton3MouseDown(); });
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
