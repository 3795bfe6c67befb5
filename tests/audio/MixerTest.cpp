// The mixer component over a scripted device list: the input list it gives, the tree of lines
// and controls it builds, what it does with devices that fail, and whose notifications it passes.
#include "TestBasics.h"

#include "audio/AMixer2.h"
#include "platform/ScriptedMixer.h"
#include "platform/ScriptedWaveIn.h"

#include <gtest/gtest.h>

namespace {

using namespace Mixer;

// The name list and the mixer driver built over it. The driver is declared before the mixer
// because members are initialised in that order and the mixer's constructor takes it. Tests keep
// using the driver to change the device names under a mixer that already exists.
struct Devices {
    explicit Devices(QStringList names)
        : driver(std::make_shared<ScriptedWaveInDriver>(std::move(names))), mixer(driver)
    {
    }
    std::shared_ptr<ScriptedWaveInDriver> driver;
    ScriptedMixerDriver mixer;
};

TEST(Mixer, InputListNamesEveryCaptureDeviceByPosition)
{
    // The last case repeats a name and ends with an empty one: the position in front keeps the two
    // equal names apart, and the nameless device still gets its entry, "Mixer 2:".
    const struct {
        QStringList devices;
        QStringList entries;
    } cases[] = {
        {{"A", "B"}, {"Mixer 0:A", "Mixer 1:B"}},
        {{}, {}},
        {{"Receiver"}, {"Mixer 0:Receiver"}},
        {{"Line In (USB)", "Line In (USB)", ""},
         {"Mixer 0:Line In (USB)", "Mixer 1:Line In (USB)", "Mixer 2:"}},
    };
    for (const auto& c : cases) {
        Devices d(c.devices);
        TAudioMixer2 mixer(d.mixer);
        EXPECT_EQ(InputEntries(mixer), c.entries) << c.devices.join(",").toStdString();
        // Left with the last one selected, or none at all.
        EXPECT_EQ(mixer.MixerId(), c.devices.size() - 1);
        // The count is of mixers open now, not of opens made: after a walk over four devices it is
        // still 1, so each selection has to close the one before it.
        EXPECT_EQ(d.mixer.openCount(), c.devices.isEmpty() ? 0 : 1);
    }
}

TEST(Mixer, CreationSelectsTheFirstMixerAndNoneWhenThereIsNone)
{
    Devices two({"A", "B"});
    TAudioMixer2 mixer(two.mixer);
    EXPECT_EQ(mixer.MixersCount(), 2);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.ProductName(), "A");
    EXPECT_EQ(mixer.Manufacturer(), "0 = Unknown");
    // Every wave input device records from one destination of its own.
    ASSERT_EQ(mixer.Destinations().Count(), 1);
    EXPECT_EQ(mixer.Destinations().Items(0)->Data().kind, LineKind::CaptureDestination);
    EXPECT_EQ(mixer.Destinations().Items(0)->Data().targetDevice, 0u);
    mixer.setMixerId(1);
    EXPECT_EQ(mixer.Destinations().Items(0)->Data().targetDevice, 1u);
    // One past the end and one before the start both give null rather than an error, so a caller
    // can test the pointer instead of the count.
    EXPECT_EQ(mixer.Destinations().Items(1), nullptr);
    EXPECT_EQ(mixer.Destinations().Items(-1), nullptr);

    // Numbers out of range change nothing.
    for (qint32 n : {-1, 2, 7}) {
        // Mixer 1 is selected at this point, so a fall back to the first mixer would show as well
        // as a change to none. With two devices, 2 is the first number beyond the list.
        mixer.setMixerId(n);
        EXPECT_EQ(mixer.MixerId(), 1);
        EXPECT_EQ(mixer.ProductName(), "B");
    }

    Devices none({});
    TAudioMixer2 empty(none.mixer);
    EXPECT_EQ(empty.MixersCount(), 0);
    EXPECT_EQ(empty.MixerId(), -1);
    EXPECT_EQ(empty.Destinations().Count(), 0);
    // With no devices, not even a failed attempt to open one is made.
    EXPECT_TRUE(none.mixer.opens.empty());
}

Line MakeLine(quint32 destination, quint32 lineId, const QString& name, quint32 source = 0)
{
    Line l;
    l.destination = destination;
    l.source = source;
    l.lineId = lineId;
    l.name = name;
    return l;
}

Control MakeControl(quint32 id, ControlKind kind, const QString& name)
{
    Control c;
    c.controlId = id;
    c.kind = kind;
    c.name = name;
    c.maximum = 65535;
    return c;
}

TEST(Mixer, TreeHoldsWhatTheSystemCouldDescribe)
{
    Devices d({"Card"});
    // The ids are held in variables because the same line is named twice: once in the tree and
    // once in the lists of failures. Sources are numbered within their destination, so the Aux
    // line of destination 1 starts again at 0.
    const quint32 rec = DeviceListMixer::DestinationLineId(0);
    const quint32 mon = DeviceListMixer::DestinationLineId(1);
    const quint32 bare = DeviceListMixer::DestinationLineId(2);
    const quint32 mic = DeviceListMixer::SourceLineId(0, 0);
    const quint32 line = DeviceListMixer::SourceLineId(0, 1);
    const quint32 cd = DeviceListMixer::SourceLineId(0, 2);
    const quint32 aux = DeviceListMixer::SourceLineId(1, 0);
    // The tree and the failures are set before the mixer component is created, since creation
    // already selects device 0 and reads its lines.
    d.mixer.trees[0] = LineTree{
        {MakeLine(0, rec, "Recording"),
         {MakeControl(1, ControlKind::Volume, "Recording volume"), MakeControl(2, ControlKind::Mute, "Mute")},
         {{MakeLine(0, mic, "Microphone", 0), {MakeControl(3, ControlKind::Volume, "Mic volume")}},
          {MakeLine(0, line, "Line", 1), {}},
          {MakeLine(0, cd, "CD", 2), {MakeControl(4, ControlKind::Volume, "CD volume")}}}},
        {MakeLine(1, mon, "Monitor"),
         {MakeControl(5, ControlKind::Volume, "Monitor volume")},
         {{MakeLine(1, aux, "Aux", 0), {MakeControl(6, ControlKind::Mute, "Aux mute")}}}},
        {MakeLine(2, bare, "Bare"), {}, {}},
    };
    // One source and one destination, so that both levels of the tree meet a line without a
    // description.
    d.mixer.undescribableLines = {line, mon};
    d.mixer.unreadableControls = {cd};

    TAudioMixer2 mixer(d.mixer);
    // This is the number of destinations the device reports, Monitor included, so it can be larger
    // than the count of the tree, which is 2 here.
    EXPECT_EQ(mixer.NumberOfLine(), 3);
    const TMixerDestinations& tree = mixer.Destinations();
    // The monitor destination cannot be described: it is left out with its sources.
    ASSERT_EQ(tree.Count(), 2);
    const TMixerDestination& recording = *tree.Items(0);
    EXPECT_EQ(recording.Data().name, "Recording");
    ASSERT_EQ(recording.Controls().Count(), 2);
    EXPECT_EQ(recording.Controls().Items(0)->name, "Recording volume");
    EXPECT_EQ(recording.Controls().Items(1)->kind, ControlKind::Mute);
    EXPECT_EQ(recording.Controls().Items(2), nullptr);
    // The line source cannot be described; the CD's controls cannot be read.
    ASSERT_EQ(recording.Connections().Count(), 2);
    EXPECT_EQ(recording.Connections().Items(0)->Data().name, "Microphone");
    ASSERT_EQ(recording.Connections().Items(0)->Controls().Count(), 1);
    EXPECT_EQ(recording.Connections().Items(0)->Controls().Items(0)->controlId, 3u);
    // The lines that remain close up: CD is source 2 of the device but item 1 here, as Line was
    // dropped. An item's index is therefore not its source number.
    EXPECT_EQ(recording.Connections().Items(1)->Data().name, "CD");
    EXPECT_EQ(recording.Connections().Items(1)->Controls().Count(), 0);
    EXPECT_EQ(recording.Connections().Items(2), nullptr);
    // A destination without sources or controls has empty lists.
    const TMixerDestination& bareLine = *tree.Items(1);
    EXPECT_EQ(bareLine.Data().name, "Bare");
    EXPECT_EQ(bareLine.Connections().Count(), 0);
    EXPECT_EQ(bareLine.Controls().Count(), 0);
}

TEST(Mixer, ARefusedOpenIsRetriedThenOpenedWithoutNotifications)
{
    Devices d({"A", "B"});
    // The next two opens of device 1 are refused and the third succeeds.
    d.mixer.failingOpens[1] = 2;
    TAudioMixer2 mixer(d.mixer);
    // Creation has already opened mixer 0; clearing the record leaves just the attempts made by
    // the selection below.
    d.mixer.opens.clear();
    mixer.setMixerId(1);
    // Each pair is the device and whether notifications were asked for. Two refusals use up both
    // attempts with them, and the third does without.
    const std::vector<std::pair<quint32, bool>> tries{{1, true}, {1, true}, {1, false}};
    EXPECT_EQ(d.mixer.opens, tries);
    EXPECT_EQ(mixer.MixerId(), 1);
    EXPECT_EQ(mixer.Destinations().Count(), 1);
}

TEST(Mixer, AMixerThatCannotBeOpenedIsListedUnderItsOwnName)
{
    Devices d({"A", "B", "C"});
    // Unlike a positive count, -1 does not run out: the device refuses while the list is made and
    // again when it is selected below.
    d.mixer.failingOpens[1] = -1;
    TAudioMixer2 mixer(d.mixer);
    EXPECT_EQ(InputEntries(mixer), (QStringList{"Mixer 0:A", "Mixer 1:B", "Mixer 2:C"}));

    mixer.setMixerId(1);
    // A number in range whose device fails to open leaves no mixer selected, whereas a number out
    // of range keeps the current one.
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_EQ(mixer.Destinations().Count(), 0);
    EXPECT_EQ(mixer.NumberOfLine(), 0);
    EXPECT_EQ(d.mixer.openCount(), 0) << "the mixer selected before is closed";
    EXPECT_EQ(d.mixer.opens.back(), (std::pair<quint32, bool>{1, false}));
}

TEST(Mixer, TheListFollowsDevicesThatCameOrWentSinceCreation)
{
    Devices d({"A", "B"});
    TAudioMixer2 mixer(d.mixer);
    // The component is not told of the change; the list has to come from asking the driver again,
    // not from a count kept since creation.
    d.driver->setDeviceNames({"A", "B", "USB"});
    EXPECT_EQ(InputEntries(mixer), (QStringList{"Mixer 0:A", "Mixer 1:B", "Mixer 2:USB"}));
    d.driver->setDeviceNames({"A"});
    EXPECT_EQ(InputEntries(mixer), QStringList{"Mixer 0:A"});
    d.driver->setDeviceNames({});
    EXPECT_EQ(InputEntries(mixer), QStringList{});
}

TEST(Mixer, OnlyTheOpenMixerIsHeard)
{
    Devices d({"A", "B"});
    TAudioMixer2 mixer(d.mixer);
    std::vector<std::tuple<QObject*, quint32, qint32>> lines, controls;
    mixer.OnLineChange = [&](QObject* s, quint32 h, qint32 id) { lines.emplace_back(s, h, id); };
    mixer.OnControlChange = [&](QObject* s, quint32 h, qint32 id) { controls.emplace_back(s, h, id); };

    d.mixer.announceLineChange(0, 0);
    d.mixer.announceControlChange(0, 7);
    EXPECT_TRUE(lines.empty()) << "a notification is posted, never called from inside the driver";
    DeliverPosted();
    ASSERT_EQ(lines.size(), 1u);
    // The handler gets the component as sender, the handle of the open mixer and the line's id.
    EXPECT_EQ(lines[0], std::make_tuple(static_cast<QObject*>(&mixer), mixer.MixerHandle(), 0));
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(std::get<2>(controls[0]), 7);

    // A notification of mixer 0 still on its way when mixer 1 is selected goes nowhere, and so
    // does one of a device that is not open.
    d.mixer.announceLineChange(0, 0);
    // The order matters: the notification above is posted but not delivered when the selection
    // changes, so it has to be checked against the open mixer on delivery, not just when it is
    // posted.
    mixer.setMixerId(1);
    d.mixer.announceLineChange(0, 0);
    DeliverPosted();
    EXPECT_EQ(lines.size(), 1u);
    // Mixer 1 is heard, so the silence above comes from the choice of device and not from
    // notifications lost in the switch.
    d.mixer.announceLineChange(1, 0);
    DeliverPosted();
    EXPECT_EQ(lines.size(), 2u);
}

} // namespace
