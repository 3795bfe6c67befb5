#pragma once
// What the main window is given from outside: the station's environment, and where the status
// page listens when the command line asks for it.

#include "station/StationEnvironment.h"
#include "status/StatusAddress.h"

#include <optional>

struct Environment : StationEnvironment {
    // Where the status page listens, when the command line asks for it; empty: as the settings
    // file says (key "Status" of section "Web"), and off when it says nothing.
    std::optional<StatusAddress> statusAddress;
    // The event archive is made afresh from the data files at the start.
    bool rebuildArchive = false;
};
