#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;

// Reads along with Qt HttpServer on one connection and stops a request before its body is held:
// Qt 6.4 buffers a whole request (head and body, without a limit) before the handler sees it.
// The gate's readyRead slot runs before the server's; a second one after it notes what the
// server left unread, so that the gate sees every byte once.
class ConnectionGate : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 head = 16 * 1024;
        qint64 body = 64 * 1024;
        qint64 upload = 8 * 1024 * 1024; // POST /api/speedtest?mode=upload, signed in
        int idleMs = 30000;              // no byte either way; a head must arrive within it too
        // A whole request (head and a body of up to `body` bytes) must arrive within this,
        // however steadily its bytes trickle in; a larger body gets more time at the slowest
        // rate below.
        int requestMs = 20000;
        qint64 slowestBytesPerSecond = 8 * 1024;
    };
    // Whether a request head's token belongs to a session (for the larger upload limit).
    using TokenCheck =
        std::function<bool(const QByteArray& authorization, const QByteArray& token)>;

    ConnectionGate(QTcpSocket* socket, const Limits& limits, TokenCheck signedIn);
    // Call right after the HTTP server took the socket.
    void serverConnected();

    // How a request head frames its body: `valid` is false for a head that another parser
    // could frame differently (the gate refuses it). `head` is the request line and header
    // lines as the gate collects them, with the blank line that ends them.
    struct Framing {
        bool valid = true;
        bool chunked = false;
        bool hasLength = false;
        qint64 length = 0;
    };
    static Framing framingOf(const QByteArray& head);

    // A refusal written straight to a socket, outside Qt HttpServer: the envelope, then close.
    static void refuse(QTcpSocket* socket, int status, const char* code, const char* english,
                       bool swahili, bool close = true);

private:
    // drain: a refused body of modest size is read and dropped, so that a client still sending
    // it gets to read the refusal; then the connection closes.
    enum class State { head, body, chunkSize, chunkData, chunkEnd, lastChunkEnd, drain, closed };

    void beforeServer();
    void afterServer();
    void consume(const char* data, qint64 size);
    void headComplete();
    void stop(int status, const char* code, const char* english, qint64 bodyLeft = 0);
    void discard();

    QTcpSocket* socket_;
    Limits limits_;
    TokenCheck signedIn_;
    QTimer idle_;
    QTimer request_; // the whole request's deadline, from its first byte
    State state_ = State::head;
    qint64 leftByServer_ = 0;
    QByteArray head_;
    QByteArray line_;
    qint64 remaining_ = 0; // of the body or of the current chunk
    qint64 bodyLimit_ = 0;
    qint64 bodySeen_ = 0;
    bool swahili_ = false;
};
