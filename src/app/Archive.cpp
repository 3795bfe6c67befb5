// The event archive of the window's station, and the history window over it.
#include "app/HistoryWindow.h"
#include "app/Unit1.h"
#include "archive/StationArchive.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

QString TForm1::ArchiveFileName() const
{
    return ArchiveFileNameOf(env_);
}

void TForm1::StartArchive()
{
    archive_ = StartStationArchive(*station_, env_.rebuildArchive);
    History1 = new QAction(QStringLiteral("&History…"), this);
    Detection1->insertAction(Action_Exit, History1);
    connect(History1, &QAction::triggered, this, [this] { History1Click(); });
}

void TForm1::History1Click()
{
    if (!history_) {
        history_ = new HistoryWindow(
            ArchiveFileName(),
            QDir::cleanPath(QFileInfo(ArchiveFileName()).absolutePath() + QStringLiteral("/../images")),
            [this] { return station_->GetUTCTime(); }, this);
    }
    // Non-modal: detection goes on while the observer browses.
    history_->show();
    history_->raise();
}
