// Opening and reading a recording whose header and data may be anything: a damaged WAV file
// must be refused with a reason or read to its end, never crash or hang.
#include "platform/RecordingWaveIn.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/pelorus-fuzz-%1.wav").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString error;
    auto file = RecordingFile::open(path, &error);
    if (!file)
        return 0;
    std::vector<float> samples(4096);
    // A header may claim more frames than the file holds: read a bounded amount.
    for (int i = 0; i < 64; ++i)
        if (file->read(samples.data(), static_cast<qsizetype>(samples.size())) <
            static_cast<qsizetype>(samples.size()))
            break;
    return 0;
}
