#include "TestSupport.h"

#include <QFile>
#include <stdexcept>

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

QString FixtureFile(const QString& name)
{
    return QStringLiteral(PELORUS_FIXTURES_DIR "/") + name;
}

FormFixture::FormFixture(TDateTime start, const std::function<void(Environment&)>& customise)
    : clock(std::make_shared<SimulatedClock>(start))
{
    env.rootDir = dir.path();
    env.clock = clock;
    env.headless = true;
    if (customise)
        customise(env);
}

FormFixture::~FormFixture() = default;

TForm1& FormFixture::create()
{
    form = std::make_unique<TForm1>(env);
    return *form;
}
