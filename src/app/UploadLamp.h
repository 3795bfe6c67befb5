#pragma once
// The upload lamp and its caption beside the status bar: whether the hourly upload is on, and
// what became of the latest hour's transfers. An observer who only looks at the window must see
// a failing upload there, not find it in the log.
//
// The rule callers rely on: it is a sink of the station's upload records and paints nothing
// but Shape1 and Label9. Off is red with the designed caption. On is green with the designed
// caption until a transfer has come back; then green with the time of the latest upload, or
// amber with the time and the cause when a file of the latest hour in which anything was sent
// did not go. The caption always ends before the lamp.

#include "station/StationRecords.h"

#include <QString>

class QLabel;
class ShapeControl;

class UploadLamp final : public StationSink {
public:
    UploadLamp(ShapeControl* lamp, QLabel* caption);
    // The switch as ticked.
    void ShowSwitch(bool on);
    void Upload(const UploadRecord& record) override;

private:
    void paint();

    ShapeControl* lamp_;
    QLabel* caption_;
    bool on_ = false;
    TDateTime hour_ = -1;    // the start of the hour of the latest outcome
    TDateTime lastSent_ = 0; // the latest file that went; 0 before any
    UploadRecord failure_;   // the latest failure of hour_; an empty file when none
};

// The cause of a failure as the caption gives it: without the step and the server's reply code,
// which the tip and the log keep.
QString ShortUploadCause(const QString& why);
