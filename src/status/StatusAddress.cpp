/*
 * Turns a listening address into ADDR:PORT text and back, with IPv6 addresses in brackets, as in
 * "[::1]:8073". Parsing is strict: a text that does not fit yields no value, not a corrected
 * address.
 */
#include "status/StatusAddress.h"

#include <algorithm>

QString StatusAddress::text() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

StatusAddress DefaultStatusAddress()
{
    return {QHostAddress(QHostAddress::LocalHost), 8073};
}

std::optional<StatusAddress> ParseStatusAddress(const QString& text)
{
    const QString t = text.trimmed();
    // The last colon parts host and port, so "[::1]:8073" splits into "[::1]" and "8073".
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = t.left(colon);
    const QString portText = t.mid(colon + 1);
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address goes in brackets, or its last group reads as the port
    // Digits only, because toUInt would also take a sign, as in "+80".
    if (portText.isEmpty() ||
        !std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6 != bracketed || !address.scopeId().isEmpty())
        return std::nullopt;
    // Only the plain dotted form: "010.1.1.1" would otherwise be 8.1.1.1 and "127.1" 127.0.0.1.
    if (!v6 && address.toString() != host)
        return std::nullopt;
    return StatusAddress{address, static_cast<quint16>(port)};
}
