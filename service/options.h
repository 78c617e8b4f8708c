#pragma once

#include "support_desk.h"

#include <QString>
#include <QStringList>

struct Options {
    quint16 port = 0;
    QString db;     // empty: a fresh temporary database
    QString outbox; // empty: beside the database
    bool quiet = false;
    QString listen = QStringLiteral("127.0.0.1"); // the address the API listens on
    QString wireguard; // non-empty: run real WireGuard servers reached at this address
    // Non-empty: settle this bank payment in the --db file and exit instead of serving.
    QString approvePayment;
    QString rejectPayment;
    support_desk::Staff staff = support_desk::Staff::officeHours;
    int staffReplySeconds = 5;
};

// Parses the command line; false with a message (or the help text) for the user.
bool parseOptions(const QStringList& arguments, Options* options, QString* message, bool* help);
