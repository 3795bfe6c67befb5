#pragma once
// The mixer component: opens one sound device's mixer at a time, reads its capabilities and
// builds the tree of its lines and controls, for the input selection.
//
// The rule its callers rely on: mixer n is capture device n, so the position of an entry in the
// list of mixers is the wave input device number. The tree and the product fields always belong
// to the mixer selected last; selecting one that cannot be opened leaves no mixer open and an
// empty tree. Lines and controls the system cannot describe are left out of the tree.

#include "platform/Mixer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAudioMixer2;

// A notification of the open mixer: the component, the mixer's handle and the line's or
// control's identifier.
using TMixerChange = std::function<void(QObject* Sender, quint32 MixerH, qint32 ID)>;

// A list that owns its items and frees them in index order when cleared or destroyed. An index
// that is not below the count gives nothing.
template <class T> class TPointerList {
public:
    TPointerList() = default;
    TPointerList(const TPointerList&) = delete;
    TPointerList& operator=(const TPointerList&) = delete;
    ~TPointerList() { Clear(); }

    T* Items(qint32 index) const
    {
        return index >= 0 && index < Count() ? Items_[static_cast<size_t>(index)].get() : nullptr;
    }
    qint32 Count() const { return static_cast<qint32>(Items_.size()); }
    void Add(std::unique_ptr<T> item) { Items_.push_back(std::move(item)); }
    void Clear()
    {
        for (auto& item : Items_)
            item.reset();
        Items_.clear();
    }

private:
    std::vector<std::unique_ptr<T>> Items_;
};

// The controls of one line, as the system's records, in the system's order.
class TMixerControls {
public:
    // Reads the controls of `line` of the open mixer; the list stays empty when they cannot be read.
    TMixerControls(const TAudioMixer2& XMixer, const Mixer::Line& line);
    const Mixer::Control* Items(qint32 index) const;
    qint32 Count() const { return static_cast<qint32>(heap.size()); }

private:
    std::vector<Mixer::Control> heap;
};

// One source line feeding a destination.
class TMixerConnection {
public:
    TMixerConnection(const TAudioMixer2& XMixer, const Mixer::Line& data);
    const TAudioMixer2& Owner() const { return XMixer; }
    const Mixer::Line& Data() const { return FData; }
    const TMixerControls& Controls() const { return FControls; }

private:
    const TAudioMixer2& XMixer;
    Mixer::Line FData;
    TMixerControls FControls;
};

// The source lines of one destination that the system could describe.
class TMixerConnections {
public:
    TMixerConnections(const TAudioMixer2& XMixer, const Mixer::Line& destination);
    const TAudioMixer2& Owner() const { return XMixer; }
    TMixerConnection* Items(qint32 index) const { return FConnections.Items(index); }
    qint32 Count() const { return FConnections.Count(); }

private:
    const TAudioMixer2& XMixer;
    TPointerList<TMixerConnection> FConnections;
};

// One destination line with its sources and its controls.
class TMixerDestination {
public:
    TMixerDestination(const TAudioMixer2& XMixer, const Mixer::Line& data);
    const TAudioMixer2& Owner() const { return XMixer; }
    const Mixer::Line& Data() const { return FData; }
    const TMixerControls& Controls() const { return FControls; }
    const TMixerConnections& Connections() const { return FConnections; }

private:
    const TAudioMixer2& XMixer;
    Mixer::Line FData;
    // Connections first, then controls, as the tree is read.
    TMixerConnections FConnections;
    TMixerControls FControls;
};

// The destination lines of the open mixer that the system could describe.
class TMixerDestinations {
public:
    TMixerDestinations() = default;
    // Reads every destination of the open mixer.
    explicit TMixerDestinations(const TAudioMixer2& XMixer);
    TMixerDestination* Items(qint32 index) const { return FDestinations.Items(index); }
    qint32 Count() const { return FDestinations.Count(); }

private:
    TPointerList<TMixerDestination> FDestinations;
};

class TAudioMixer2 : public QObject {
    Q_OBJECT
public:
    // Counts the mixers and selects mixer 0 when there is one.
    explicit TAudioMixer2(MixerDriver& driver, QObject* owner = nullptr);
    ~TAudioMixer2() override;

    quint32 DriverVersion() const { return FDriverVersion; }
    quint16 ProductId() const { return FProductId; }
    qint32 NumberOfLine() const { return FNumberOfLine; }
    const QString& Manufacturer() const { return FManufacturer; }
    const QString& ProductName() const { return FProductName; }
    qint32 MixerId() const { return FMixerId; }
    // Selects mixer n: closes the open one and opens n; a number out of range changes nothing.
    void setMixerId(qint32 n);
    qint32 MixersCount() const { return FMixersCount; }
    // Counts the mixers again, for a list that has to show the devices there are now.
    void Rescan();
    const TMixerDestinations& Destinations() const { return *FDestinations; }
    const Mixer::Caps& MixerCaps() const { return FMixerCaps; }

    TMixerChange OnLineChange;
    TMixerChange OnControlChange;

    void CloseMixer();

    // For the tree's classes: the driver and the open mixer's handle.
    MixerDriver& Driver() const { return driver_; }
    quint32 MixerHandle() const { return FMixerHandle; }

private:
    void takeCaps(const Mixer::Caps& caps);
    void notified(const TMixerChange& handler, quint32 handle, quint32 id);

    MixerDriver& driver_;
    std::unique_ptr<TMixerDestinations> FDestinations;
    qint32 FMixersCount = 0;
    quint32 FMixerHandle = 0;
    qint32 FMixerId = -1;
    Mixer::Caps FMixerCaps;
    quint32 FDriverVersion = 0;
    QString FManufacturer;
    quint16 FProductId = 0;
    qint32 FNumberOfLine = 0;
    QString FProductName;
};

// The entries of the input list, one per mixer counted now: "Mixer " + i + ":" + product name.
// Each mixer is selected in turn, so the component is left with the last one selected.
QStringList InputEntries(TAudioMixer2& mixer);
