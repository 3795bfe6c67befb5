#pragma once
// The text of the main window's status bar: the latest news (a detection, a word about the
// input), unless detection is stopped or the capture is failing, which the observer must see at
// a glance rather than find in the log. The rule callers rely on: text() is what the bar shows
// after every change; a state that ends (a Start after a Stop, audio back after a failure)
// brings the latest news back.

#include "base/DateTime.h"

#include <QString>

class StatusLine {
public:
    void SetLine(const QString& text) { line_ = text; }
    // "Stop": detection is stopped from `at` (UTC) until Started.
    void Stopped(TDateTime at);
    void Started()
    {
        stopped_ = false;
        paused_ = false;
    }
    // The watchdog found the capture failing at `at` for `why` and retries it; the time of the
    // first failure stays until the audio is back.
    void CaptureFailing(TDateTime at, const QString& why);
    void AudioBack() { failing_ = false; }
    // "Select Audio input" has stopped detection until an input is chosen; `inputs` is how many
    // the list offers. It stands above every other state: neither a stop nor the watchdog acts
    // while the list is open. Detection started again (a choice, Start, a restart) or a Stop
    // ends it.
    void PausedForInput(int inputs)
    {
        paused_ = true;
        pausedInputs_ = inputs;
    }
    void Resumed() { paused_ = false; }

    bool IsStopped() const { return stopped_; }
    bool IsCaptureFailing() const { return failing_; }
    bool IsPausedForInput() const { return paused_; }
    QString text() const;

private:
    QString line_;
    bool stopped_ = false;
    TDateTime stoppedAt_ = 0;
    bool failing_ = false;
    TDateTime failingSince_ = 0;
    QString failingWhy_;
    bool paused_ = false;
    int pausedInputs_ = 0;
};
