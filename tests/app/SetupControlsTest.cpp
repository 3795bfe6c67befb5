// The spectrogram set-up, sensitivity and picture switches on the window: each control writes its
// key at once, the colour range is re-centred 5 s after a start, and a saved band edge restarts
// detection on the new band.
#include "EchoSamples.h"
#include "StationTestPeer.h"
#include "TestSupport.h"
#include "base/Numbers.h"
#include "platform/SpinEdit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

const TDateTime Start = EncodeDateTime(2025, 3, 5, 7, 0, 0, 0);

struct Station {
    FormFixture fx{Start};
    std::mt19937 gen{3};
    std::normal_distribution<double> noise{0.0, 300.0};
    double phase = 0;
    TForm1& create(const QByteArray& ini = {})
    {
        if (!ini.isEmpty())
            WriteAll(fx.root() + "pelorus.ini", ini);
        return fx.create();
    }
    // Buffers of receiver noise, so the noise level is known and the debug log runs.
    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(fx.deliverBuffer(Buffer700(gen, noise, phase, false)));
    }
    QString ini() const { return QString::fromLatin1(ReadAll(fx.root() + "pelorus.ini")); }
    bool iniHas(const QString& line) const { return ini().split("\r\n").contains(line); }
};

TEST(SetupControls, AFreshRootGetsItsSettingsFileWithTheSensitivity)
{
    Station s;
    TForm1& f = s.create();
    EXPECT_TRUE(s.iniHas("Sensitivity=50")) << s.ini().toStdString();
    EXPECT_EQ(f.TrackBar1->value(), 50);
    EXPECT_EQ(f.station().SensitivitySpan(), 50);
    EXPECT_DOUBLE_EQ(f.station().detector().InterPeaksMin(), 20.0);
}

TEST(SetupControls, FiveSecondsAfterTheStartTheStoredSpanIsRestoredOnTheNoise)
{
    struct Case {
        const char* stored;
        int span;
        const char* button;
    } cases[] = {{"15", 15, "RadioButton1"},
                 {"30", 30, "RadioButton3"},
                 {"20", 20, "RadioButton2"},
                 {"10", 20, "RadioButton2"}};
    for (const Case& c : cases) {
        Station s;
        TForm1& f = s.create(QByteArray("[Charts]\r\nSpectrogramAmplitudeSpan=") + c.stored +
                             "\r\nSpectrogramYMin=-200\r\nSpectrogramYMax=-100\r\n");
        s.passes(3);
        EXPECT_EQ(f.station().AmplitudeMin(), -200) << "the stored range holds until the timer fires";
        // The timer fires as the clock moves on to the next buffer, on the noise of the last pass.
        qint32 noise = 0;
        for (int i = 0; i < 5 && f.Timer3->enabled(); ++i) {
            noise = static_cast<qint32>(rnd(f.station().detector().AveragePower()));
            s.passes(1);
        }
        ASSERT_FALSE(f.Timer3->enabled()) << "one shot, about 5 s after the start";
        EXPECT_EQ(f.station().AmplitudeMin(), noise) << c.stored;
        EXPECT_EQ(f.station().AmplitudeMax() - f.station().AmplitudeMin(), c.span) << c.stored;
        EXPECT_TRUE(s.iniHas(QString("SpectrogramAmplitudeSpan=%1").arg(c.span))) << s.ini().toStdString();
        EXPECT_TRUE(s.iniHas(QString("SpectrogramYMin=%1").arg(f.station().AmplitudeMin())))
            << s.ini().toStdString();
        EXPECT_TRUE(s.iniHas(QString("SpectrogramYMax=%1").arg(f.station().AmplitudeMax())))
            << s.ini().toStdString();
        EXPECT_TRUE(f.findChild<QRadioButton*>(c.button)->isChecked()) << c.stored;
    }
}

TEST(SetupControls, ClickingTheSelectedSpanReCentresOnThePresentNoise)
{
    Station s;
    TForm1& f = s.create();
    s.passes(7);
    StationTestPeer::setAmplitudes(f.station(), 0, 0); // as if the noise had moved since
    f.RadioButton2->click();
    EXPECT_EQ(f.station().AmplitudeMin(), static_cast<qint32>(rnd(f.station().detector().AveragePower())));
    EXPECT_EQ(f.station().AmplitudeMax(), f.station().AmplitudeMin() + 20);
}

TEST(SetupControls, ABandEdgeIsSavedThroughItsPanelAndRestartsDetectionOnTheNewBand)
{
    Station s;
    TForm1& f = s.create();
    s.passes(3);
    const int opens = s.fx.driver->opens;

    // A lower edge above the upper one: the old one comes back, and the restart runs all the same.
    f.SpinEdit1->setValue(900);
    EXPECT_TRUE(f.Panel2->isVisibleTo(&f));
    EXPECT_FALSE(f.SpinEdit2->isEnabled());
    f.Panel2->click();
    EXPECT_EQ(f.SpinEdit1->value(), 600);
    EXPECT_EQ(f.station().StartFrequency(), 600);
    EXPECT_GT(s.fx.driver->opens, opens);
    EXPECT_FALSE(f.Panel2->isVisibleTo(&f));

    // After a second both edits can be edited again.
    s.passes(1);
    EXPECT_TRUE(f.SpinEdit1->isEnabled());
    EXPECT_TRUE(f.SpinEdit2->isEnabled());

    // A band of 650 to 750 Hz.
    f.SpinEdit1->setValue(650);
    f.Panel2->click();
    s.passes(2);
    f.SpinEdit2->setValue(750);
    f.Panel3->click();
    EXPECT_TRUE(s.iniHas("SpectrogramFMin=650")) << s.ini().toStdString();
    EXPECT_TRUE(s.iniHas("SpectrogramFMax=750")) << s.ini().toStdString();
    EXPECT_EQ(f.station().spectrum().start_bin(), rnd(650 / f.station().spectrum().SpectrumResol()));
    EXPECT_EQ(f.station().spectrum().stop_bin(), rnd(750 / f.station().spectrum().SpectrumResol()));
    s.passes(2);
    EXPECT_EQ(f.station().spectrum().Selected_Spectrum().size(),
              static_cast<size_t>(f.station().spectrum().stop_bin() - f.station().spectrum().start_bin()));

    // An upper edge above 2000 puts the old one back.
    f.SpinEdit2->setValue(2500);
    f.Panel3->click();
    EXPECT_EQ(f.SpinEdit2->value(), 750);
    EXPECT_EQ(f.station().StopFrequency(), 750);
}

TEST(SetupControls, TheTrackBarSetsThePeakSpacingAndDAndStoresItsPosition)
{
    Station s;
    TForm1& f = s.create();
    f.TrackBar1->setValue(100);
    EXPECT_DOUBLE_EQ(f.station().detector().InterPeaksMin(), 0.0);
    EXPECT_EQ(f.station().SensitivitySpan(), 0);
    EXPECT_TRUE(s.iniHas("Sensitivity=100")) << s.ini().toStdString();
    f.TrackBar1->setValue(40);
    EXPECT_DOUBLE_EQ(f.station().detector().InterPeaksMin(), 24.0);
    EXPECT_EQ(f.station().SensitivitySpan(), 60);
}

TEST(SetupControls, ThePictureSwitchesStoreTheirStateAtOnce)
{
    Station s;
    TForm1& f = s.create("[ImageSaveSettings]\r\nSaveBurstImages=True\r\nSaveSpectrograms=True\r\n");
    EXPECT_TRUE(f.CheckBox4->isChecked());
    EXPECT_TRUE(f.CheckBox1->isChecked());
    EXPECT_FALSE(f.CheckBox6->isChecked());
    f.CheckBox4->click(); // "Burst Pictures" off
    EXPECT_EQ(StationTestPeer::pictureSwitch(f.station(), PictureSwitch::BurstImages), "False");
    EXPECT_TRUE(s.iniHas("SaveBurstImages=False")) << s.ini().toStdString();
    f.CheckBox6->click(); // "Ping Pictures" on
    EXPECT_EQ(StationTestPeer::pictureSwitch(f.station(), PictureSwitch::PingImages), "True");
    EXPECT_TRUE(s.iniHas("SavePingImages=True")) << s.ini().toStdString();
}

// Each switch's caption is read whole in its box, with the installed face that stands in for the
// designed one.
TEST(SetupControls, ThePictureSwitchesShowTheirWholeCaptions)
{
    Station s;
    TForm1& f = s.create();
    for (QCheckBox* box : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5, f.CheckBox6})
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
}

} // namespace
