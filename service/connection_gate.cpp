#include "connection_gate.h"

#include "messages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {
// A refused body up to this size is still read (and dropped) before the connection closes.
const qint64 kDrainLimit = 16 * 1024 * 1024;
// A refused body of unknown length (chunked) is read and dropped for this much or this long.
const qint64 kLingerBytes = 1024 * 1024;
const int kLingerMs = 2000;

QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Every framing header is read here and only here, and a head that another parser could
// frame differently (two lengths, two codings, both, a coding other than exactly "chunked", a
// folded or malformed header line) is not valid: Qt's parser behind this gate would otherwise
// read a body this gate never counted.
using Framing = ConnectionGate::Framing;

bool isToken(QByteArrayView name) {
    for (const char c : name) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

Framing framingOfLines(const QList<QByteArray>& lines) {
    Framing framing;
    int codings = 0;
    int lengths = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // Only the blank line that ends the head may be blank: Qt's parser ends the head at a
        // line of carriage returns too.
        if (line.trimmed().isEmpty()) {
            if (line.isEmpty() || line == "\r")
                continue;
            return Framing{false};
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        // A name of token characters only: no space before the colon, no line folded onto the
        // one before, and nothing at which Qt's parser stops reading the head (it would then
        // miss a length or coding that follows).
        if (colon <= 0 || !isToken(name))
            return Framing{false};
        const QByteArray lower = name.toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (lower == "transfer-encoding") {
            ++codings;
            framing.chunked = value.toLower() == "chunked";
            if (!framing.chunked)
                return Framing{false};
        } else if (lower == "content-length") {
            ++lengths;
            bool ok = !value.isEmpty() && value.size() <= 18;
            for (const char c : value)
                ok = ok && c >= '0' && c <= '9';
            if (!ok)
                return Framing{false};
            framing.hasLength = true;
            framing.length = value.toLongLong();
        }
    }
    if (codings > 1 || lengths > 1 || (codings == 1 && lengths == 1))
        return Framing{false};
    return framing;
}

const char* reason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Service Unavailable";
    }
}
} // namespace

ConnectionGate::Framing ConnectionGate::framingOf(const QByteArray& head) {
    return framingOfLines(head.split('\n'));
}

ConnectionGate::ConnectionGate(QTcpSocket* socket, const Limits& limits, TokenCheck signedIn)
    : QObject(socket), socket_(socket), limits_(limits), signedIn_(std::move(signedIn)) {
    connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGate::beforeServer);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { idle_.start(); });
    idle_.setSingleShot(true);
    idle_.setInterval(limits_.idleMs);
    connect(&idle_, &QTimer::timeout, this, [this] {
        state_ = State::closed;
        socket_->abort();
    });
    idle_.start();
    request_.setSingleShot(true);
    connect(&request_, &QTimer::timeout, this, [this] {
        state_ = State::closed;
        socket_->abort();
    });
}

void ConnectionGate::serverConnected() {
    connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGate::afterServer);
}

void ConnectionGate::afterServer() {
    leftByServer_ = socket_->bytesAvailable();
}

void ConnectionGate::beforeServer() {
    if (state_ == State::closed) {
        discard();
        return;
    }
    const qint64 available = socket_->bytesAvailable();
    const qint64 fresh = available - leftByServer_;
    if (fresh <= 0)
        return;
    const QByteArray bytes = socket_->peek(available);
    // A head has the idle time to arrive in full; a body only between its bytes.
    if (state_ != State::head || head_.isEmpty())
        idle_.start();
    consume(bytes.constData() + (bytes.size() - fresh), fresh);
    if (state_ == State::drain || state_ == State::closed)
        discard();
    else
        leftByServer_ = available;
}

void ConnectionGate::discard() {
    // Nothing of a refused request reaches the server, nor stays held for it.
    socket_->readAll();
    if (socket_->isTransactionStarted())
        socket_->commitTransaction();
    leftByServer_ = 0;
}

void ConnectionGate::consume(const char* data, qint64 size) {
    qint64 i = 0;
    while (i < size && state_ != State::closed) {
        switch (state_) {
        case State::head: {
            const char c = data[i++];
            // Blank lines between requests are skipped, as the server does.
            if (head_.isEmpty() && (c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v'))
                break;
            if (head_.isEmpty())
                request_.start(limits_.requestMs);
            head_.append(c);
            if (head_.size() > limits_.head) {
                stop(431, "too_large", "The request is too large.");
                break;
            }
            if (c == '\n' && (head_.endsWith("\n\r\n") || head_.endsWith("\n\n")))
                headComplete();
            break;
        }
        case State::body: {
            const qint64 n = std::min(remaining_, size - i);
            remaining_ -= n;
            i += n;
            if (remaining_ == 0) {
                state_ = State::head;
                request_.stop();
            }
            break;
        }
        case State::chunkSize:
        case State::chunkEnd:
        case State::lastChunkEnd: {
            const char c = data[i++];
            line_.append(c);
            if (line_.size() > 1024) {
                stop(400, "bad_request", "The request is not valid.");
                break;
            }
            if (c != '\n')
                break;
            const QByteArray line = line_.trimmed();
            line_.clear();
            // Framing the server would read differently ends the connection.
            bool valid = true;
            if (state_ == State::chunkEnd) {
                valid = line.isEmpty();
                state_ = State::chunkSize;
            } else if (state_ == State::lastChunkEnd) {
                valid = line.isEmpty(); // no trailers
                state_ = State::head;
                request_.stop();
            } else {
                bool ok = false;
                const qint64 chunk = line.split(';').first().trimmed().toLongLong(&ok, 16);
                valid = ok && chunk >= 0;
                if (valid && chunk == 0) {
                    state_ = State::lastChunkEnd;
                } else if (valid && chunk > bodyLimit_ - bodySeen_) {
                    // Closing at once would reset a client still sending, and it would lose
                    // the refusal.
                    stop(413, "too_large", "The request is too large.", kLingerBytes);
                    request_.start(kLingerMs);
                    break;
                } else {
                    bodySeen_ += chunk;
                    remaining_ = chunk;
                    state_ = State::chunkData;
                }
            }
            if (!valid)
                stop(400, "bad_request", "The request is not valid.");
            break;
        }
        case State::chunkData: {
            const qint64 n = std::min(remaining_, size - i);
            remaining_ -= n;
            i += n;
            if (remaining_ == 0)
                state_ = State::chunkEnd;
            break;
        }
        case State::drain: {
            const qint64 n = std::min(remaining_, size - i);
            remaining_ -= n;
            i += n;
            if (remaining_ == 0) {
                state_ = State::closed;
                socket_->disconnectFromHost();
            }
            break;
        }
        case State::closed:
            break;
        }
    }
}

void ConnectionGate::headComplete() {
    const QList<QByteArray> lines = head_.split('\n');
    head_.clear();
    const QList<QByteArray> requestLine = lines.value(0).simplified().split(' ');
    const QByteArray language = headerValue(lines, "accept-language").toLower();
    const QByteArray first = language.split(',').value(0).split(';').value(0).trimmed();
    swahili_ = first == "sw" || first.startsWith("sw-");

    const QUrl url = QUrl::fromEncoded(requestLine.value(1));
    const bool upload =
        requestLine.value(0) == "POST" && url.path() == QLatin1String("/api/speedtest") &&
        QUrlQuery(url).queryItemValue(QStringLiteral("mode")) == QLatin1String("upload");
    bodyLimit_ = upload ? limits_.upload : limits_.body;
    bodySeen_ = 0;
    const Framing framing = framingOfLines(lines);
    if (!framing.valid) {
        stop(400, "bad_request", "The request is not valid.");
        return;
    }
    const bool chunked = framing.chunked;
    const bool ok = framing.hasLength;
    const qint64 length = framing.length;
    const bool hasBody = chunked || (ok && length > 0);
    // Only a signed-in upload may be large: check the token before its body comes in.
    const qint64 drain = !chunked && ok && length > 0 && length <= kDrainLimit ? length : 0;
    if (upload && hasBody &&
        !signedIn_(headerValue(lines, "authorization"), headerValue(lines, "x-tavovpn-token"))) {
        stop(401, "token", "Please sign in to continue.", drain);
        return;
    }
    // A body larger than a JSON one gets more time, at the slowest rate still served.
    const qint64 expected = chunked ? bodyLimit_ : (ok ? length : 0);
    if (expected > limits_.body)
        request_.start(int(std::min<qint64>(
            limits_.requestMs + expected * 1000 / limits_.slowestBytesPerSecond, 3600 * 1000)));
    if (chunked) {
        state_ = State::chunkSize;
    } else if (ok && (length < 0 || length > bodyLimit_)) {
        stop(413, "too_large", "The request is too large.", drain);
    } else if (ok && length > 0) {
        remaining_ = length;
        state_ = State::body;
    } else {
        state_ = State::head;
        request_.stop();
    }
}

void ConnectionGate::stop(int status, const char* code, const char* english, qint64 bodyLeft) {
    state_ = bodyLeft > 0 ? State::drain : State::closed;
    remaining_ = bodyLeft;
    refuse(socket_, status, code, english, swahili_, bodyLeft == 0);
}

void ConnectionGate::refuse(QTcpSocket* socket, int status, const char* code, const char* english,
                            bool swahili, bool close) {
    const QString message = messages::translate(english, swahili);
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", false},
                                                      {"message", message},
                                                      {"error", message},
                                                      {"code", QString::fromLatin1(code)},
                                                      {"status", status}})
                                .toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    if (close)
        socket->disconnectFromHost();
}
