#pragma once
// The event archive of a station: made before its start-up, subscribed to its records, and
// told what each run of detection was (input, band, sensitivity) from the station itself.

#include "archive/EventArchive.h"
#include "station/Station.h"

#include <memory>

// The archive's file under the station's root folder, as the start-up makes that folder.
QString ArchiveFileNameOf(const StationEnvironment& env);
// `rebuild`: made afresh from the data files. The archive may outlive the station by its last
// commits; it then no longer logs through it.
std::unique_ptr<EventArchive> StartStationArchive(Station& station, bool rebuild);
