#pragma once
// The data files of a run: the yearly, monthly and daily detection files, "Hourly.dat" and
// "debug.csv", bound to the names of the period being gathered.
//
// The rule callers rely on: every append opens, writes, flushes and closes its file on its own,
// so one file that fails never loses the line in another; an append that fails is logged here
// and not passed on, while setting a file up throws, unless the disk only lacks room: then the
// file's header waits with its lines, and the run detects on. A detection or hourly line that a file
// refuses (a full disk, a folder made read-only, the file deleted) is kept and written, in
// order and once, before the next line for that file or by WriteKept once the file takes it;
// a detection file deleted during the run comes back with its header.

#include "base/FailureLog.h"
#include "platform/TextFile.h"
#include "recording/DataFileFormats.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <array>
#include <vector>

class UtcPeriod;

enum class DetectionFile { Yearly, Monthly, Daily };

class DataFiles {
public:
    explicit DataFiles(FailureLog& log);

    // The folders, each ending in a separator.
    void SetFolders(const QString& rootDir, const QString& dataDir);
    // At start-up: "debug.csv" emptied down to its header, and the three detection files of the
    // period opened, each created with its header when missing.
    void SetupDetectionFiles(const UtcPeriod& period);
    // "Hourly.dat" created with its header when missing; a failure is logged, as the file is not
    // needed to detect.
    void PrepareHourlyFile();
    // Binds one detection file to `name`, created with the detection header when missing.
    void Bind(DetectionFile which, const QString& name);
    // The detection files of `period`, each bound afresh only where its name changed.
    void FollowPeriod(const UtcPeriod& period);
    // The names of the detection files of `period` in the data folder.
    DetectionFileNames NamesOf(const UtcPeriod& period) const;

    // One detection line into the three files; the monthly one is created with its header when
    // it has gone missing.
    void AppendDetection(const QString& line);
    // One line at the end of "Hourly.dat", which is not created here; false when it is kept. A
    // line for an hour that the file (or the lines kept for it) already holds is left out and
    // logged: the first count of an hour stands.
    bool AppendHourlyLine(const QString& line);
    void AppendDebugLine(const QString& line);
    // Writes the lines kept for every file, as far as the files take them; true when none is left.
    bool WriteKept();
    // Whether each detection and hourly line is written through to the disk (the default).
    void SetWriteThrough(bool on);
    qsizetype KeptLines() const;
    // The detection lines meant for today's daily file that it has not taken yet.
    QStringList KeptDailyLines() const { return daily_.KeptLinesFor(daily_.FileName()); }

    const QString& FileName(DetectionFile which) const { return file(which).FileName(); }
    const QString& YearlyFileName() const { return yearly_.FileName(); }
    const QString& MonthlyFileName() const { return monthly_.FileName(); }
    const QString& DailyFileName() const { return daily_.FileName(); }
    QString HourlyFileName() const { return HourlyFileNameIn(dataDir_); }
    const QString& DebugFilename() const { return debug_.FileName(); }
    // The last `count` detections of the daily file, oldest first, read from its end only; lines
    // that cannot be read are left out. For views: a file that cannot be read gives none.
    std::vector<RestoredDetection> LatestDetections(int count) const;
    // Whether any of the five is open; between two operations none is.
    bool AnyFileOpen() const;

private:
    TextFile& file(DetectionFile which);
    const TextFile& file(DetectionFile which) const;
    bool holdsHour(const QString& hour);
    // The hours "Hourly.dat" holds, kept from one reading to the next: each reading reads the
    // file's bytes and reads again only the lines after those it read before, when the file
    // holds them unchanged; any other change reads every line again.
    struct HoursHeld {
        BytesReadBefore read;
        QSet<qint64> dated; // "yyyy-mm-dd" TAB "HH" as the number yyyymmddHH
        QSet<QString> others;
        void forget();
        void take(const QByteArray& line);
        bool holds(const QString& hour) const;
    };
    void readHoursHeld();
    HoursHeld hoursHeld_;
    void appendLogged(TextFile& file, const QString& line, const QString& headerIfNew, const QString& cause,
                      const QString& what);
    FailureLog& log_;
    QString rootDir_, dataDir_;
    TextFile yearly_, monthly_, daily_, hourly_, debug_;
};

// The detection counts of the running hour and day, the detections of the program's run, and
// the debug log's count of lines.
//
// The rule callers rely on: a detection is counted once, when its end is recorded; the counts
// are rebuilt from the daily file at every start.
class DetectionRecorder {
public:
    // Counts an ended detection in the hour `hour` of the day.
    void CountDetection(int hour);
    // The counts rebuilt from today's daily file, for the running hour `currentHour`; returns
    // the start and frequency of each detection read. A line that cannot be read is skipped
    // and logged. `notYetWritten` are the day's lines that the file has refused so far: they
    // count as if they were in it.
    QList<QPointF> RestoreFromDailyFile(const QString& fileName, int currentHour, FailureLog& log,
                                        const QStringList& notYetWritten = {});
    // The hour has been written: its counter starts again.
    void EndHour() { currentCount_ = 0; }
    // A new day: the hours' counts start again.
    void ClearDay() { daily_.fill(0); }

    qint32 CurrentMeteorCounter() const { return currentCount_; }
    const std::array<qint32, 25>& DailyMeteorCountArray() const { return daily_; }
    qint64 DetectionsRecorded() const { return recorded_; }

    // The debug log covers the first `lines` passes after program start.
    void SetDebugMaxLines(qint32 lines) { debugMaxLines_ = lines; }
    qint32 DebugMaxLines() const { return debugMaxLines_; }
    qint32 LineCounter() const { return lineCounter_; }
    bool DebugLogOpen() const { return lineCounter_ < debugMaxLines_ - 1; }
    // Counts a debug line, written or lost.
    void CountDebugLine() { ++lineCounter_; }
    // The log has its last line and its snapshot has not been taken yet.
    bool DebugSnapshotDue() const { return lineCounter_ == debugMaxLines_ - 1; }
    // The snapshot is taken: the log is closed for the rest of the run.
    void DebugSnapshotTaken() { ++lineCounter_; }
    // A failed snapshot is tried again at the next pass, for about a minute; a cause that lasts
    // (a lost log, a read-only folder) then closes the log without one.
    void DebugSnapshotFailed();

private:
    qint32 currentCount_ = 0;
    std::array<qint32, 25> daily_{};
    qint64 recorded_ = 0;
    qint32 debugMaxLines_ = 0;
    qint32 lineCounter_ = 0;
    qint32 snapshotFailures_ = 0;
};
