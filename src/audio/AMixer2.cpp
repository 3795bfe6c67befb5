#include "audio/AMixer2.h"

using namespace Mixer;

TMixerControls::TMixerControls(const TAudioMixer2& XMixer, const Line& line)
{
    std::vector<Control> block;
    if (line.controls > 0 &&
        XMixer.Driver().lineControls(XMixer.MixerHandle(), line.lineId, line.controls, block) == NoError)
        heap = std::move(block);
}

const Control* TMixerControls::Items(qint32 index) const
{
    return index >= 0 && index < Count() ? &heap[static_cast<size_t>(index)] : nullptr;
}

TMixerConnection::TMixerConnection(const TAudioMixer2& XMixer, const Line& data)
    : XMixer(XMixer), FData(data), FControls(XMixer, FData)
{
}

TMixerConnections::TMixerConnections(const TAudioMixer2& XMixer, const Line& destination) : XMixer(XMixer)
{
    for (quint32 s = 0; s < destination.connections; ++s) {
        Line line;
        if (XMixer.Driver().sourceLine(XMixer.MixerHandle(), destination.destination, s, line) == NoError)
            FConnections.Add(std::make_unique<TMixerConnection>(XMixer, line));
    }
}

TMixerDestination::TMixerDestination(const TAudioMixer2& XMixer, const Line& data)
    : XMixer(XMixer), FData(data), FConnections(XMixer, FData), FControls(XMixer, FData)
{
}

TMixerDestinations::TMixerDestinations(const TAudioMixer2& XMixer)
{
    for (qint32 d = 0; d < XMixer.NumberOfLine(); ++d) {
        Line line;
        if (XMixer.Driver().destinationLine(XMixer.MixerHandle(), static_cast<quint32>(d), line) == NoError)
            FDestinations.Add(std::make_unique<TMixerDestination>(XMixer, line));
    }
}

TAudioMixer2::TAudioMixer2(MixerDriver& driver, QObject* owner)
    : QObject(owner), driver_(driver), FDestinations(std::make_unique<TMixerDestinations>())
{
    connect(&driver_, &MixerDriver::lineChange, this,
            [this](quint32 h, quint32 id) { notified(OnLineChange, h, id); });
    connect(&driver_, &MixerDriver::controlChange, this,
            [this](quint32 h, quint32 id) { notified(OnControlChange, h, id); });
    FMixersCount = driver_.deviceCount();
    if (FMixersCount > 0)
        setMixerId(0);
}

TAudioMixer2::~TAudioMixer2()
{
    CloseMixer();
}

void TAudioMixer2::Rescan()
{
    FMixersCount = driver_.deviceCount();
}

void TAudioMixer2::CloseMixer()
{
    if (FMixerId >= 0) {
        driver_.close(FMixerHandle);
        FMixerId = -1;
    }
    FDestinations = std::make_unique<TMixerDestinations>();
}

void TAudioMixer2::takeCaps(const Caps& caps)
{
    FMixerCaps = caps;
    FManufacturer = caps.manufacturerId == 1
                        ? QStringLiteral("Microsoft")
                        : QString::number(caps.manufacturerId) + QStringLiteral(" = Unknown");
    FDriverVersion = caps.driverVersion;
    FProductId = caps.productId;
    FProductName = caps.productName;
    FNumberOfLine = static_cast<qint32>(caps.destinations);
}

void TAudioMixer2::setMixerId(qint32 n)
{
    if (n < 0 || n >= FMixersCount)
        return;
    CloseMixer();
    const auto device = static_cast<quint32>(n);
    quint32 handle = 0;
    // Notifications are wanted; a mixer that refuses them twice is opened without.
    const bool opened = driver_.open(handle, device, true) == NoError ||
                        driver_.open(handle, device, true) == NoError ||
                        driver_.open(handle, device, false) == NoError;
    Caps caps;
    if (!opened) {
        // The entry still names its own device where the system can name it, never the one
        // opened before; the tree stays empty.
        takeCaps(driver_.deviceCaps(device, caps) == NoError ? caps : Caps{});
        FNumberOfLine = 0;
        return;
    }
    FMixerHandle = handle;
    FMixerId = n;
    if (driver_.deviceCaps(device, caps) != NoError)
        caps = Caps{};
    takeCaps(caps);
    FDestinations = std::make_unique<TMixerDestinations>(*this);
}

void TAudioMixer2::notified(const TMixerChange& handler, quint32 handle, quint32 id)
{
    // Only the mixer open now speaks to this component.
    if (FMixerId >= 0 && handle == FMixerHandle && handler)
        handler(this, handle, static_cast<qint32>(id));
}

QStringList InputEntries(TAudioMixer2& mixer)
{
    mixer.Rescan();
    QStringList entries;
    for (qint32 i = 0; i < mixer.MixersCount(); ++i) {
        mixer.setMixerId(i);
        entries << QStringLiteral("Mixer ") + QString::number(i) + QStringLiteral(":") + mixer.ProductName();
    }
    return entries;
}
