#pragma once
// Shared by the test programs: temporary root folders, file helpers, and a main window built
// offscreen on a simulated clock.

#include "app/Unit1.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixtureFile(const QString& name);

// A main window on a fresh temporary root folder and a simulated clock set to `start`.
struct FormFixture {
    explicit FormFixture(TDateTime start, const std::function<void(Environment&)>& customise = {});
    ~FormFixture();
    QTemporaryDir dir;
    std::shared_ptr<SimulatedClock> clock;
    Environment env;
    std::unique_ptr<TForm1> form;
    QString root() const { return dir.path() + QLatin1Char('/'); }
    // Builds the form (FormCreate runs); call after preparing files in root().
    TForm1& create();
};
