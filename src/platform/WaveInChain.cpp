/*
 * Joins two drivers behind one interface: open picks the driver from the device number and
 * remembers it, and the later operations are passed on to that driver unchanged. While nothing is
 * open they go to the first driver. A second open is refused until close has succeeded.
 */
#include "platform/WaveInChain.h"

using namespace WaveIn;

WaveInChain::WaveInChain(std::shared_ptr<WaveInDriver> first, std::shared_ptr<WaveInDriver> second,
                         QObject* parent)
    : first_(std::move(first)), second_(std::move(second))
{
    setParent(parent);
}

QStringList WaveInChain::deviceNames() const
{
    return first_->deviceNames() + second_->deviceNames();
}

int WaveInChain::open(quint32& handle, quint32 device, const WaveFormat& format, Callback* callback)
{
    if (open_)
        return DeviceAllocated;
    // With three devices in the first list and two in the second, number 4 becomes device 1 of the
    // second driver, while 5 goes to the first unchanged.
    const auto firsts = static_cast<quint32>(first_->deviceNames().size());
    WaveInDriver* driver = first_.get();
    // A number beyond both lists is the first driver's to refuse, with its own text.
    if (device != WAVE_MAPPER && device >= firsts &&
        device - firsts < static_cast<quint32>(second_->deviceNames().size())) {
        driver = second_.get();
        device -= firsts;
    }
    // Set before the call, so that a refused open gets its text from the driver that refused.
    last_ = driver;
    const int rc = driver->open(handle, device, format, callback);
    if (rc == NoError)
        open_ = driver;
    return rc;
}

int WaveInChain::prepareHeader(quint32 handle, WaveHeader* header)
{
    return current()->prepareHeader(handle, header);
}

int WaveInChain::unprepareHeader(quint32 handle, WaveHeader* header)
{
    return current()->unprepareHeader(handle, header);
}

int WaveInChain::addBuffer(quint32 handle, WaveHeader* header)
{
    return current()->addBuffer(handle, header);
}

int WaveInChain::start(quint32 handle)
{
    last_ = current();
    return current()->start(handle);
}

int WaveInChain::reset(quint32 handle)
{
    return current()->reset(handle);
}

int WaveInChain::close(quint32 handle)
{
    const int rc = current()->close(handle);
    // A failed close keeps the driver chosen, so a later reset still reaches it.
    if (rc == NoError)
        open_ = nullptr;
    return rc;
}

int WaveInChain::position(quint32 handle, quint64& samples)
{
    return current()->position(handle, samples);
}

QString WaveInChain::errorText(int code) const
{
    return (last_ ? last_ : first_.get())->errorText(code);
}
