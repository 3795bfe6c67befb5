/*
 * Chooses an address, starts a server on it and connects that server to the station. Requests call
 * back into Snapshot and Picture, which read the station and render the view at that moment, while
 * new detections reach the page through the subscribed event sink. An address that is malformed or
 * cannot be served leaves its reason in error_ and in the station's log.
 */
#include "status/StationStatusPage.h"

#include "status/StationSnapshot.h"
#include "status/StatusEvents.h"

StationStatusPage::StationStatusPage(const Station& station, StationViews& views, QString program)
    : station_(station), views_(views), program_(std::move(program))
{
}

// The station holds a plain pointer to the sink, so it must be unsubscribed before events_ is
// destroyed. As events_ is declared after server_, it also goes before the server it refers to.
StationStatusPage::~StationStatusPage()
{
    if (subscribedTo_)
        subscribedTo_->Unsubscribe(events_.get());
}

void StationStatusPage::Start(Station& station, const std::optional<StatusAddress>& asked,
                              std::function<QByteArray(const QString& day)> history)
{
    std::optional<StatusAddress> where = asked;
    const QString web = station.WebStatus();
    if (!where && !web.trimmed().isEmpty()) {
        where = ParseStatusAddress(web);
        if (!where) {
            error_ = QStringLiteral("the setting Status of section Web is not ADDR:PORT: '%1'").arg(web);
            station.LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"),
                               error_);
            return;
        }
    }
    if (!where)
        return;
    auto server = std::make_unique<StatusServer>(StatusProvider{
        [this] { return Snapshot(); }, [this](StatusPicture p) { return Picture(p); }, std::move(history)});
    if (!server->start(where->address, where->port)) {
        error_ = QStringLiteral("%1: %2").arg(where->text(), server->errorString());
        station.LogFailure(QStringLiteral("status-page"), QStringLiteral("starting the status page"), error_);
        return;
    }
    // Kept only once it is running, so after a failed start server_ stays null and Url() is empty.
    server_ = std::move(server);
    events_ = std::make_unique<StatusEvents>(*server_);
    station.Subscribe(events_.get());
    subscribedTo_ = &station;
}

QString StationStatusPage::Url() const
{
    if (!server_)
        return {};
    // Both parts come from the running server, not from the address asked for.
    StatusAddress at{server_->connections()->serverAddress(), server_->port()};
    return QStringLiteral("http://%1/").arg(at.text());
}

StatusSnapshot StationStatusPage::Snapshot() const
{
    return StationSnapshot(station_, program_);
}

QImage StationStatusPage::Picture(StatusPicture which)
{
    switch (which) {
    case StatusPicture::Spectrogram:
        return views_.Render(StationPicture::Spectrogram);
    case StatusPicture::HourlyChart:
        return views_.Render(StationPicture::HourlyChart);
    case StatusPicture::FrequencyChart:
        return views_.Render(StationPicture::FrequencyChart);
    case StatusPicture::Colorgram:
        return views_.Render(StationPicture::Colorgram);
    }
    return {};
}
