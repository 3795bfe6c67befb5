#include "TestBasics.h"

#include <QCoreApplication>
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

void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
}
