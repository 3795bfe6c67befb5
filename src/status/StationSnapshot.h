#pragma once
// What the status page tells about a station, read from the station's accessors.

#include "station/Station.h"
#include "status/StatusSnapshot.h"

// `program` is the name and version the page shows.
StatusSnapshot StationSnapshot(const Station& station, const QString& program);
