#include "platform/QtAudioMixer.h"

#include "platform/QtAudioWaveIn.h"
#include "platform/WaveInChain.h"

#include <QAudioDevice>
#include <QMediaDevices>

using namespace Mixer;

LineTree QtAudioMixer::describe(quint32 device, const QString& name) const
{
    LineTree tree = DeviceListMixer::describe(device, name);
    // The driver's list and this one are read one after the other; should a device come or go
    // in between, the entry no longer matches and only what the driver said is told.
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (device >= static_cast<quint32>(inputs.size()) ||
        inputs[static_cast<qsizetype>(device)].description() != name)
        return tree;
    const QAudioDevice& input = inputs[static_cast<qsizetype>(device)];
    Line& line = tree.front().line;
    const int channels = input.preferredFormat().channelCount();
    line.channels = channels > 0 ? static_cast<quint32>(channels) : 1;
    line.shortName = QString::fromUtf8(input.id()).left(16);

    Control volume;
    volume.controlId = 0;
    volume.kind = ControlKind::Volume;
    volume.shortName = QStringLiteral("Volume");
    volume.name = QStringLiteral("Capture volume");
    volume.minimum = 0; // per cent of the device's own level
    volume.maximum = 100;
    volume.steps = 101;
    tree.front().controls.push_back(volume);
    return tree;
}

Caps QtAudioMixer::capsOf(quint32 device, const QString& name, const LineTree& tree) const
{
    Caps caps = DeviceListMixer::capsOf(device, name, tree);
    caps.driverVersion = QT_VERSION;
    return caps;
}

std::shared_ptr<MixerDriver> MixerFor(const std::shared_ptr<WaveInDriver>& driver)
{
    // The sound card's inputs come first in a chain; the mixer describes them, and the devices
    // after them as any other.
    const auto chain = std::dynamic_pointer_cast<WaveInChain>(driver);
    if (std::dynamic_pointer_cast<QtAudioWaveInDriver>(chain ? chain->first() : driver))
        return std::make_shared<QtAudioMixer>(driver);
    return std::make_shared<DeviceListMixer>(driver);
}
