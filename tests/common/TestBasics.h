#pragma once
// Shared by every test program that runs with an event loop but without the main window: file
// helpers, the fixtures folder and the delivery of posted notifications.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class ScriptedWaveInDriver;
class SimulatedClock;

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixtureFile(const QString& name);

// Delivers every notification posted so far (buffers, opens, closes), as the event loop would.
void DeliverPosted();

// One capture buffer as a live capture brings it: the clock moves on by its duration, then the
// buffer is filled with `samples` (zeros after them) and delivered. False when the capture had
// no buffer queued.
bool DeliverBuffer(ScriptedWaveInDriver& driver, SimulatedClock& clock, const std::vector<qint16>& samples);
