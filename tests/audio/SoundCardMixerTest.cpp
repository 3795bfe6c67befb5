// The mixer of the sound card, against a real sound server with two inputs: the list names the
// inputs as the server describes them, in the capture driver's order, and keeps its numbering
// when the server's default input changes.
#include "SoundServer.h"

#include "audio/AMixer2.h"
#include "platform/QtAudioMixer.h"
#include "platform/QtAudioWaveIn.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using SoundCardMixer = StationSoundServerTest;

TEST_F(SoundCardMixer, InputsAreListedByTheServersDescriptions)
{
    auto driver = std::make_shared<QtAudioWaveInDriver>();
    QtAudioMixer devices(driver);
    TAudioMixer2 mixer(devices);
    const QStringList expected{"Mixer 0:Receiver", "Mixer 1:Second"};
    EXPECT_EQ(InputEntries(mixer), expected);
    EXPECT_EQ(driver->deviceNames(), (QStringList{"Receiver", "Second"}));

    // One destination, the line the device records from, with the capture volume Qt offers.
    ASSERT_EQ(mixer.Destinations().Count(), 1);
    const TMixerDestination& line = *mixer.Destinations().Items(0);
    EXPECT_EQ(line.Data().name, "Second");
    EXPECT_EQ(line.Data().shortName, "second_input");
    EXPECT_EQ(line.Data().targetDevice, 1u);
    EXPECT_EQ(line.Connections().Count(), 0);
    ASSERT_EQ(line.Controls().Count(), 1);
    EXPECT_EQ(line.Controls().Items(0)->kind, Mixer::ControlKind::Volume);

    // Which input the server takes by default does not move the numbers.
    for (const char* source : {"second_input", "receiver_input"}) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"),
                                    {QStringLiteral("set-default-source"), QString::fromLatin1(source)}),
                  0);
        EXPECT_EQ(InputEntries(mixer), expected) << "default " << source;
    }
}

} // namespace
