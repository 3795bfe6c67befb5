// The input selection on a main window over a scripted device list: the drop-down's entries,
// the choice stored and applied by a hot restart, no input at all, and a stored input that has
// gone.
#include "TestSupport.h"

#include "platform/ScriptedMixer.h"

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

const TDateTime Start = EncodeDateTime(2024, 3, 5, 7, 15);

QStringList Entries(const QComboBox* box)
{
    QStringList l;
    for (int i = 0; i < box->count(); ++i)
        l << box->itemText(i);
    return l;
}

bool Running(const TForm1& f)
{
    return !f.Action_Start->isEnabled() && f.Action_Stop->isEnabled();
}

TEST(InputSelection, ChoosingTheSecondInputStoresItAndRestartsOnIt)
{
    FormFixture fx(Start);
    fx.driver->setDeviceNames({"A", "B"});
    TForm1& f = fx.create();
    EXPECT_TRUE(f.ComboBox1->isHidden());
    EXPECT_EQ(f.ComboBox1->geometry(), QRect(48, -5, 257, 21));
    ASSERT_TRUE(f.Mixer1->isEnabled());
    ASSERT_TRUE(fx.deliverBuffer());

    f.Mixer1->trigger();
    EXPECT_FALSE(f.ComboBox1->isHidden());
    EXPECT_EQ(Entries(f.ComboBox1), (QStringList{"Mixer 0:A", "Mixer 1:B"}));
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0) << "the first entry is shown";
    EXPECT_EQ(fx.driver->lastDevice, 0u) << "selecting the first entry is not a choice";
    // Detection stays stopped while the list is shown; the menu is left as it was.
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_TRUE(Running(f));
    // The spectrogram stands still: the bar says why, instead of the latest news.
    EXPECT_EQ(f.StatusBar1->currentMessage(),
              "Detection paused until an audio input is chosen from the list.");
    const int opens = fx.driver->opens;
    for (int s = 0; s < 120; ++s) {
        fx.clock->advanceMs(1000);
        DeliverPosted();
    }
    EXPECT_EQ(fx.driver->opens, opens) << "the watchdog brought detection back";

    Q_EMIT f.ComboBox1->activated(1);
    EXPECT_TRUE(f.ComboBox1->isHidden());
    EXPECT_EQ(f.station().WD(), 1);
    EXPECT_EQ(f.station().AudioIn1()->WaveDevice(), 1u);
    EXPECT_EQ(fx.driver->lastDevice, 1u);
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_TRUE(Running(f));
    EXPECT_TRUE(ReadAll(fx.root() + "pelorus.ini").contains("[Audio]\r\nWaveDevice=1"));
    EXPECT_TRUE(fx.deliverBuffer());
    EXPECT_TRUE(f.StatusBar1->currentMessage().isEmpty());

    // The next start of the program opens the stored input.
    fx.form.reset();
    TForm1& again = fx.create();
    EXPECT_EQ(again.station().WD(), 1);
    EXPECT_EQ(fx.driver->lastDevice, 1u);
    EXPECT_TRUE(again.station().AudioIn1()->DeviceOpen());
}

// A restart while the list is open (a band edge saved) runs detection again: the bar no longer
// says it waits for a choice.
TEST(InputSelection, ARestartWhileTheListIsOpenEndsThePause)
{
    FormFixture fx(Start);
    fx.driver->setDeviceNames({"A", "B"});
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    f.Mixer1->trigger();
    ASSERT_TRUE(f.StatusBar1->currentMessage().contains("paused"));
    f.HotRestart();
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_FALSE(f.StatusBar1->currentMessage().contains("paused"))
        << f.StatusBar1->currentMessage().toStdString();
}

TEST(InputSelection, WithNoInputTheListIsEmptyAndDetectionStaysStopped)
{
    FormFixture fx(Start);
    fx.driver->setDeviceNames({});
    TForm1& f = fx.create();
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    // The watchdog retries the capture that has no device...
    fx.clock->advanceMs(6000);
    DeliverPosted();
    ASSERT_TRUE(f.StatusBar1->currentMessage().contains("the watchdog is retrying"))
        << f.StatusBar1->currentMessage().toStdString();
    // ...until the list is opened: then it is off, and the bar says there is nothing to choose.
    f.Mixer1->trigger();
    EXPECT_FALSE(f.ComboBox1->isHidden());
    EXPECT_EQ(f.ComboBox1->count(), 0);
    EXPECT_TRUE(
        f.StatusBar1->currentMessage().startsWith("No audio input is there to choose from. Detection is "
                                                  "paused; choose Detection > Stop, then Start"))
        << f.StatusBar1->currentMessage().toStdString();
    EXPECT_FALSE(f.StatusBar1->currentMessage().contains("watchdog"));
    const int opens = fx.driver->opens;
    fx.clock->advanceMs(300000);
    DeliverPosted();
    EXPECT_EQ(fx.driver->opens, opens);
    EXPECT_FALSE(ReadAll(fx.root() + "pelorus.ini").contains("WaveDevice"));

    // "Stop" and "Start" is the way back, and an input that has come by then is used.
    fx.driver->setDeviceNames({"USB"});
    f.Action_Stop->trigger();
    f.Action_Start->trigger();
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_FALSE(f.StatusBar1->currentMessage().contains("paused"))
        << f.StatusBar1->currentMessage().toStdString();
}

TEST(InputSelection, AStoredInputThatHasGoneGivesWayToTheFirstAndTheStatusBarSaysSo)
{
    const struct {
        const char* stored;
        QStringList devices;
        quint32 opened;
        const char* status; // empty: nothing to say
    } cases[] = {
        {"1", {"A", "B"}, 1, ""},
        {"2", {"A", "B"}, 0, "Audio input 2 is not there any more; using Mixer 0:A."},
        {"5", {"Receiver"}, 0, "Audio input 5 is not there any more; using Mixer 0:Receiver."},
        {"1", {}, 1, "Audio input 1 is not there, and no other input is."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " of " + c.devices.join(",").toStdString());
        FormFixture fx(Start);
        fx.driver->setDeviceNames(c.devices);
        WriteAll(fx.root() + "pelorus.ini", QByteArray("[Audio]\r\nWaveDevice=") + c.stored + "\r\n");
        TForm1& f = fx.create();
        EXPECT_EQ(fx.driver->lastDevice, c.opened);
        EXPECT_EQ(f.StatusBar1->currentMessage(), c.status);
        const QByteArray log = ReadAll(fx.root() + "pelorus.log");
        if (*c.status)
            EXPECT_TRUE(log.contains(c.status));
        else
            EXPECT_FALSE(log.contains("is not there"));
        if (!c.devices.isEmpty()) {
            EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
            EXPECT_TRUE(fx.deliverBuffer()) << "detection runs on the input used";
        }
        // The observer's number stays in the settings for the day the input comes back.
        EXPECT_TRUE(ReadAll(fx.root() + "pelorus.ini").contains(QByteArray("WaveDevice=") + c.stored));
    }
}

TEST(InputSelection, AnInputThatCannotBeOpenedKeepsItsOwnNameInTheList)
{
    FormFixture fx(Start, [](Environment& env) {
        auto mixer = std::make_shared<ScriptedMixerDriver>(env.waveIn);
        mixer->failingOpens[1] = -1;
        env.mixer = mixer;
    });
    fx.driver->setDeviceNames({"A", "B", "C"});
    TForm1& f = fx.create();
    f.Mixer1->trigger();
    EXPECT_EQ(Entries(f.ComboBox1), (QStringList{"Mixer 0:A", "Mixer 1:B", "Mixer 2:C"}));
}

} // namespace
