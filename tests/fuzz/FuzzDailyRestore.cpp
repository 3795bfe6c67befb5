// Reading a daily detection file back after a restart, on any bytes: a file cut by a power
// failure or edited by hand must give detections or nothing, never a crash.
#include "recording/DataFileFormats.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : bytes.split('\n')) {
        const auto d = ParseDetectionLine(QString::fromLatin1(line).trimmed());
        if (d && !(d->frequency == d->frequency))
            __builtin_trap(); // a frequency that is not a number must not pass as a detection
    }
    return 0;
}
