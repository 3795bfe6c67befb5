#pragma once
// The mixer: what the system tells about its sound devices for the input selection. It counts
// the devices, names their products, and describes each device's lines (destinations and the
// source lines feeding them) and the controls on every line.
//
// The rule callers rely on: the mixer lists the very devices of its wave input driver, in the
// same order, so mixer device n is capture device n. The list is read afresh at every call; a
// number stays meaningful as long as the list does not change.
//
// A device is opened before its lines are asked for; its capabilities can be read without
// opening it. Every operation returns 0 on success or an error code whose text errorText() gives.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class WaveInDriver;

namespace Mixer {

enum Error : int {
    NoError = 0,
    BadDeviceId = 2,
    InvalidHandle = 5,
    NoDriver = 6,
    InvalidParameter = 11,
    InvalidLine = 1024,
    InvalidControl = 1025,
};

// What a line carries.
enum class LineKind : quint32 {
    Undefined = 0,
    CaptureDestination, // the line a wave input device records from
    Microphone,
    LineIn,
    Monitor, // what a device plays, looped back
    Other,
};

enum class ControlKind : quint32 {
    Custom = 0,
    Volume, // a fader from minimum to maximum
    Mute,   // on or off
};

struct Caps {
    quint16 manufacturerId = 0;
    quint16 productId = 0;
    quint32 driverVersion = 0;
    QString productName;
    quint32 destinations = 0;
};

struct Line {
    quint32 destination = 0; // index of the destination the line is or feeds
    quint32 source = 0;      // index among the destination's sources (0 for a destination)
    quint32 lineId = 0;      // identifies the line within its device
    LineKind kind = LineKind::Undefined;
    quint32 channels = 1;
    quint32 connections = 0; // source lines of a destination
    quint32 controls = 0;
    QString shortName;
    QString name;
    quint32 targetDevice = 0; // the wave input device the line belongs to
};

struct Control {
    quint32 controlId = 0;
    ControlKind kind = ControlKind::Custom;
    QString shortName;
    QString name;
    qint32 minimum = 0;
    qint32 maximum = 0;
    quint32 steps = 0;
};

// A device's lines as a driver describes them: each destination with its controls and its
// source lines, each source with its controls.
struct SourceLine {
    Line line;
    std::vector<Control> controls;
};
struct DestinationLine {
    Line line;
    std::vector<Control> controls;
    std::vector<SourceLine> sources;
};
using LineTree = std::vector<DestinationLine>;

} // namespace Mixer

class MixerDriver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MixerDriver() override;

    // Number of devices now.
    virtual qint32 deviceCount() const = 0;
    virtual int deviceCaps(quint32 device, Mixer::Caps& caps) const = 0;
    // Opens `device`; with `notify`, lineChange and controlChange are emitted for the handle.
    virtual int open(quint32& handle, quint32 device, bool notify) = 0;
    virtual int close(quint32 handle) = 0;
    virtual int destinationLine(quint32 handle, quint32 destination, Mixer::Line& line) const = 0;
    virtual int sourceLine(quint32 handle, quint32 destination, quint32 source, Mixer::Line& line) const = 0;
    // The `count` controls of line `lineId`; `count` must be the line's number of controls.
    virtual int lineControls(quint32 handle, quint32 lineId, quint32 count,
                             std::vector<Mixer::Control>& controls) const = 0;
    virtual QString errorText(int code) const;

Q_SIGNALS:
    // Posted to the event loop, never emitted from inside a driver call.
    void lineChange(quint32 handle, quint32 lineId);
    void controlChange(quint32 handle, quint32 controlId);
};

// The mixer over a wave input driver's device list. Each device is described when it is opened,
// through describe(); the description stays with the handle until it is closed.
class DeviceListMixer : public MixerDriver {
    Q_OBJECT
public:
    explicit DeviceListMixer(std::shared_ptr<const WaveInDriver> devices, QObject* parent = nullptr);
    ~DeviceListMixer() override;

    qint32 deviceCount() const override;
    int deviceCaps(quint32 device, Mixer::Caps& caps) const override;
    int open(quint32& handle, quint32 device, bool notify) override;
    int close(quint32 handle) override;
    int destinationLine(quint32 handle, quint32 destination, Mixer::Line& line) const override;
    int sourceLine(quint32 handle, quint32 destination, quint32 source, Mixer::Line& line) const override;
    int lineControls(quint32 handle, quint32 lineId, quint32 count,
                     std::vector<Mixer::Control>& controls) const override;

    // Handles open now.
    int openCount() const { return static_cast<int>(open_.size()); }

    // The line identifiers used by describe(): a destination's is its index, a source's also
    // carries its own index.
    static quint32 DestinationLineId(quint32 destination) { return destination; }
    static quint32 SourceLineId(quint32 destination, quint32 source)
    {
        return ((source + 1) << 16) | destination;
    }

protected:
    // What the driver tells of device `device` named `name`. The base gives what every wave input
    // device has: one destination, the line it records from, with no sources and no controls.
    virtual Mixer::LineTree describe(quint32 device, const QString& name) const;
    virtual Mixer::Caps capsOf(quint32 device, const QString& name, const Mixer::LineTree& tree) const;
    // Announces a change of a line or control to every handle opened with notifications.
    void postLineChange(quint32 device, quint32 lineId);
    void postControlChange(quint32 device, quint32 controlId);
    // The line of `tree` with identifier `lineId`, null when there is none.
    static const Mixer::DestinationLine* findDestination(const Mixer::LineTree& tree, quint32 lineId);
    static const Mixer::SourceLine* findSource(const Mixer::LineTree& tree, quint32 lineId);

private:
    struct Opened {
        quint32 device = 0;
        bool notify = false;
        Mixer::LineTree tree;
    };
    const Opened* opened(quint32 handle) const;
    void postChange(quint32 device, const std::function<void(quint32 handle)>& announce);

    std::shared_ptr<const WaveInDriver> devices_;
    std::map<quint32, Opened> open_;
    quint32 nextHandle_ = 1;
};
