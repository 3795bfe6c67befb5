#pragma once
// `pelorus --export FROM TO`: the archive's detections as CSV on standard output.

#include "app/CommandLine.h"

// Reads the archive of the root folder the options name, read-only, and returns the exit
// status: 0, 1 when the archive cannot be read, 2 when the dates cannot.
int RunExport(const CommandLineOptions& options, int argc, char** argv);
