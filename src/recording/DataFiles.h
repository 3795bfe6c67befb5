#pragma once
// Opening the detection files, at start-up and when a new period begins.

#include "platform/TextFile.h"

// Binds `file` to `name`; a missing file is created with the detection header. Throws
// TextFileError when it cannot be opened or created.
void OpenOrCreateDetectionFile(TextFile& file, const QString& name);
