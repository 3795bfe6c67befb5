#pragma once
// Reading detections back from a daily detection file, for today's charts after a restart.

#include "base/DateTime.h"

#include <QString>
#include <optional>

struct RestoredDetection {
    TDateTime start = 0;
    double frequency = 0;
};

// One detection line: start (date-time text) TAB duration TAB peak frequency TAB S/N TAB width.
// The line is taken on its own, so a short or garbled line never borrows from the next one;
// empty when its start, frequency or S/N cannot be read.
std::optional<RestoredDetection> ParseDetectionLine(const QString& line);
