// Differential target: the same bytes go to Qt HttpServer with the connection gate in front,
// as the service wires them. The gate's framing of each request (refused, no body, a body of N
// bytes, chunked) must agree with the bodies Qt's parser hands over, or the gate must refuse;
// no body Qt hands over may exceed the gate's limit.
#include "connection_gate.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Small limits, so that a body the gate miscounts shows up as one over the limit.
constexpr qint64 kHeadLimit = 16 * 1024;
constexpr qint64 kBodyLimit = 100;
constexpr qint64 kUploadLimit = 300;

[[noreturn]] void disagree(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "fuzz_request_head: %s %s\n", what, detail.toStdString().c_str());
    std::abort();
}

class GatedTcpServer : public QTcpServer {
public:
    QPointer<QTcpSocket> last;
    bool withoutGate = qEnvironmentVariableIsSet("FUZZ_WITHOUT_GATE");

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        ConnectionGate::Limits limits;
        limits.head = kHeadLimit;
        limits.body = kBodyLimit;
        limits.upload = kUploadLimit;
        limits.idleMs = limits.requestMs = 60000; // the end of input closes the connection
        auto* gate = new ConnectionGate(socket, limits, [](const QByteArray& a, const QByteArray&) {
            return a.contains("ok");
        });
        last = socket;
        addPendingConnection(socket);
        gate->serverConnected();
        if (withoutGate) // to see what Qt alone makes of an input
            delete gate;
    }
};

class CatchAll : public QAbstractHttpServer {
public:
    QList<QByteArray> bodies;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        bodies << request.body();
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

struct Harness {
    int argc = 1;
    char name[20] = "fuzz_request_head";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    GatedTcpServer tcp;
    CatchAll http;
    sockaddr_in address{};

    Harness() {
        if (!tcp.listen(QHostAddress::LocalHost))
            disagree("cannot listen");
        http.bind(&tcp);
        address.sin_family = AF_INET;
        address.sin_port = htons(tcp.serverPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }

    // The bodies Qt handed over for `bytes`, sent on one connection and then half-closed.
    QList<QByteArray> run(const QByteArray& bytes) {
        http.bodies.clear();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            disagree("cannot connect");
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, 0);
            if (n <= 0)
                disagree("cannot send");
            sent += n;
        }
        ::shutdown(fd, SHUT_WR);
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(2000);
        // Wait for the server's side to accept, read everything and close.
        QMetaObject::Connection closed;
        QObject::connect(&tcp, &QTcpServer::newConnection, &loop, [&] {
            if (tcp.last)
                closed = QObject::connect(tcp.last, &QTcpSocket::disconnected, &loop,
                                          [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        });
        loop.exec();
        QObject::disconnect(closed);
        if (!deadline.isActive())
            std::fprintf(stderr, "fuzz_request_head: no close within the deadline\n");
        ::close(fd);
        if (tcp.last)
            tcp.last->abort();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return http.bodies;
    }
};

// Where the gate's head starts and ends: blank lines before a request are skipped, and a head
// ends at the first empty line. -1 when no head ends within the limit.
qsizetype headEnd(const QByteArray& bytes, qsizetype from, qsizetype* start) {
    qsizetype i = from;
    while (i < bytes.size() && QByteArrayView("\r\n \t\v").contains(bytes.at(i)))
        ++i;
    *start = i;
    for (qsizetype j = i; j < bytes.size() && j - i < kHeadLimit; ++j) {
        if (bytes.at(j) != '\n' || j == i)
            continue;
        if (bytes.at(j - 1) == '\n')
            return j + 1;
        if (j - 2 >= i && bytes.at(j - 1) == '\r' && bytes.at(j - 2) == '\n')
            return j + 1;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> bodies = harness->run(bytes);
    if (qEnvironmentVariableIsSet("FUZZ_SHOW_BODIES"))
        for (const QByteArray& body : bodies)
            std::fprintf(stderr, "input of %zu bytes, body: %s\n", size,
                         body.toPercentEncoding(" {}\":,").constData());

    for (const QByteArray& body : bodies)
        if (body.size() > kUploadLimit)
            disagree("Qt buffered a body over the gate's limit:", QByteArray::number(body.size()));

    // The requests the gate lets through, as far as their framing tells where the next begins.
    qsizetype at = 0;
    for (qsizetype i = 0;; ++i) {
        qsizetype start = 0;
        const qsizetype end = headEnd(bytes, at, &start);
        const auto tooMany = [&](const char* why) {
            if (bodies.size() > i)
                disagree(why, "request " + QByteArray::number(i));
        };
        if (end < 0)
            return tooMany("Qt read a request where the gate saw no complete head:"), 0;
        const ConnectionGate::Framing framing =
            ConnectionGate::framingOf(bytes.mid(start, end - start));
        if (!framing.valid)
            return tooMany("Qt read a request the gate refused:"), 0;
        if (framing.chunked)
            return 0; // the limit above is the check for a chunked body
        const qint64 length = framing.hasLength ? framing.length : 0;
        if (length > kUploadLimit || end + length > bytes.size())
            return tooMany("Qt read a request the gate refused or still waits for:"), 0;
        if (bodies.size() <= i)
            return 0;
        if (bodies.at(i) != bytes.mid(end, length))
            disagree("Qt read another body than the gate counted:",
                     "request " + QByteArray::number(i) + ", gate " + QByteArray::number(length) +
                         " bytes, Qt " + QByteArray::number(bodies.at(i).size()));
        at = end + length;
    }
}
