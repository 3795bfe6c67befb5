// "Audio > SDR receiver…" on a main window whose inputs are a scripted sound card and the SDR:
// the window is not modal, and applying its settings stores them in [SDR] and restarts the
// capture on the SDR, as choosing an input does.
#include "TestSupport.h"

#include "platform/SdrWaveIn.h"
#include "platform/WaveInChain.h"
#include "views/SdrReceiverDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(SdrReceiverDialog, ApplyingStoresTheSettingsAndRestartsOnTheSdr)
{
    QStringList opened;
    // No such device is there: the restart on it fails, and says so in the log.
    auto sdr = std::make_shared<SdrWaveInDriver>(SdrSettings{}, [&](const QString& args, QString& why) {
        opened << args;
        why = QStringLiteral("nothing is plugged in");
        return std::unique_ptr<SdrDevice>();
    });
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7),
                   [&](Environment& env) { env.waveIn = std::make_shared<WaveInChain>(env.waveIn, sdr); });
    TForm1& f = fx.create();
    EXPECT_EQ(f.SdrReceiver1->text(), QString::fromUtf8("SDR &receiver\u2026"));
    ASSERT_TRUE(f.SdrReceiver1->isEnabled());
    EXPECT_EQ(sdr->deviceNames(), QStringList()) << "no SDR is chosen yet";
    ASSERT_TRUE(fx.deliverBuffer());

    f.SdrReceiver1->trigger();
    SdrReceiverDialog* d = f.findChild<SdrReceiverDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_TRUE(d->tuning()->text().contains("not open")) << d->tuning()->text().toStdString();
    // Detection goes on while the window is open.
    ASSERT_TRUE(fx.deliverBuffer());

    d->device()->setEditText("driver=rtlsdr,serial=00000001");
    d->dial()->setValue(50'260'000);
    d->sampleRate()->setEditText("1024000");
    d->autoGain()->setChecked(false);
    d->gain()->setValue(29.7);
    d->ppm()->setValue(-2.5);
    d->applyButton()->click();
    DeliverPosted();

    EXPECT_EQ(opened, QStringList{"driver=rtlsdr,serial=00000001"});
    EXPECT_EQ(f.station().AudioIn1()->WaveDevice(), 1u);
    EXPECT_TRUE(d->isVisible()) << "applying leaves the window open";
    const QByteArray ini = ReadAll(fx.root() + "pelorus.ini");
    EXPECT_TRUE(ini.contains("[SDR]\r\nDevice=driver=rtlsdr,serial=00000001\r\nFrequency=50260000\r\n"
                             "SampleRate=1024000\r\nGain=29.7\r\nPPM=-2.5\r\n"))
        << ini.toStdString();
    EXPECT_TRUE(ini.contains("WaveDevice=1")) << ini.toStdString();
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.log")
                    .contains("no SDR device answers to 'driver=rtlsdr,serial=00000001'"));
}

TEST(SdrReceiverDialog, AReplayHasNoSdrToSetUp)
{
    FormFixture fx(EncodeDateTime(2024, 3, 5, 7));
    TForm1& f = fx.create();
    EXPECT_FALSE(f.SdrReceiver1->isEnabled());
}

} // namespace
