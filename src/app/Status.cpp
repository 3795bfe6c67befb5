// The status page in the browser: started after the start-up on the address asked for, and fed
// from the subsystems' objects and the window's own views.
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "platform/WindowCapture.h"
#include "status/StatusServer.h"

#include <QChartView>

void TForm1::StartStatusPage()
{
    std::optional<StatusAddress> where = env.statusAddress;
    if (!where && !WebStatus.trimmed().isEmpty()) {
        where = ParseStatusAddress(WebStatus);
        if (!where) {
            StatusPageError =
                QStringLiteral("the setting Status of section Web is not ADDR:PORT: '%1'").arg(WebStatus);
            LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"),
                       StatusPageError);
            return;
        }
    }
    if (!where)
        return;
    auto server = std::make_unique<StatusServer>(StatusProvider{
        [this] { return StatusNow(); }, [this](StatusPicture p) { return StatusPictureNow(p); }});
    if (!server->start(where->address, where->port)) {
        StatusPageError = QStringLiteral("%1: %2").arg(where->text(), server->errorString());
        LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"),
                   StatusPageError);
        return;
    }
    statusServer = std::move(server);
}

QString TForm1::StatusPageUrl() const
{
    if (!statusServer)
        return {};
    StatusAddress at{statusServer->connections()->serverAddress(), statusServer->port()};
    return QStringLiteral("http://%1/").arg(at.text());
}

StatusSnapshot TForm1::StatusNow() const
{
    StatusSnapshot s;
    s.program = VersionText();
    s.utcNow = DateTimeToText(GetUTCTime());
    // A run the watchdog had to restart, with no audio since, is being retried.
    s.state = !DetectionWanted                            ? DetectionState::Stopped
              : WatchdogInterval > WatchdogDesignInterval ? DetectionState::Retrying
                                                          : DetectionState::Running;
    const QStringList inputs = env.waveIn ? env.waveIn->deviceNames() : QStringList();
    s.inputName = inputs.value(WD, QStringLiteral("input device %1").arg(WD));
    s.bandLowHz = StartFrequency;
    s.bandHighHz = StopFrequency;
    s.day = period.CurrentYearStr() + QLatin1Char('-') + period.CurrentMonthStr() + QLatin1Char('-') +
            period.CurrentDayStr();
    for (size_t h = 0; h < s.hourlyCounts.size(); ++h)
        s.hourlyCounts[h] = recorder.DailyMeteorCountArray()[h];
    for (const RestoredDetection& d : files.LatestDetections(StatusDetectionCount))
        s.detections.push_back(
            {DateTimeToText(d.start), d.durationSeconds, d.frequency, d.signalToNoise, d.peakWidth});
    if (const FtpOutcome& u = upload.lastOutcome(); u.at > 0) {
        s.lastUploadTime = DateTimeToText(u.at);
        s.lastUploadResult = u.why.isEmpty() ? u.file + QStringLiteral(" sent")
                                             : u.file + QStringLiteral(" not sent: ") + u.why;
    }
    for (const QByteArray& line : LastLinesOfFile(failureLog.fileName(), 20))
        s.logLines << QString::fromUtf8(line);
    return s;
}

QImage TForm1::StatusPictureNow(StatusPicture which) const
{
    switch (which) {
    case StatusPicture::Spectrogram:
        return Image2 ? Image2->picture().image() : QImage();
    case StatusPicture::HourlyChart:
        return Chart5 ? RenderWidget(Chart5) : QImage();
    case StatusPicture::FrequencyChart:
        return Chart2 ? RenderWidget(Chart2) : QImage();
    case StatusPicture::Colorgram:
        return Image1 ? Image1->picture().image() : QImage();
    }
    return {};
}
