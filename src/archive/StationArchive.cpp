#include "archive/StationArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

QString ArchiveFileNameOf(const StationEnvironment& env)
{
    const QString root =
        QDir::cleanPath(QDir(env.rootDir.isEmpty() ? DefaultRootFolder() : env.rootDir).absolutePath());
    return root + QStringLiteral("/data/pelorus.sqlite");
}

std::unique_ptr<EventArchive> StartStationArchive(Station& station, bool rebuild)
{
    EventArchiveSetup setup;
    setup.fileName = ArchiveFileNameOf(station.environment());
    setup.dataDir = QFileInfo(setup.fileName).absolutePath() + QLatin1Char('/');
    setup.rebuild = rebuild;
    QPointer<Station> alive(&station);
    setup.runFacts = [alive] {
        ArchivedRun run;
        if (!alive)
            return run;
        const Station& s = *alive;
        const std::shared_ptr<WaveInDriver>& waveIn = s.environment().waveIn;
        const QStringList inputs = waveIn ? waveIn->deviceNames() : QStringList();
        run.input = inputs.value(s.WD(), QStringLiteral("input device %1").arg(s.WD()));
        run.bandLowHz = s.StartFrequency();
        run.bandHighHz = s.StopFrequency();
        run.sensitivity = s.Sensitivity();
        return run;
    };
    setup.log = [alive](const QString& cause, const QString& what, const QString& why) {
        if (alive)
            alive->LogFailure(cause, what, why);
    };
    setup.progress = [alive](const QString& text) {
        if (alive)
            alive->ShowStatus(text);
    };
    setup.nowMs = [clock = station.environment().clock] { return UnixMs(clock->now()); };
    auto archive = std::make_unique<EventArchive>(std::move(setup));
    station.Subscribe(archive.get());
    return archive;
}
