#pragma once
// The program's resident memory, for the terminal's progress lines: an unattended station must
// show that what it keeps does not grow with running time.

#include <QtGlobal>

// Resident set size in bytes; 0 where the system does not tell.
qint64 ResidentBytes();
