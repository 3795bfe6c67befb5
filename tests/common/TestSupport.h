#pragma once
// Shared by the window tests: the program run to its end, and a main window built offscreen on
// a temporary root folder and a simulated clock.

#include "TestBasics.h"
#include "app/Unit1.h"
#include "platform/ScriptedWaveIn.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The pelorus program run to its end with `args`: exit status (-1 when it crashed or had to be
// stopped after `timeoutMs`) and what it wrote.
struct ProgramRun {
    int status = -1;
    QByteArray out;
    QString err;
};
ProgramRun RunPelorus(const QStringList& args, int timeoutMs = 240000);

// Types text into a widget key by key, as the keyboard would.
void TypeInto(QWidget* widget, const QString& text);

// A main window on a fresh temporary root folder, a simulated clock set to `start` and the
// scripted wave input driver.
struct FormFixture {
    explicit FormFixture(TDateTime start, const std::function<void(Environment&)>& customise = {});
    ~FormFixture();
    QTemporaryDir dir;
    std::shared_ptr<SimulatedClock> clock;
    std::shared_ptr<ScriptedWaveInDriver> driver;
    Environment env;
    std::unique_ptr<TForm1> form;
    QString root() const { return dir.path() + QLatin1Char('/'); }
    // Builds the form (FormCreate runs); call after preparing files in root().
    TForm1& create();
    // One capture buffer as a live capture brings it: the clock moves on by its duration
    // (1.024 s), then the buffer is filled with `samples` (zeros after them) and delivered.
    // False when the capture had no buffer queued.
    bool deliverBuffer(const std::vector<qint16>& samples = {});
};
