#pragma once
// What the status page tells about a running station, as plain values, and where the status
// server gets them. The server asks for a snapshot and for the pictures only on the thread it
// lives on (the user-interface thread), and never more often than its refresh interval, so the
// provider may read the window's state and render its views directly.
//
// Nothing here carries an account: the snapshot has no field for a user name, a password or a
// server address, so the page and the JSON cannot show one.

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

enum class DetectionState { Running, Stopped, Retrying };

// How many of the latest detections the page lists.
constexpr int StatusDetectionCount = 20;

// One detection as the data files hold it.
struct StatusDetection {
    QString start; // date-time text, UTC
    double durationSeconds = 0;
    double peakFrequencyHz = 0;
    double signalToNoiseDb = 0;
    double peakWidthHz = 0;
    QString echoClass; // its class word; "unknown" until it is classed, and for a day read back
};

// Today's detections by class, in the order of EchoClasses(); those whose class is not known
// (read back from the daily file, or not yet classed) count as "unknown".
struct StatusClassCount {
    QString echoClass;
    int count = 0;
};

struct StatusSnapshot {
    QString program; // name and version
    QString utcNow;  // date-time text of the station's clock
    DetectionState state = DetectionState::Stopped;
    QString inputName; // the capture's input
    int bandLowHz = 0, bandHighHz = 0;
    QString lastUploadTime;   // date-time text; empty when nothing was uploaded since the start
    QString lastUploadResult; // what that upload came to
    QString day;              // "yyyy-mm-dd" of the hourly counts
    std::array<int, 24> hourlyCounts{};
    std::vector<StatusClassCount> classCounts;
    std::vector<StatusDetection> detections; // the latest ones, oldest first, as in the daily file
    QStringList logLines;                    // the last lines of pelorus.log, oldest first
};

enum class StatusPicture { Spectrogram, HourlyChart, FrequencyChart, Colorgram };
constexpr int StatusPictureCount = 4;

struct StatusProvider {
    std::function<StatusSnapshot()> snapshot;
    // The picture as the window shows it now; a null image while there is none.
    std::function<QImage(StatusPicture)> picture;
    // A past day ("yyyy-mm-dd", checked by the server) as JSON from the archive; empty when
    // there is no archive to ask. Absent: /history.json is not served.
    std::function<QByteArray(const QString& day)> history;
};

// "running", "stopped" or "retrying", as the JSON names the states.
QString StateName(DetectionState state);
