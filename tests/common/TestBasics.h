#pragma once
// Shared by every test program that runs with an event loop but without the main window: file
// helpers, the fixtures folder and the delivery of posted notifications.

#include <QByteArray>
#include <QString>

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixtureFile(const QString& name);

// Delivers every notification posted so far (buffers, opens, closes), as the event loop would.
void DeliverPosted();
