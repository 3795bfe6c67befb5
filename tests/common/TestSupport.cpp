/*
 * Runs the real program as a child process, or builds its main window in this process on a
 * simulated clock and scripted driver. Preparation and create() are separate, so a test can put
 * files in the root folder before the form reads them.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <cmath>
#include <stdexcept>

void TypeInto(QWidget* widget, const QString& text)
{
    // Key code 0 means only the text counts. sendEvent() handles each event before returning, so
    // events on the stack are enough.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

ProgramRun RunPelorus(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral(PELORUS_BINARY), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        // The default result has status -1, and output written before the time limit is dropped.
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

FormFixture::FormFixture(TDateTime start, const std::function<void(Environment&)>& customise)
    : clock(std::make_shared<SimulatedClock>(start)), driver(std::make_shared<ScriptedWaveInDriver>())
{
    env.rootDir = dir.path();
    env.clock = clock;
    env.waveIn = driver;
    env.headless = true;
    // Never the observer's own entry, on a machine where a credential store answers.
    env.credentialService = QStringLiteral("Pelorus test");
    // Runs last so that it can override the defaults above.
    if (customise)
        customise(env);
}

FormFixture::~FormFixture() = default;

TForm1& FormFixture::create()
{
    form = std::make_unique<TForm1>(env);
    DeliverPosted();
    return *form;
}

bool FormFixture::deliverBuffer(const std::vector<qint16>& samples)
{
    return DeliverBuffer(*driver, *clock, samples);
}
