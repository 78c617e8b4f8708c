/*
 * Turns the command line into a filled Options, or into one message that tells the user why it was
 * refused. parseOptions lets QCommandLineParser split the arguments, then checks the values one
 * after another and stops at the first bad one, so a user sees a single error at a time.
 * isPrivateAddress decides whether the listening address may be used without --allow-public.
 * Values are written into the caller's Options while the checks go on, so after a false return the
 * struct may be partly filled and must not be used.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QHostAddress>

#include <tuple>
#include <utility>

bool isPrivateAddress(const QHostAddress& address) {
    if (address.isNull() || address.isEqual(QHostAddress::AnyIPv4) ||
        address.isEqual(QHostAddress::AnyIPv6))
        return false;
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
        return true;
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    if (!v4)
        return false;
    return (a >> 24) == 10 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168);
}

// A request for help returns false as well, with *help set, so the caller has to look at *help
// before treating the message as an error.
bool parseOptions(const QStringList& arguments, Options* options, QString* message, bool* help) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in of the TavoVPN account service (loopback only)."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("SQLite file; a new one gets demo data (default: a temporary file)."),
        QStringLiteral("FILE"));
    const QCommandLineOption outbox(
        QStringLiteral("outbox"),
        QStringLiteral("File that receives the e-mail codes (default: beside the database)."),
        QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Print only the listening line."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1). Only for a private network, "
                       "such as a network namespace of the demo or the tests."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption allowPublic(
        QStringLiteral("allow-public"),
        QStringLiteral("Let --listen take an address reachable from the internet. The service "
                       "speaks plain http and has published demo passwords."));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections open at once (default 128), a quarter of them per source "
                       "address (an IPv6 /64)."),
        QStringLiteral("N"), QStringLiteral("128"));
    const QCommandLineOption idleSeconds(
        QStringLiteral("idle-seconds"),
        QStringLiteral("Close a connection after this many seconds without a byte (default 30)."),
        QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption requestSeconds(
        QStringLiteral("request-seconds"),
        QStringLiteral("Close a connection whose request (head and a body of up to 64 KiB) has "
                       "not arrived in this many seconds; larger bodies get more time at 8 KiB a "
                       "second (default 20)."),
        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption wireguard(
        QStringLiteral("wireguard"),
        QStringLiteral("Run real WireGuard servers (root only), reached by clients at ADDRESS."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption approve(
        QStringLiteral("approve-payment"),
        QStringLiteral("Approve the bank payment REF in the --db file (the service may be "
                       "running on it), then exit."),
        QStringLiteral("REF"));
    const QCommandLineOption reject(
        QStringLiteral("reject-payment"),
        QStringLiteral("Reject the bank payment REF in the --db file, then exit."),
        QStringLiteral("REF"));
    const QCommandLineOption staff(
        QStringLiteral("staff"),
        QStringLiteral("When support staff answer: hours (Monday to Saturday, 08:00 to 18:00 East "
                       "Africa Time), online (always) or offline (never)."),
        QStringLiteral("MODE"), QStringLiteral("hours"));
    const QCommandLineOption staffReply(
        QStringLiteral("staff-reply-seconds"),
        QStringLiteral("Seconds before staff answer a chat message or a ticket (default 5)."),
        QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({helpOption, port, db, outbox, quiet, listen, allowPublic, maxConnections,
                       idleSeconds, requestSeconds, wireguard, approve, reject, staff, staffReply});
    *help = false;
    // parse() only reports a failure, where process() would print and exit by itself, so output
    // and exit code stay with the caller. An unknown option given together with --help ends here,
    // with *help still false.
    if (!parser.parse(arguments)) {
        *message = parser.errorText() + QStringLiteral("\n\n") + parser.helpText();
        return false;
    }
    if (parser.isSet(helpOption)) {
        *help = true;
        *message = parser.helpText();
        return false;
    }
    // Both texts go in through a single arg() call, so a "%2" typed by the user is not taken for a
    // placeholder.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1\n\n%2")
                       .arg(parser.positionalArguments().first(), parser.helpText());
        return false;
    }
    bool ok = false;
    // An option left out yields its declared default, so defaults pass through the same checks as
    // typed values.
    const uint p = parser.value(port).toUInt(&ok);
    // toUInt already fails on text, an empty value and a negative number. 65536 has to be refused
    // here because the cast to quint16 would turn it into 0, which asks for any free port.
    if (!ok || p > 65535) {
        *message = QStringLiteral("--port needs a number from 0 to 65535, not \"%1\"")
                       .arg(parser.value(port));
        return false;
    }
    options->port = quint16(p);
    if (!support_desk::parseStaff(parser.value(staff), &options->staff)) {
        *message = QStringLiteral("--staff needs hours, online or offline, not \"%1\"")
                       .arg(parser.value(staff));
        return false;
    }
    const int reply = parser.value(staffReply).toInt(&ok);
    if (!ok || reply < 0 || reply > 3600) {
        *message = QStringLiteral("--staff-reply-seconds needs a number from 0 to 3600, not \"%1\"")
                       .arg(parser.value(staffReply));
        return false;
    }
    options->staffReplySeconds = reply;
    // Three options share one check, each row giving the option, the field it fills and its
    // inclusive bounds. The field is written before the test, so a refused value such as
    // --idle-seconds 0 is already in *options when false is returned.
    for (const auto& [option, target, low, high] :
         {std::tuple{&maxConnections, &options->maxConnections, 1, 10000},
          std::tuple{&idleSeconds, &options->idleSeconds, 1, 3600},
          std::tuple{&requestSeconds, &options->requestSeconds, 1, 3600}}) {
        *target = parser.value(*option).toInt(&ok);
        if (!ok || *target < low || *target > high) {
            *message = QStringLiteral("--%1 needs a number from %2 to %3, not \"%4\"")
                           .arg(option->names().first())
                           .arg(low)
                           .arg(high)
                           .arg(parser.value(*option));
            return false;
        }
    }
    options->db = parser.value(db);
    options->outbox = parser.value(outbox);
    options->quiet = parser.isSet(quiet);
    for (const auto& [option, target] :
         {std::pair{&listen, &options->listen}, std::pair{&wireguard, &options->wireguard}}) {
        const QString value = parser.value(*option);
        // Without the isSet test an absent --wireguard would be refused, since its value is empty
        // and no IP address. QHostAddress reads literals and looks up no names, so "localhost" is
        // refused.
        if (parser.isSet(*option) && QHostAddress(value).isNull()) {
            *message = QStringLiteral("--%1 needs an IP address, not \"%2\"")
                           .arg(option->names().first(), value);
            return false;
        }
        *target = value;
    }
    options->allowPublic = parser.isSet(allowPublic);
    // Runs after the loop above, which has filled options->listen and made sure it parses. The
    // --wireguard address is not held to this rule.
    if (!options->allowPublic && !isPrivateAddress(QHostAddress(options->listen))) {
        *message = QStringLiteral("--listen %1 is reachable from other networks: this service "
                                  "speaks plain http and its demo passwords are published. Use a "
                                  "loopback or private address, or add --allow-public if you "
                                  "mean it")
                       .arg(options->listen);
        return false;
    }
    // An empty name stands for a temporary database, so an explicit but empty --db is refused
    // instead of quietly starting on one.
    if (parser.isSet(db) && options->db.isEmpty()) {
        *message = QStringLiteral("--db needs a file name");
        return false;
    }
    options->approvePayment = parser.value(approve);
    options->rejectPayment = parser.value(reject);
    if (parser.isSet(approve) || parser.isSet(reject)) {
        // At least one of the two is set here, so equal flags mean both were given. With just one
        // set, the other string is empty, and the joined text is empty only when the given
        // reference is.
        if (parser.isSet(approve) == parser.isSet(reject) ||
            (options->approvePayment + options->rejectPayment).isEmpty()) {
            *message = QStringLiteral("give one payment reference to --approve-payment or "
                                      "--reject-payment");
            return false;
        }
        // The payment to settle lies in an existing database; a fresh temporary one could not hold
        // it.
        if (options->db.isEmpty()) {
            *message = QStringLiteral("--approve-payment and --reject-payment need the --db file "
                                      "of the service");
            return false;
        }
    }
    if (parser.isSet(outbox) && options->outbox.isEmpty()) {
        *message = QStringLiteral("--outbox needs a file name");
        return false;
    }
    return true;
}
