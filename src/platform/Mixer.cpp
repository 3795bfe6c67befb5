/*
 * Answers mixer queries from the name list of a wave input driver, which is read again for each
 * device count, capability query and open. Opening a device stores the tree that describe() builds
 * under a new handle, and the line and control queries then copy from that stored tree without
 * asking the driver again. Change notices take the opposite path: they are matched against the
 * open handles and queued on the event loop. Failures come back as codes, which errorText() turns
 * into text.
 */
#include "platform/Mixer.h"

#include "platform/WaveInDriver.h"

#include <QMetaObject>

using namespace Mixer;

MixerDriver::~MixerDriver() = default;

QString MixerDriver::errorText(int code) const
{
    switch (code) {
    case NoError:
        return QStringLiteral("No error.");
    case BadDeviceId:
        return QStringLiteral("There is no sound device with this number.");
    case InvalidHandle:
        return QStringLiteral("The sound device is not open.");
    case NoDriver:
        return QStringLiteral("No sound device is installed.");
    case InvalidParameter:
        return QStringLiteral("A request to the sound device is not valid.");
    case InvalidLine:
        return QStringLiteral("The sound device has no such line.");
    case InvalidControl:
        return QStringLiteral("The sound device has no such control.");
    // A code outside the enum keeps its number in the text, so 7 gives "Unspecified sound device
    // error (code 7)."
    default:
        return QStringLiteral("Unspecified sound device error (code %1).").arg(code);
    }
}

DeviceListMixer::DeviceListMixer(std::shared_ptr<const WaveInDriver> devices, QObject* parent)
    : MixerDriver(parent), devices_(std::move(devices))
{
}

DeviceListMixer::~DeviceListMixer() = default;

qint32 DeviceListMixer::deviceCount() const
{
    // A null driver counts as one with no devices, here and in the calls that then return
    // NoDriver.
    return devices_ ? static_cast<qint32>(devices_->deviceNames().size()) : 0;
}

int DeviceListMixer::deviceCaps(quint32 device, Caps& caps) const
{
    const QStringList names = devices_ ? devices_->deviceNames() : QStringList();
    if (names.isEmpty())
        return NoDriver;
    if (device >= static_cast<quint32>(names.size()))
        return BadDeviceId;
    const QString& name = names[static_cast<qsizetype>(device)];
    // The tree is built for this one answer and dropped, so no handle is needed and none is
    // created.
    caps = capsOf(device, name, describe(device, name));
    return NoError;
}

Caps DeviceListMixer::capsOf(quint32, const QString& name, const LineTree& tree) const
{
    Caps caps;
    caps.productName = name;
    // The base tree has one destination, so this is 1 unless describe() is overridden. The ids and
    // the version keep their zero defaults.
    caps.destinations = static_cast<quint32>(tree.size());
    return caps;
}

LineTree DeviceListMixer::describe(quint32 device, const QString& name) const
{
    DestinationLine d;
    d.line.destination = 0;
    d.line.lineId = DestinationLineId(0);
    d.line.kind = LineKind::CaptureDestination;
    d.line.channels = 1;
    // The short name is at most 16 characters: a 20-character name loses its last four, while a
    // shorter one is kept whole.
    d.line.shortName = name.left(16);
    d.line.name = name;
    d.line.targetDevice = device;
    return {d};
}

int DeviceListMixer::open(quint32& handle, quint32 device, bool notify)
{
    const QStringList names = devices_ ? devices_->deviceNames() : QStringList();
    if (names.isEmpty())
        return NoDriver;
    if (device >= static_cast<quint32>(names.size()))
        return BadDeviceId;
    Opened o;
    o.device = device;
    o.notify = notify;
    o.tree = describe(device, names[static_cast<qsizetype>(device)]);
    // The counts in the records are the tree's own, whatever describe() wrote.
    for (DestinationLine& d : o.tree) {
        // Callers learn the number of controls from the line and must pass exactly that to
        // lineControls(), so it has to equal the size of the stored vector.
        d.line.connections = static_cast<quint32>(d.sources.size());
        d.line.controls = static_cast<quint32>(d.controls.size());
        for (SourceLine& s : d.sources)
            s.line.controls = static_cast<quint32>(s.controls.size());
    }
    // Handle 0 is never given out: after the largest 32-bit value the counter wraps to 0 and is
    // moved on to 1.
    handle = nextHandle_++;
    if (nextHandle_ == 0)
        nextHandle_ = 1;
    open_[handle] = std::move(o);
    return NoError;
}

int DeviceListMixer::close(quint32 handle)
{
    // erase() returns the number of entries removed, so closing the same handle twice gives
    // InvalidHandle the second time.
    return open_.erase(handle) ? NoError : InvalidHandle;
}

const DeviceListMixer::Opened* DeviceListMixer::opened(quint32 handle) const
{
    const auto it = open_.find(handle);
    // The pointer stays valid while other handles are opened or closed, since map nodes do not
    // move, but not after this handle is closed.
    return it == open_.end() ? nullptr : &it->second;
}

const DestinationLine* DeviceListMixer::findDestination(const LineTree& tree, quint32 lineId)
{
    for (const DestinationLine& d : tree)
        if (d.line.lineId == lineId)
            return &d;
    return nullptr;
}

const SourceLine* DeviceListMixer::findSource(const LineTree& tree, quint32 lineId)
{
    for (const DestinationLine& d : tree)
        for (const SourceLine& s : d.sources)
            if (s.line.lineId == lineId)
                return &s;
    return nullptr;
}

int DeviceListMixer::destinationLine(quint32 handle, quint32 destination, Line& line) const
{
    const Opened* o = opened(handle);
    if (!o)
        return InvalidHandle;
    if (destination >= o->tree.size())
        return InvalidLine;
    line = o->tree[destination].line;
    return NoError;
}

int DeviceListMixer::sourceLine(quint32 handle, quint32 destination, quint32 source, Line& line) const
{
    const Opened* o = opened(handle);
    if (!o)
        return InvalidHandle;
    // The destination is checked first because the second test already indexes the tree with it.
    if (destination >= o->tree.size() || source >= o->tree[destination].sources.size())
        return InvalidLine;
    line = o->tree[destination].sources[source].line;
    return NoError;
}

int DeviceListMixer::lineControls(quint32 handle, quint32 lineId, quint32 count,
                                  std::vector<Control>& controls) const
{
    const Opened* o = opened(handle);
    if (!o)
        return InvalidHandle;
    const std::vector<Control>* found = nullptr;
    if (const DestinationLine* d = findDestination(o->tree, lineId))
        found = &d->controls;
    else if (const SourceLine* s = findSource(o->tree, lineId))
        found = &s->controls;
    if (!found)
        return InvalidLine;
    // For a line without controls a count of 0 succeeds and leaves the caller's vector empty.
    if (count != found->size())
        return InvalidParameter;
    controls = *found;
    return NoError;
}

void DeviceListMixer::postLineChange(quint32 device, quint32 lineId)
{
    postChange(device, [this, lineId](quint32 h) { Q_EMIT lineChange(h, lineId); });
}

void DeviceListMixer::postControlChange(quint32 device, quint32 controlId)
{
    postChange(device, [this, controlId](quint32 h) { Q_EMIT controlChange(h, controlId); });
}

void DeviceListMixer::postChange(quint32 device, const std::function<void(quint32 handle)>& announce)
{
    // Handles are picked now, so one opened after the change hears nothing of it, and a device
    // opened twice with notify gets two signals. The queued call holds its own copies of the
    // handle and the function, as it runs after this method has returned.
    for (const auto& [handle, o] : open_)
        if (o.notify && o.device == device)
            QMetaObject::invokeMethod(
                this,
                [this, h = handle, announce] {
                    if (open_.count(h)) // closed meanwhile: nobody to tell
                        announce(h);
                },
                Qt::QueuedConnection);
}
