/*
 * Lays scripted line trees and failures over DeviceListMixer, which still answers wherever the
 * script has no entry. A test fills the public maps and sets, then reads back the recorded opens
 * and closes.
 */
#include "platform/ScriptedMixer.h"

using namespace Mixer;

LineTree ScriptedMixerDriver::describe(quint32 device, const QString& name) const
{
    const auto it = trees.find(device);
    return it == trees.end() ? DeviceListMixer::describe(device, name) : it->second;
}

int ScriptedMixerDriver::open(quint32& handle, quint32 device, bool notify)
{
    // Recorded before the failure check, so refused opens are listed too.
    opens.emplace_back(device, notify);
    if (auto f = failingOpens.find(device); f != failingOpens.end() && f->second != 0) {
        // A count of 2 refuses two opens, then stays at 0 and lets later ones through; a negative
        // count is never used up.
        if (f->second > 0)
            --f->second;
        return BadDeviceId;
    }
    return DeviceListMixer::open(handle, device, notify);
}

int ScriptedMixerDriver::close(quint32 handle)
{
    ++closes;
    return DeviceListMixer::close(handle);
}

int ScriptedMixerDriver::destinationLine(quint32 handle, quint32 destination, Line& line) const
{
    const int rc = DeviceListMixer::destinationLine(handle, destination, line);
    // Checked after the base call, which fills in the line id; its own errors pass unchanged.
    return rc == NoError && undescribableLines.count(line.lineId) ? InvalidLine : rc;
}

int ScriptedMixerDriver::sourceLine(quint32 handle, quint32 destination, quint32 source, Line& line) const
{
    const int rc = DeviceListMixer::sourceLine(handle, destination, source, line);
    return rc == NoError && undescribableLines.count(line.lineId) ? InvalidLine : rc;
}

int ScriptedMixerDriver::lineControls(quint32 handle, quint32 lineId, quint32 count,
                                      std::vector<Control>& controls) const
{
    if (unreadableControls.count(lineId))
        return InvalidControl;
    return DeviceListMixer::lineControls(handle, lineId, count, controls);
}
