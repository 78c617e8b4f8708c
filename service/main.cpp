/*
 * Runs the service process from the command line. With a payment option it decides one bank
 * payment on an existing database and exits; otherwise it prepares the outbox and the database,
 * starts the WireGuard servers if asked to, sweeps, listens, and stays in the event loop until
 * told to quit. Start-up steps that fail print a reason to stderr and end the process with 1,
 * while bad options give 2. What uses the database while serving lives in an inner block of main,
 * so it is destroyed before the temporary folder that may hold the file.
 */
#include "api.h"
#include "crypto.h"
#include "database.h"
#include "housekeeping.h"
#include "http_server.h"
#include "options.h"
#include "support_desk.h"
#include "wireguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <memory>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
#ifdef Q_OS_UNIX
// The handler writes to end 1 and the event loop reads end 0. Both are at file scope because a
// signal handler is given no context pointer.
int signalPipe[2] = {-1, -1};

// Code in a signal handler may use async-signal-safe calls only. write() is one and
// QCoreApplication::quit() is not, so the handler passes on a byte and the event loop does the
// rest.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop, so that a temporary database is removed.
void quitOnSignals(QCoreApplication* app) {
    // Without the pair the default signal actions stay in force: Ctrl+C still stops the process,
    // but no destructors run.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char c;
        // The byte has to be taken out, because the notifier fires again for as long as the socket
        // is readable.
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // The handlers go in last, when the sockets and their reader already exist.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
#elif defined(Q_OS_WIN)
// Windows calls this on a thread of its own, so the quit is queued to the application's thread
// instead of being run here.
BOOL WINAPI onConsoleEvent(DWORD) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    // TRUE marks the event as handled; otherwise the default handler would end the process on
    // Ctrl+C.
    return TRUE;
}
void quitOnSignals(QCoreApplication*) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
#else
void quitOnSignals(QCoreApplication*) {}
#endif
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavovpn-service"));
    QTextStream err(stderr);

    Options options;
    QString message;
    bool help = false;
    // A false result covers both a request for help and a mistake. The help flag separates them:
    // stdout and 0, or stderr and 2.
    if (!parseOptions(app.arguments(), &options, &message, &help)) {
        if (help)
            QTextStream(stdout) << message << Qt::endl;
        else
            err << message << Qt::endl;
        return help ? 0 : 2;
    }
    if (!crypto::init()) {
        err << "tavovpn-service: libsodium could not be initialised" << Qt::endl;
        return 1;
    }

    // The operator's decision on a bank payment: one transaction on the file, then exit.
    if (!options.approvePayment.isEmpty() || !options.rejectPayment.isEmpty()) {
        // An empty or mistyped path ends here, so this mode works on a file that is already there.
        if (!QFileInfo::exists(options.db)) {
            err << "tavovpn-service: no database at " << options.db << Qt::endl;
            return 1;
        }
        Database db;
        QString error;
        if (!db.open(options.db, &error)) {
            err << "tavovpn-service: cannot use the database " << options.db << ": " << error
                << Qt::endl;
            return 1;
        }
        // Approval takes precedence if both options are set.
        const bool approve = !options.approvePayment.isEmpty();
        const int rc = decideBankPayment(
            db, approve ? options.approvePayment : options.rejectPayment, approve, &error);
        // The same string carries the outcome on success and the reason on failure; the exit code
        // picks the stream.
        if (rc == 0)
            QTextStream(stdout) << error << Qt::endl;
        else
            err << "tavovpn-service: " << error << Qt::endl;
        return rc;
    }
    setPaymentLog(!options.quiet);

    // Declared outside the block below, so that the folder is removed after the database in it has
    // been closed.
    std::unique_ptr<QTemporaryDir> tempDir;
    QString dbPath = options.db;
    if (dbPath.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tavovpn-service-XXXXXX");
        if (!tempDir->isValid()) {
            err << "tavovpn-service: cannot create a temporary folder: " << tempDir->errorString()
                << Qt::endl;
            return 1;
        }
        dbPath = tempDir->filePath(QStringLiteral("tavovpn-service.db"));
    }
    const QFileInfo dbInfo(dbPath);
    // By default the outbox lies beside the database: data/shop.db gives data/shop-outbox.txt.
    // With a temporary database it is therefore removed along with the folder.
    QString outbox = options.outbox;
    if (outbox.isEmpty())
        outbox = dbInfo.dir().filePath(dbInfo.completeBaseName() + QStringLiteral("-outbox.txt"));
    {
        QFile f(outbox);
        // Append creates a missing file and keeps existing content, so a path that cannot be
        // written shows up now and not at the first message.
        if (!f.open(QIODevice::Append | QIODevice::Text)) {
            err << "tavovpn-service: cannot write the outbox " << outbox << ": " << f.errorString()
                << Qt::endl;
            return 1;
        }
    }
    setOutboxPath(QFileInfo(outbox).absoluteFilePath());
    support_desk::configure(options.staff, options.staffReplySeconds);

    int rc = 0;
    {
        // Declared first in the block and so destroyed last, after the server, the timer and the
        // WireGuard servers that work with it.
        Database db;
        QString error;
        if (!db.open(dbPath, &error)) {
            err << "tavovpn-service: cannot use the database " << dbPath << ": " << error
                << Qt::endl;
            return 1;
        }
        std::unique_ptr<WireGuardServers> wireguard;
        if (!options.wireguard.isEmpty()) {
            wireguard = std::make_unique<WireGuardServers>(options.wireguard);
            if (!wireguard->start(db, &error)) {
                err << "tavovpn-service: cannot run the WireGuard servers: " << error << Qt::endl;
                return 1;
            }
        }
        // Expired tokens, devices left without one and old guess counts go now and then.
        auto sweep = [&db, &err] {
            // Qt does not support exceptions thrown out of a slot, so a failed sweep is reported
            // and the next one tries again.
            try {
                housekeeping::sweep(db);
            } catch (const DatabaseError& e) {
                err << "tavovpn-service: housekeeping failed: " << e.what() << Qt::endl;
            }
        };
        // The timer first fires after ten minutes, so one sweep is run by hand.
        sweep();
        QTimer sweeper;
        QObject::connect(&sweeper, &QTimer::timeout, sweep);
        sweeper.start(10 * 60 * 1000);
        ApiServer server(db, options.quiet);
        server.setConnectionLimits(options.maxConnections, options.idleSeconds,
                                   options.requestSeconds);
        const QHostAddress listenAddress(options.listen);
        const quint16 port = server.listenLocal(options.port, &error, listenAddress);
        if (port == 0) {
            err << "tavovpn-service: cannot listen on " << options.listen << ":" << options.port
                << ": " << error << Qt::endl;
            return 1;
        }
        // Before the first line: whoever reads it may stop the service at once.
        quitOnSignals(&app);
        QTextStream out(stdout);
        const QString host = listenAddress.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + options.listen + QLatin1Char(']')
                                 : options.listen;
        // Qt::endl also flushes, so a program waiting on a pipe gets the line at once. It shows
        // the port that listenLocal returned, not the one in the options.
        out << "TavoVPN service listening on http://" << host << ":" << port << "/" << Qt::endl;
        if (!options.quiet) {
            out << "Database: " << dbInfo.absoluteFilePath()
                << (tempDir ? " (temporary, removed at exit)" : "") << Qt::endl;
            out << "Outbox (e-mail codes): " << QFileInfo(outbox).absoluteFilePath() << Qt::endl;
            if (wireguard)
                out << "WireGuard servers: tavo-srv<id> on " << options.wireguard
                    << ", UDP port 51820 + id" << Qt::endl;
        }
        rc = app.exec();
    }
    return rc;
}
