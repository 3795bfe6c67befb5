// The status page in the browser: started after the start-up on the address asked for, and fed
// from the station and the window's own views.
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "archive/ArchiveExport.h"
#include "status/StationSnapshot.h"
#include "status/StatusEvents.h"
#include "status/StatusServer.h"

void TForm1::StartStatusPage()
{
    std::optional<StatusAddress> where = env_.statusAddress;
    const QString web = station_->WebStatus();
    if (!where && !web.trimmed().isEmpty()) {
        where = ParseStatusAddress(web);
        if (!where) {
            statusPageError_ =
                QStringLiteral("the setting Status of section Web is not ADDR:PORT: '%1'").arg(web);
            station_->LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"),
                                 statusPageError_);
            return;
        }
    }
    if (!where)
        return;
    auto server = std::make_unique<StatusServer>(
        StatusProvider{[this] { return StatusNow(); }, [this](StatusPicture p) { return StatusPictureNow(p); },
                       [file = ArchiveFileName()](const QString& day) { return DayJson(file, day); }});
    if (!server->start(where->address, where->port)) {
        statusPageError_ = QStringLiteral("%1: %2").arg(where->text(), server->errorString());
        station_->LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"),
                             statusPageError_);
        return;
    }
    statusServer_ = std::move(server);
    statusEvents_ = std::make_unique<StatusEvents>(*statusServer_);
    station_->Subscribe(statusEvents_.get());
}

QString TForm1::StatusPageUrl() const
{
    if (!statusServer_)
        return {};
    StatusAddress at{statusServer_->connections()->serverAddress(), statusServer_->port()};
    return QStringLiteral("http://%1/").arg(at.text());
}

StatusSnapshot TForm1::StatusNow() const
{
    return StationSnapshot(*station_, VersionText());
}

QImage TForm1::StatusPictureNow(StatusPicture which)
{
    switch (which) {
    case StatusPicture::Spectrogram:
        return Render(StationPicture::Spectrogram);
    case StatusPicture::HourlyChart:
        return Render(StationPicture::HourlyChart);
    case StatusPicture::FrequencyChart:
        return Render(StationPicture::FrequencyChart);
    case StatusPicture::Colorgram:
        return Render(StationPicture::Colorgram);
    }
    return {};
}
