// The settings reader and writer on any bytes: a hand-edited, truncated or binary file must give
// values or defaults, and a write must leave a file the reader takes again.
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/pelorus-fuzz-%1.ini").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    IniFile ini(path);
    for (const char* section : {"Audio", "Charts", "Detection", "ImageSaveSettings", "RMOB"}) {
        ini.ReadInteger(QLatin1String(section), QStringLiteral("SpectrogramFMin"), 600);
        ini.ReadString(QLatin1String(section), QStringLiteral("Name"), QString());
    }
    try {
        ini.WriteString(QStringLiteral("Detection"), QStringLiteral("Sensitivity"), QStringLiteral("50"));
        if (ini.ReadInteger(QStringLiteral("Detection"), QStringLiteral("Sensitivity"), -1) != 50)
            __builtin_trap(); // a value just written must read back
    } catch (const IniFileWriteError&) {
    }
    return 0;
}
