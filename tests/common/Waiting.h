#pragma once
// Waiting in a test for something that arrives through the event loop (a buffer from a sound
// server, a process ending): the loop runs until the condition holds or the time is up. A short
// periodic timer keeps the condition looked at even when nothing else happens.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs, QObject* /*source of the events waited for*/ = nullptr)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
    }
    return true;
}
