// The status page's request guard on any bytes a client can send: it waits only while what has
// come is short of the largest request, hands over at most that many bytes, refuses with one of
// its own statuses, and comes to the same verdict however the bytes were cut into packets.
#include "status/StatusConnections.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

bool sameVerdict(const RequestVerdict& a, const RequestVerdict& b)
{
    return a.kind == b.kind && a.status == b.status && a.length == b.length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int limit = StatusLimits{}.maxRequestBytes;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto judge = [&](qsizetype available) {
        return InspectRequest(all.left(qMin<qsizetype>(available, limit + 1)), available, limit);
    };
    const RequestVerdict verdict = judge(all.size());
    switch (verdict.kind) {
    case RequestVerdict::Incomplete:
        // Waiting for more while holding more than a request may be would let a client pile
        // bytes up without end.
        if (all.size() > limit)
            __builtin_trap();
        break;
    case RequestVerdict::Whole:
        if (verdict.length <= 0 || verdict.length > limit || verdict.length > all.size())
            __builtin_trap();
        break;
    case RequestVerdict::Refused:
        if (!verdict.reason || (verdict.status != 400 && verdict.status != 411 && verdict.status != 413 &&
                                verdict.status != 431 && verdict.status != 505))
            __builtin_trap();
        break;
    }
    // The same bytes in two packets: what was decided on the first is what the whole says.
    if (size > 1) {
        const qsizetype cut = static_cast<qsizetype>(size * data[0] / 256);
        const RequestVerdict early = judge(cut);
        if (early.kind != RequestVerdict::Incomplete && !sameVerdict(early, verdict))
            __builtin_trap();
    }
    return 0;
}
