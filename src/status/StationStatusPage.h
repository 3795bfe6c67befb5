#pragma once
// The status page of a station, on the address the command line or the settings ask for: the
// station's snapshot and the pictures of whatever shows it, served by a StatusServer. A page
// that cannot be served is logged and leaves detection as it is.

#include "station/Station.h"
#include "status/StatusAddress.h"
#include "status/StatusServer.h"
#include "status/StatusSnapshot.h"

#include <functional>
#include <memory>
#include <optional>

class StationStatusPage {
public:
    // `station` and `views` outlive the page; `program` is the name and version it shows.
    StationStatusPage(const Station& station, StationViews& views, QString program);
    ~StationStatusPage();
    // Serves the page on `asked`, or else on the settings' address (key "Status" of section
    // "Web"); nothing when neither names one. `history` answers /history.json for a past day,
    // where there is an archive to ask; the station's new detections and hours go to the page's
    // event stream.
    void Start(Station& station, const std::optional<StatusAddress>& asked,
               std::function<QByteArray(const QString& day)> history = {});
    // "http://ADDR:PORT/" while served; empty otherwise.
    QString Url() const;
    // Why the page asked for is not served; empty while it is, or when none was asked for.
    const QString& Error() const { return error_; }
    StatusServer* server() const { return server_.get(); }
    StatusSnapshot Snapshot() const;
    QImage Picture(StatusPicture which);

private:
    const Station& station_;
    StationViews& views_;
    QString program_;
    std::unique_ptr<StatusServer> server_;
    std::unique_ptr<StationSink> events_;
    Station* subscribedTo_ = nullptr;
    QString error_;
};
