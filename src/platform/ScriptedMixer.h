#pragma once
// A mixer the tests script, over a wave input driver's device list like every mixer. A device
// has the plain description of DeviceListMixer unless a test gives it a line tree of its own;
// opens, line descriptions and control lists can be made to fail, to see how the caller copes.

#include "platform/Mixer.h"

#include <map>
#include <set>

class ScriptedMixerDriver final : public DeviceListMixer {
    Q_OBJECT
public:
    using DeviceListMixer::DeviceListMixer;

    // The tree of device n, in place of the plain one.
    std::map<quint32, Mixer::LineTree> trees;
    // Opens of these devices fail with BadDeviceId, this many times each (-1: always).
    std::map<quint32, int> failingOpens;
    // Lines whose description, or whose controls, cannot be read.
    std::set<quint32> undescribableLines, unreadableControls;

    int open(quint32& handle, quint32 device, bool notify) override;
    int destinationLine(quint32 handle, quint32 destination, Mixer::Line& line) const override;
    int sourceLine(quint32 handle, quint32 destination, quint32 source, Mixer::Line& line) const override;
    int lineControls(quint32 handle, quint32 lineId, quint32 count,
                     std::vector<Mixer::Control>& controls) const override;

    // What the caller asked for so far.
    std::vector<std::pair<quint32, bool>> opens; // device, with notifications
    int closes = 0;
    int close(quint32 handle) override;

    void announceLineChange(quint32 device, quint32 lineId) { postLineChange(device, lineId); }
    void announceControlChange(quint32 device, quint32 controlId) { postControlChange(device, controlId); }

protected:
    Mixer::LineTree describe(quint32 device, const QString& name) const override;
};
