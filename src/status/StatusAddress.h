#pragma once
// Where the status page listens, as the command line and the settings file give it:
// "ADDR:PORT", ADDR an IPv4 address or an IPv6 one in brackets ("[::1]:8073"). No name is looked
// up, so a typing error cannot open the page to more than the observer asked for; only what is
// written is listened on, and the default is this machine alone.

#include <QHostAddress>
#include <QString>
#include <optional>

struct StatusAddress {
    QHostAddress address;
    quint16 port = 0;
    QString text() const;
};

// 127.0.0.1:8073, for "--status" without an address.
StatusAddress DefaultStatusAddress();

// Empty for anything but an address and a port up to 65535; port 0 asks for any free one, which
// the program tells on the terminal.
std::optional<StatusAddress> ParseStatusAddress(const QString& text);
