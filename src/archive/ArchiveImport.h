#pragma once
// The catch-up of the archive from the daily detection files, at every start and for a rebuild.
//
// The rule callers rely on: after it, every readable line of every daily file in the folder is
// in the archive exactly once, whether the archive was empty, a run was killed between a line
// and its commit, or the disk refused the archive for a while. A file is read again only when
// its size or time changed since it was last read whole, so a start on years of files reads
// little more than today's.

#include "archive/ArchiveDatabase.h"

#include <QString>
#include <atomic>
#include <functional>

struct CatchUpProgress {
    int filesDone = 0, filesToRead = 0;
    qint64 linesRead = 0;
    qint64 detectionsAdded = 0;
    qint64 unreadableLines = 0;
};

// Reads the daily files ("yyyymmdd.dat") of `dataDir` into `db`. `progress` is called after
// every file read; `stop` ends it early between files (what it has committed stays).
CatchUpProgress CatchUpFromDailyFiles(ArchiveDatabase& db, const QString& dataDir,
                                      const std::function<void(const CatchUpProgress&)>& progress = {},
                                      const std::atomic<bool>* stop = nullptr);

// The finished hours of "Hourly.dat" that the archive lacks (after a rebuild, or from before the
// archive existed); an hour the archive has keeps its live count. Returns the hours added.
qint64 CatchUpFromHourlyFile(ArchiveDatabase& db, const QString& dataDir);
