// The event archive of the window's station, and the history window over it.
#include "app/HistoryWindow.h"
#include "app/Unit1.h"
#include "archive/EventArchive.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
// The root folder as the station's start-up makes it.
QString RootOf(const Environment& env)
{
    return QDir::cleanPath(QDir(env.rootDir.isEmpty() ? DefaultRootFolder() : env.rootDir).absolutePath());
}
} // namespace

QString TForm1::ArchiveFileName() const
{
    return RootOf(env_) + QStringLiteral("/data/pelorus.sqlite");
}

void TForm1::StartArchive()
{
    EventArchiveSetup setup;
    setup.fileName = ArchiveFileName();
    setup.dataDir = QFileInfo(setup.fileName).absolutePath() + QLatin1Char('/');
    setup.rebuild = env_.rebuildArchive;
    setup.runFacts = [this] {
        const Station& s = *station_;
        const std::shared_ptr<WaveInDriver>& waveIn = s.environment().waveIn;
        const QStringList inputs = waveIn ? waveIn->deviceNames() : QStringList();
        ArchivedRun run;
        run.input = inputs.value(s.WD(), QStringLiteral("input device %1").arg(s.WD()));
        run.bandLowHz = s.StartFrequency();
        run.bandHighHz = s.StopFrequency();
        run.sensitivity = s.Sensitivity();
        return run;
    };
    // The archive outlives the station by its last commits: what it calls then must not need it.
    setup.log = [this](const QString& cause, const QString& what, const QString& why) {
        if (station_)
            station_->LogFailure(cause, what, why);
    };
    setup.progress = [this](const QString& text) {
        if (station_)
            station_->ShowStatus(text);
    };
    setup.nowMs = [clock = env_.clock] { return UnixMs(clock->now()); };
    archive_ = std::make_unique<EventArchive>(std::move(setup));
    station_->Subscribe(archive_.get());

    History1 = new QAction(QStringLiteral("History…"), this);
    Detection1->insertAction(Action_Exit, History1);
    connect(History1, &QAction::triggered, this, [this] { History1Click(); });
}

void TForm1::History1Click()
{
    if (!history_) {
        history_ = new HistoryWindow(
            ArchiveFileName(), RootOf(env_) + QStringLiteral("/images"),
            [this] { return station_->GetUTCTime(); }, this);
    }
    // Non-modal: detection goes on while the observer browses.
    history_->show();
    history_->raise();
}
