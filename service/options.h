#pragma once

#include "support_desk.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

struct Options {
    quint16 port = 0;
    QString db;     // empty: a fresh temporary database
    QString outbox; // empty: beside the database
    bool quiet = false;
    QString listen = QStringLiteral("127.0.0.1"); // the address the API listens on
    bool allowPublic = false; // --listen may name an address reachable from the internet
    int maxConnections = 128; // open at once; a quarter of them (at least 2) per address
    int idleSeconds = 30;     // a connection with no byte either way is closed
    int requestSeconds = 20;  // a request's head (and a JSON body) must arrive within it
    QString wireguard;        // non-empty: run real WireGuard servers reached at this address
    // Non-empty: settle this bank payment in the --db file and exit instead of serving.
    QString approvePayment;
    QString rejectPayment;
    support_desk::Staff staff = support_desk::Staff::officeHours;
    int staffReplySeconds = 5;
};

// Whether an address is only reachable from this machine or a private network (loopback,
// RFC 1918, link-local, IPv6 unique local). "Any address" is not.
bool isPrivateAddress(const QHostAddress& address);

// Parses the command line; false with a message (or the help text) for the user.
bool parseOptions(const QStringList& arguments, Options* options, QString* message, bool* help);
