#pragma once
// The station's records as the status page's events: each new detection and each finished hour
// goes to every open event stream the moment the station publishes it.

#include "station/StationRecords.h"

#include <QByteArray>

class StatusServer;

// One detection as the page's JSON lists it, with the figures of its data line.
QByteArray DetectionEventJson(const DetectionRecord& record);
QByteArray HourEventJson(const HourRecord& record);

class StatusEvents final : public StationSink {
public:
    // `server` outlives the sink.
    explicit StatusEvents(StatusServer& server) : server_(server) {}
    void Detection(const DetectionRecord& record) override;
    void Hour(const HourRecord& record) override;

private:
    StatusServer& server_;
};
