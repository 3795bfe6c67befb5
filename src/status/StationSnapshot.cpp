/*
 * Gathers one picture of a station's state as plain values: detection state, input, band, the
 * day's counts by hour and class, latest detections, last upload and the end of the log. The
 * station is only read, through its accessors, and the log file is read anew at each call. The
 * class counts rest on the hourly total, so the hours are summed first. Detection lines that
 * cannot be parsed are left out.
 */
#include "status/StationSnapshot.h"

#include "platform/TextFile.h"
#include "recording/DataFileFormats.h"

StatusSnapshot StationSnapshot(const Station& station, const QString& program)
{
    StatusSnapshot s;
    s.program = program;
    s.utcNow = DateTimeToText(station.GetUTCTime());
    // A run the watchdog had to restart, with no audio since, is being retried.
    s.state = !station.DetectionWanted()                                     ? DetectionState::Stopped
              : station.WatchdogInterval() > Station::WatchdogDesignInterval ? DetectionState::Retrying
                                                                             : DetectionState::Running;
    const std::shared_ptr<WaveInDriver>& waveIn = station.environment().waveIn;
    // Without a driver the list is empty, and a device number outside the list gets the fallback
    // text, such as "input device 3".
    const QStringList inputs = waveIn ? waveIn->deviceNames() : QStringList();
    s.inputName = inputs.value(station.WD(), QStringLiteral("input device %1").arg(station.WD()));
    s.bandLowHz = station.StartFrequency();
    s.bandHighHz = station.StopFrequency();
    const UtcPeriod& period = station.period();
    s.day = period.CurrentYearStr() + QLatin1Char('-') + period.CurrentMonthStr() + QLatin1Char('-') +
            period.CurrentDayStr();
    int today = 0;
    for (size_t h = 0; h < s.hourlyCounts.size(); ++h)
        today += s.hourlyCounts[h] = station.recorder().DailyMeteorCountArray()[h];
    const std::array<int, 6>& byClass = station.latestDetections().ClassCounts();
    int classed = 0;
    for (EchoClass c : EchoClasses())
        if (c != EchoClass::Unknown)
            classed += byClass[static_cast<size_t>(c)];
    // Unknown takes whatever the hourly total has beyond the classed detections: with 12 today and
    // 9 classed it shows 3. With 14 classed the difference would be -2, and max holds it at 0.
    for (EchoClass c : EchoClasses())
        s.classCounts.push_back({EchoClassWord(c), c == EchoClass::Unknown
                                                       ? std::max(0, today - classed)
                                                       : byClass[static_cast<size_t>(c)]});
    // From the station's memory: a detection that a full disk holds back from the daily file is
    // on the page at once.
    // Each with the figures of its data line, as the daily file holds them.
    for (const DetectionRecord& r : station.latestDetections().Records())
        if (const std::optional<RestoredDetection> d = ParseDetectionLine(r.line))
            s.detections.push_back({DateTimeToText(d->start), d->durationSeconds, d->frequency,
                                    d->signalToNoise, d->peakWidth, EchoClassWord(r.echoClass)});
    // A time of 0 stands for no upload yet, and both upload fields are then left unset. An empty
    // `why` means the file was sent.
    if (const FtpOutcome& u = station.upload().lastOutcome(); u.at > 0) {
        s.lastUploadTime = DateTimeToText(u.at);
        s.lastUploadResult = u.why.isEmpty() ? u.file + QStringLiteral(" sent")
                                             : u.file + QStringLiteral(" not sent: ") + u.why;
    }
    for (const QByteArray& line : LastLinesOfFile(station.LogFileName(), 20))
        s.logLines << QString::fromUtf8(line);
    return s;
}
