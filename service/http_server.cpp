/*
 * Answers the service's HTTP requests, from the accepted socket to the written answer.
 * CountingTcpServer applies the total and per-source limits, puts a ConnectionGate on each
 * admitted socket and passes it to ApiServer. handleRequest then chooses by path: the connection
 * counter, a speed-test transfer, or a named endpoint that runs in one database transaction with
 * its session loaded. The branches only fill in status, body and headers, which are written once
 * at the end. listenLocal copies the limits into the server, so setConnectionLimits must be called
 * before it to have an effect.
 */
#include "http_server.h"

#include "api.h"
#include "attempts.h"
#include "crypto.h"
#include "database.h"
#include "messages.h"
#include "model.h"
#include "speedtest.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

namespace {
// Used twice: as the gate's body limit in listenLocal and again in handleRequest for the JSON
// endpoints.
const qsizetype kMaxBody = 64 * 1024;

using Status = QHttpServerResponder::StatusCode;

bool wantsSwahili(const QHttpServerRequest& request) {
    // Only the first language tag counts: "sw", "sw-TZ" or "sw;q=0.9".
    const QByteArray value = request.value("Accept-Language").trimmed().toLower();
    // "SW-tz;q=0.9, en" is lowered, cut at the comma and then at the semicolon, giving "sw-tz",
    // which matches. "en, sw" gives "en", and "swc" fails because the prefix test includes the
    // hyphen.
    const QByteArray first = value.split(',').value(0).split(';').value(0).trimmed();
    return first == "sw" || first.startsWith("sw-");
}

QString bearerToken(const QHttpServerRequest& request) {
    const QByteArray auth = request.value("Authorization").trimmed();
    // 7 is the length of "bearer " with its blank, and the scheme may be in any case. Another
    // scheme, or the word without a token, falls through to the service's own header.
    if (auth.size() > 7 && auth.left(7).toLower() == "bearer ")
        return QString::fromLatin1(auth.mid(7).trimmed());
    return QString::fromLatin1(request.value("X-TavoVPN-Token").trimmed());
}

// The session behind a token, when the token is known and has not expired; `known`, when
// given, tells whether the service ever issued it.
std::optional<Session> sessionFor(Database& db, const QString& token, bool* known = nullptr) {
    bool issued = false;
    // Points at a local when the caller passes nothing, so the code below can write through it
    // unconditionally.
    if (!known)
        known = &issued;
    *known = false;
    if (token.isEmpty())
        return std::nullopt;
    // The table holds hashes, so the token has to be hashed the same way here as when it was
    // stored. The Session carries the hash, not the token.
    const QString hash = crypto::fastHash(token.toLatin1());
    auto r = db.row(QStringLiteral("SELECT account_id, device_row, expires_at "
                                   "FROM tokens WHERE token_hash = ?"),
                    {hash});
    *known = r.has_value();
    // `known` is already set at this point, so an expired token that is still in the table gives
    // known without a session. Once the sweep has deleted it, it counts as unknown.
    if (r && r->value(2).toLongLong() > model::now())
        return Session{r->value(0).toLongLong(), r->value(1).toLongLong(), hash};
    return std::nullopt;
}

QByteArray failure(int status, const QString& code, const QString& message,
                   const QJsonObject& extra = {}) {
    // The extra fields go in first, so the standard ones below win if a key occurs in both.
    QJsonObject o = extra;
    o.insert("ok", false);
    o.insert("message", message);
    o.insert("error", message);
    o.insert("code", code);
    o.insert("status", status);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
const char* methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}
} // namespace

// Zero bytes for a speed-test download, written as the socket drains: a few blocks in flight
// instead of the whole answer queued per request.
class ZeroStream : public QObject {
public:
    // The socket is the parent, so a stream cut short by a closed connection goes away with it.
    // The first pump() is called directly, since bytesWritten comes only after something has been
    // written.
    ZeroStream(QTcpSocket* socket, qint64 bytes) : QObject(socket), socket_(socket), left_(bytes) {
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        pump();
    }

private:
    void pump() {
        static const QByteArray zeros(64 * 1024, '\0');
        // Blocks are added while less than 256 KiB waits in the socket, so under 320 KiB is queued
        // at once. The last block may be shorter: 100000 bytes go out as 65536 and 34464.
        while (left_ > 0 && socket_->bytesToWrite() < 4 * zeros.size()) {
            const qint64 n = std::min<qint64>(left_, zeros.size());
            if (socket_->write(zeros.constData(), n) != n)
                break;
            left_ -= n;
        }
        // Deferred because pump() runs inside the constructor or the object's own signal handler,
        // where deleting it at once would pull it from under the running code.
        if (left_ == 0)
            deleteLater();
    }

    QTcpSocket* socket_;
    qint64 left_;
};

void CountingTcpServer::incomingConnection(qintptr handle) {
    // Counted before any check, so refused connections are included.
    ++accepted_;
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QString source = attempts::sourceId(socket->peerAddress());
    const qsizetype mine = bySource_.value(source).size();
    // Tried only when the server is full and this source is still under its own limit; otherwise
    // the check further down would refuse the newcomer even after a place was freed.
    if (open_ >= maxConnections && mine < maxPerAddress) {
        // Full: the source holding the most connections gives up its oldest, so that a few
        // sources cannot keep everyone else out.
        QString heaviest;
        qsizetype most = 0;
        for (auto it = bySource_.cbegin(); it != bySource_.cend(); ++it) {
            // Strictly greater, so among equal sources the first one met is taken.
            if (it.value().size() > most) {
                most = it.value().size();
                heaviest = it.key();
            }
        }
        // Requires a lead of at least two, so that a swap really evens things out. With 2 against
        // 3, it would merely turn the counts into 3 against 2; with 0 against 1, it would cut off
        // a source's only connection.
        if (most > mine + 1) {
            // New sockets are appended, so the first in the list is the oldest.
            QTcpSocket* oldest = bySource_.value(heaviest).constFirst();
            // Releasing before the abort lowers open_ at once, and the check below sees the free
            // place. When the socket is destroyed later, release() runs again, no longer finds it
            // and changes nothing.
            release(heaviest, oldest);
            oldest->abort();
        }
    }
    // `mine` still holds after an eviction: the source that lost a socket had more connections
    // than this one, so it was a different one.
    if (open_ >= maxConnections || mine >= maxPerAddress) {
        // A refused socket is never entered in bySource_ or open_, so it needs its own clean-up:
        // deletion on disconnect, and an abort after five seconds if the other side keeps it open.
        // The timer is bound to the socket and lapses with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        ConnectionGate::refuse(socket, 503, "busy", "The service is busy. Try again in a moment.",
                               false);
        return;
    }
    ++open_;
    bySource_[source].append(socket);
    // By the time destroyed is emitted the object is no longer a QTcpSocket, so the pointer serves
    // only for comparison in release() and must not be dereferenced there.
    connect(socket, &QObject::destroyed, this, [this, source, socket] { release(source, socket); });
    // The gate is created before the HTTP server gets the socket and notified after. The fuzz
    // harness wires it in the same order, so change both together.
    auto* gate = new ConnectionGate(socket, limits, signedIn);
    addPendingConnection(socket); // the HTTP server connects to it here
    gate->serverConnected();
}

void CountingTcpServer::release(const QString& source, QTcpSocket* socket) {
    const auto it = bySource_.find(source);
    // open_ drops only when the socket was really listed, which makes a second call for the same
    // socket harmless.
    if (it == bySource_.end() || !it->removeOne(socket))
        return;
    --open_;
    // Empty lists are erased, so the map does not keep an entry for each address that ever
    // connected.
    if (it->isEmpty())
        bySource_.erase(it);
}

ApiServer::ApiServer(Database& db, bool quiet, QObject* parent)
    : QAbstractHttpServer(parent), db_(db), quiet_(quiet) {}

quint16 ApiServer::listenLocal(quint16 port, QString* error, const QHostAddress& address) {
    tcp_ = new CountingTcpServer(this);
    tcp_->maxConnections = maxConnections_;
    // One source may hold a quarter of the places but no fewer than two: 200 gives 50, and 4 gives
    // 2 rather than 1.
    tcp_->maxPerAddress = std::max(2, maxConnections_ / 4);
    tcp_->limits.idleMs = idleSeconds_ * 1000;
    tcp_->limits.requestMs = requestSeconds_ * 1000;
    tcp_->limits.body = kMaxBody;
    tcp_->limits.upload = kMaxSpeedTestUpload;
    // The gate passes header values rather than a request, so the token choice of bearerToken is
    // repeated here; keep the two in step. An expired token counts as not signed in.
    tcp_->signedIn = [this](const QByteArray& authorization, const QByteArray& token) {
        QString t = QString::fromLatin1(token);
        if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer ")
            t = QString::fromLatin1(authorization.mid(7).trimmed());
        return sessionFor(db_, t).has_value();
    };
    if (!tcp_->listen(address, port)) {
        *error = tcp_->errorString();
        return 0;
    }
    bind(tcp_);
    // Read back from the socket because port 0 lets the system choose one. 0 is left to mean
    // failure.
    return tcp_->serverPort();
}

void ApiServer::setConnectionLimits(int maxConnections, int idleSeconds, int requestSeconds) {
    maxConnections_ = maxConnections;
    idleSeconds_ = idleSeconds;
    requestSeconds_ = requestSeconds;
}

void ApiServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket)
        .write(failure(404, QStringLiteral("not_found"),
                       messages::translate("Not found.", wantsSwahili(request))),
               "application/json", Status::NotFound);
}

bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QElapsedTimer timer;
    timer.start();
    const bool sw = wantsSwahili(request);
    const QString path = request.url().path();
    const QUrlQuery query(request.url());
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    int status = 200;
    QByteArray answer;
    QByteArray allow;
    QByteArray contentType = "application/json";
    qint64 zeros = 0;

    // Only sets the status and the translated body; it neither writes nor leaves the function, so
    // each branch must make sure nothing overwrites them afterwards.
    auto refuse = [&](int s, const char* code, const char* english, const QStringList& args = {}) {
        status = s;
        answer = failure(s, QString::fromLatin1(code), messages::translate(english, sw, args));
    };

    // Needs no session and does not touch the database.
    if (path == QLatin1String("/debug/connections")) {
        if (request.method() == QHttpServerRequest::Method::Get) {
            answer =
                QJsonDocument(
                    QJsonObject{{"ok", true}, {"connections", qint64(tcp_ ? tcp_->accepted() : 0)}})
                    .toJson(QJsonDocument::Compact);
        } else {
            allow = "GET";
            refuse(405, "method", "Use GET for this address.");
        }
    } else if (path == QLatin1String("/api/speedtest") &&
               query.queryItemValue(QStringLiteral("mode")) != QLatin1String("save")) {
        // Raw transfers take their parameters from the query string, so the Context gets an empty
        // body, and no transaction is opened. mode=save goes on to the named endpoints below.
        Context ctx(db_, {}, sw, request.remoteAddress());
        try {
            ctx.session = sessionFor(db_, bearerToken(request));
            if (!ctx.session)
                ctx.fail(401, QStringLiteral("token"), "Please sign in to continue.");
            if (isPost && request.body().size() > kMaxSpeedTestUpload)
                ctx.fail(413, QStringLiteral("too_large"), "The request is too large.");
            RawAnswer raw = speedTestTransfer(ctx, query.queryItemValue(QStringLiteral("mode")),
                                              isPost, query, request.body());
            status = raw.status;
            contentType = raw.contentType;
            answer = raw.body;
            // A download may be given as a mere count of zero bytes; a count above 0 makes the
            // code at the end stream them and ignore `answer`.
            zeros = raw.zeros;
        } catch (const RawRefusal& r) {
            allow = r.allow;
            if (allow == "GET")
                refuse(405, "method", "Use GET for this address.");
            else
                refuse(405, "method", "Use POST for this address.");
        } catch (const ApiError& e) {
            status = e.status;
            answer = failure(e.status, e.code, e.message, e.extra);
        } catch (const std::exception& e) {
            // The details go to stderr only; the client gets a general message.
            QTextStream(stderr) << "error in speedtest: " << e.what() << Qt::endl;
            refuse(500, "internal", "Something went wrong on our side. Please try again.");
        }
    } else if (!path.startsWith(QLatin1String("/api/"))) {
        refuse(404, "not_found", "Not found.");
    } else {
        // Skips the five characters of "/api/", so "/api/devices" becomes "devices".
        const QString name = path.mid(5);
        const Endpoint* endpoint = findEndpoint(name);
        // The checks run from name to method to size, so an unknown name gets 404 even for a GET.
        if (!endpoint) {
            refuse(404, "not_found", "Unknown endpoint “{0}”.", {name.left(60)});
        } else if (!isPost) {
            allow = "POST";
            refuse(405, "method", "Use POST for this address.");
        } else if (request.body().size() > kMaxBody) {
            refuse(413, "too_large", "The request is too large.");
        } else {
            QJsonObject body;
            bool bodyOk = true;
            // A blank body is accepted and treated as an empty object.
            if (!request.body().trimmed().isEmpty()) {
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &err);
                if (err.error != QJsonParseError::NoError) {
                    bodyOk = false;
                    // A lone number or text is valid JSON that QJsonDocument will not take.
                    const bool scalar =
                        QJsonDocument::fromJson("[" + request.body() + "]").isArray();
                    // For 42 the wrapped "[42]" parses, so the client hears that an object is
                    // needed; a cut-off {"a": fails both ways and is called invalid JSON.
                    if (scalar)
                        refuse(400, "bad_json", "The request must be a JSON object.");
                    else
                        refuse(400, "bad_json", "The request is not valid JSON.");
                } else if (!doc.isObject()) {
                    bodyOk = false;
                    refuse(400, "bad_json", "The request must be a JSON object.");
                } else {
                    body = doc.object();
                }
            }
            if (bodyOk) {
                Context ctx(db_, body, sw, request.remoteAddress());
                bool inTransaction = false;
                try {
                    const QString token = bearerToken(request);
                    // Begun before the session lookup, so the check and the handler share one
                    // transaction. If begin itself throws, inTransaction is still false and no
                    // rollback is tried.
                    db_.begin();
                    inTransaction = true;
                    bool known = false;
                    ctx.session = sessionFor(db_, token, &known);
                    // A token without a session is refused where the session is not optional.
                    // Where it is optional, an unknown token is ignored and the request continues
                    // signed out, but an expired one still in the table gets the 401.
                    if (!token.isEmpty() && !ctx.session && (!endpoint->optionalSession || known))
                        ctx.fail(401, QStringLiteral("token"),
                                 "Your session has ended. Please sign in again.");
                    if (endpoint->needsSession && !ctx.session)
                        ctx.fail(401, QStringLiteral("token"), "Please sign in to continue.");
                    QJsonObject result = endpoint->handler(ctx);
                    db_.commit();
                    // Cleared only after the commit: a failing commit is still rolled back below,
                    // while an exception during the steps that follow leaves the finished
                    // transaction alone.
                    inTransaction = false;
                    // Inserted after the handler's own fields, so it replaces an "ok" the handler
                    // may have set.
                    result.insert("ok", true);
                    answer = answerJson(result);
                } catch (const ApiError& e) {
                    // Refusals keep what the handler wrote on purpose (attempt counters).
                    if (inTransaction) {
                        // If this commit fails, the handler's writes are undone but the client
                        // still gets the original refusal.
                        try {
                            db_.commit();
                        } catch (const DatabaseError&) {
                            db_.rollback();
                        }
                    }
                    status = e.status;
                    answer = failure(e.status, e.code, e.message, e.extra);
                } catch (const std::exception& e) {
                    // Any other exception, DatabaseError included, discards all the handler wrote.
                    if (inTransaction)
                        db_.rollback();
                    QTextStream(stderr) << "error in " << name << ": " << e.what() << Qt::endl;
                    refuse(500, "internal", "Something went wrong on our side. Please try again.");
                }
            }
        }
    }

    auto responder = makeResponder(request, socket);
    if (zeros > 0) {
        responder.writeStatusLine();
        responder.writeHeader("Content-Type", contentType);
        responder.writeHeader("Content-Length", QByteArray::number(zeros));
        // The empty write ends the header block; the announced bytes then go straight to the
        // socket.
        responder.writeBody("", 0);
        // Not kept anywhere: the socket owns it, and it deletes itself once the last byte is
        // queued.
        new ZeroStream(socket, zeros);
    } else if (allow.isEmpty())
        responder.write(answer, contentType, Status(status));
    else
        responder.write(answer, {{"Content-Type", contentType}, {"Allow", allow}}, Status(status));
    // Logs the path without the query string. For a streamed download, the time covers only the
    // start of the transfer.
    if (!quiet_)
        QTextStream(stdout) << methodName(request.method()) << ' ' << path << ' ' << status << " ("
                            << timer.elapsed() << " ms)" << Qt::endl;
    return true;
}
