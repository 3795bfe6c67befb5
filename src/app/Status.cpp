// The status page in the browser, for the window: started after the start-up, fed from the
// station and the window's own views.
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "archive/ArchiveExport.h"
#include "archive/StationArchive.h"

void TForm1::StartStatusPage()
{
    statusPage_ =
        std::make_unique<StationStatusPage>(*station_, *static_cast<StationViews*>(this), VersionText());
    statusPage_->Start(*station_, env_.statusAddress,
                       [file = ArchiveFileName()](const QString& day) { return DayJson(file, day); });
}

QString TForm1::StatusPageUrl() const
{
    return statusPage_ ? statusPage_->Url() : QString();
}

const QString& TForm1::StatusPageError() const
{
    static const QString none;
    return statusPage_ ? statusPage_->Error() : none;
}

StatusServer* TForm1::statusServer() const
{
    return statusPage_ ? statusPage_->server() : nullptr;
}

StatusSnapshot TForm1::StatusNow() const
{
    return StationSnapshot(*station_, VersionText());
}

QImage TForm1::StatusPictureNow(StatusPicture which)
{
    return statusPage_ ? statusPage_->Picture(which) : QImage();
}
