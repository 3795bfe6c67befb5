/*
 * File helpers that fail loudly on writing but quietly on reading, and the step that passes one
 * buffer through the scripted driver.
 */
#include "TestBasics.h"

#include "base/UtcClock.h"
#include "platform/ScriptedWaveIn.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <stdexcept>

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

QString FixtureFile(const QString& name)
{
    return QStringLiteral(PELORUS_FIXTURES_DIR "/") + name;
}

void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

bool DeliverBuffer(ScriptedWaveInDriver& driver, SimulatedClock& clock, const std::vector<qint16>& samples)
{
    DeliverPosted();
    if (driver.roomInHeadBuffer() <= 0)
        return false;
    std::vector<qint16> buffer(samples);
    // Pads with zeros or cuts to the room left, so the clock step matches what is fed: 4096
    // samples at 4000 per second give 1024 ms.
    buffer.resize(static_cast<size_t>(driver.roomInHeadBuffer()));
    clock.advanceMs(
        std::llround(1000.0 * static_cast<double>(buffer.size()) / driver.openedFormat().samplesPerSec));
    driver.feed(buffer);
    DeliverPosted();
    return true;
}
