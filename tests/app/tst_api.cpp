/*
 * Runs the API client against real TCP servers on the loopback address and checks both ends: what
 * the server received, and the answer or ApiException the call ended with. Client and servers
 * share one thread, so nothing is served unless the event loop runs while a call is awaited. A
 * test installs a handler on the shared server, or points the client's baseUrl at another one,
 * before it starts the call. Expected failures pass through one helper that turns the exception
 * into a value to compare. The choice of service URL and the order-keeping JSON reader are checked
 * as plain functions, from tables of inputs.
 */
#include "api/api.h"
#include "api/json.h"
#include "api/service_url.h"
#include "raw_http_server.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

// Answers each request with a 200 whose body it writes as the client takes it: `bodyBytes`
// bytes (a JSON object of exactly that size), or an endless stream when negative. The
// Content-Length it announces is `announced`, or none (the body then ends with the
// connection) when negative.
class StreamingServer : public QObject {
public:
    // Set both fields before the request arrives: answer() reads them once, when the request's
    // headers are complete, and later changes don't touch a stream already running.
    qint64 announced = -1;
    qint64 bodyBytes = 0;

    StreamingServer() {
        // Port 0 lets the system pick a free port, which baseUrl() then reads back, so tests
        // running side by side don't collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // A pending socket is a child of the QTcpServer and would be deleted with it. Here
                // it belongs to this object instead, until it disconnects.
                s->setParent(this);
                // Collects the request across several readyRead signals. The pointer is shared
                // because the lambda can't change its own copies, and the buffer goes when the
                // connection to the socket's signal does.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    *request += s->readAll();
                    // Waits only for the blank line that ends the headers, not for the request's
                    // body. answer() sets "sent", so body bytes that come later don't start a
                    // second answer; each connection is therefore answered once.
                    if (request->contains("\r\n\r\n") && s->property("sent").isNull())
                        answer(s);
                });
                // deleteLater() rather than delete, since the socket is still emitting its own
                // signal at this point.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QUrl baseUrl() const {
        return QUrl(QString("http://127.0.0.1:%1/").arg(m_server.serverPort()));
    }

    // {"ok":true,"p":"xx…x"}: the padding is `size` less 18 bytes.
    static QByteArray jsonOfSize(qint64 size) {
        // Without this case a size of 0 would give the bare 18-byte frame. Sizes 1 to 17 would
        // give it too, so they can't be asked for.
        if (size == 0)
            return {};
        // The text before the padding is 16 bytes and the text after it 2, so a size of 20 gives
        // `{"ok":true,"p":"xx"}`.
        return R"({"ok":true,"p":")" + QByteArray(size - 18, 'x') + R"("})";
    }

private:
    // Writes the head at once and hands the body to `feed`, which runs again each time the socket
    // has passed some bytes on.
    void answer(QTcpSocket* s) {
        // Set before any write: it marks the socket as answered for the readyRead handler, and
        // from here on counts the body bytes queued so far.
        s->setProperty("sent", qint64(0));
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (announced >= 0)
            head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        else
            head += "Connection: close\r\n";
        s->write(head + "\r\n");
        const QByteArray body = bodyBytes >= 0 ? jsonOfSize(bodyBytes) : QByteArray();
        // Holds copies, because it is still called from bytesWritten long after answer() has
        // returned. Its captures are constant, so the progress is kept in the socket's property.
        auto feed = [s, body, endless = bodyBytes < 0, closes = announced < 0] {
            const qint64 chunk = 64 * 1024;
            qint64 sent = s->property("sent").toLongLong();
            // Queues a 64 KiB part only while less than 256 KiB is waiting, so the backlog stays
            // under 320 KiB. An endless stream thus returns to the event loop and moves at the
            // client's pace; without the bound this loop would never finish. With bodyBytes 0 it
            // writes nothing at all.
            while (s->bytesToWrite() < 4 * chunk && (endless || sent < body.size())) {
                const QByteArray part = endless ? QByteArray(chunk, 'x') : body.mid(sent, chunk);
                s->write(part);
                sent += part.size();
            }
            s->setProperty("sent", sent);
            // disconnectFromHost() still sends what is queued before it closes, so the last part
            // isn't lost. With an announced length the connection is left open, even if the body
            // falls short of it; the client then has to act on the length itself.
            if (!endless && sent >= body.size() && closes)
                s->disconnectFromHost();
        };
        // Connected before the first feed() so that no drained write goes unnoticed.
        QObject::connect(s, &QTcpSocket::bytesWritten, s, feed);
        feed();
    }

    QTcpServer m_server;
};

// Qt Test runs each private slot as a test, and a slot named like another plus "_data" fills the
// table for it, one run per row. Q_OBJECT in a .cpp file is why the .moc file is included at the
// end.
class TestApi : public QObject {
    Q_OBJECT

    RawHttpServer* server = nullptr;
    // Talks to `server` until a test changes its baseUrl. Both pointers are replaced for every
    // row.
    TavoVpnApi* api = nullptr;

    // Calls "account" and returns the exception it throws, so that a test can compare the fields.
    // A call that succeeds ends the whole test program through qFatal(), which doesn't return;
    // that is why no value follows it.
    ApiException callFails(const QJsonObject& body = {}) {
        try {
            await(api->call("account", body));
        } catch (const ApiException& e) {
            return e;
        }
        qFatal("the call did not fail");
    }

private slots:
    // Runs before every row, not just every test function, so a token, language, address or time
    // limit set by one row doesn't carry over to the next.
    void init() {
        server = new RawHttpServer;
        api = new TavoVpnApi(QUrl(server->baseUrl()));
    }
    // Runs after a failed row too. The client goes first, while the server it may still be
    // connected to exists.
    void cleanup() {
        delete api;
        delete server;
    }

    // The rows pin down that the JSON member `ok` decides the outcome, not the HTTP status. In a
    // success row the message, code and signedOut columns are not looked at.
    void envelope_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("signedOut");

        // envelope() reads `x` from each successful answer and expects 1, so a new success row
        // needs that member as well.
        QTest::newRow("ok true on 500 is success")
            << 500 << QByteArray(R"({"ok":true,"x":1})") << QByteArray("application/json") << "en"
            << true << ""
            << "" << false;
        // With neither `message` nor `error` in the answer, the text is made from the status: 200
        // gives "Error 200". The next two rows settle the order of the other sources, `message`
        // before `error`.
        QTest::newRow("only ok false")
            << 200 << QByteArray(R"({"ok":false})") << QByteArray("application/json") << "en"
            << false << "Error 200"
            << "" << false;
        QTest::newRow("message wins over error")
            << 400 << QByteArray(R"({"ok":false,"message":"M","error":"E"})")
            << QByteArray("application/json") << "en" << false << "M"
            << "" << false;
        QTest::newRow("error when no message")
            << 400 << QByteArray(R"({"ok":false,"error":"E"})") << QByteArray("application/json")
            << "en" << false << "E"
            << "" << false;
        // `ok` is the text "true" here, not the JSON value true, and that counts as a failure.
        QTest::newRow("ok not exactly true")
            << 200 << QByteArray(R"({"ok":"true","message":"no"})")
            << QByteArray("application/json") << "en" << false << "no"
            << "" << false;
        // Being signed out takes both the status 401 and the code "token". Each of the next two
        // rows changes one of the two and expects signedOut() to be false.
        QTest::newRow("401 token signs out")
            << 401 << QByteArray(R"({"ok":false,"message":"Sign in again","code":"token"})")
            << QByteArray("application/json") << "en" << false << "Sign in again"
            << "token" << true;
        QTest::newRow("401 other code")
            << 401 << QByteArray(R"({"ok":false,"message":"m","code":"twofa_required"})")
            << QByteArray("application/json") << "en" << false << "m"
            << "twofa_required" << false;
        QTest::newRow("403 token is not sign-out")
            << 403 << QByteArray(R"({"ok":false,"message":"m","code":"token"})")
            << QByteArray("application/json") << "en" << false << "m"
            << "token" << false;
        // Numbers in `message` and `code` are turned into text, 7 into "7" and 42 into "42",
        // rather than dropped.
        QTest::newRow("numeric code") << 400 << QByteArray(R"({"ok":false,"message":7,"code":42})")
                                      << QByteArray("application/json") << "en" << false << "7"
                                      << "42" << false;
        // A body that isn't a JSON object has no message to show, so the user gets a fixed
        // sentence in the chosen language with the status in it.
        QTest::newRow("html page 502 en")
            << 502 << QByteArray("<html><body>Bad gateway</body></html>") << QByteArray("text/html")
            << "en" << false << "Unexpected answer from the server (502). Try again later."
            << "" << false;
        QTest::newRow("html page 502 sw")
            << 502 << QByteArray("<html>Bad gateway</html>") << QByteArray("text/html") << "sw"
            << false << "Seva imejibu vibaya (502). Jaribu baadaye."
            << "" << false;
        // Well-formed JSON, but not an object, so it is handled like the HTML page, even with
        // status 200.
        QTest::newRow("json array is unexpected")
            << 200 << QByteArray("[1,2]") << QByteArray("application/json") << "en" << false
            << "Unexpected answer from the server (200). Try again later."
            << "" << false;
        // The bytes FF and FE occur nowhere in valid UTF-8. The answer is refused as a whole,
        // although its `ok` is true.
        QTest::newRow("invalid utf-8 is unexpected")
            << 200 << QByteArray("{\"ok\":true,\"m\":\"\xff\xfe\"}")
            << QByteArray("application/json") << "en" << false
            << "Unexpected answer from the server (200). Try again later."
            << "" << false;
    }
    void envelope() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, language);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(bool, signedOut);
        // Captures the row's values by reference, which holds because each call is awaited before
        // this function returns.
        server->handler = [&](const RawHttpServer::Request&) {
            RawHttpServer::Answer a;
            a.status = status;
            a.body = body;
            a.contentType = contentType;
            return a;
        };
        api->language = language;
        // A failure in a success row shows up as an exception thrown by await().
        if (success) {
            const QJsonObject answer = await(api->call("account"));
            QCOMPARE(answer.value("x").toInt(), 1);
            return;
        }
        const ApiException e = callFails();
        QCOMPARE(e.message, message);
        QCOMPARE(e.status, status);
        QCOMPARE(e.code, code);
        QCOMPARE(e.signedOut(), signedOut);
        // The exception carries the parsed answer only if there was a readable JSON object. The
        // HTML, array and broken UTF-8 rows must leave it empty, and this condition sorts them out
        // by content type, first byte and the byte FF.
        if (contentType == "application/json" && body.startsWith('{') && !body.contains('\xff'))
            QCOMPARE(e.body, QJsonDocument::fromJson(body).object());
        else
            QVERIFY(e.body.isEmpty());
    }

    void headers_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("language");
        QTest::newRow("signed out, sw") << ""
                                        << "sw";
        QTest::newRow("signed in, en") << "tok-123"
                                       << "en";
    }
    // Makes one call and checks the request as the server saw it: method, path, body, and the
    // headers with their values and order.
    void headers() {
        QFETCH(QString, token);
        QFETCH(QString, language);
        server->handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, R"({"ok":true})"};
        };
        // When signed out the token isn't touched at all, so the row also covers a client that was
        // never given one.
        if (!token.isEmpty())
            api->token = token;
        api->language = language;
        QJsonObject body{{"action", "checkin"}, {"n", 1}};
        await(api->call("rewards", body));
        // Exactly one request: the call is not sent twice.
        QCOMPARE(server->requests.size(), 1);
        const auto& r = server->requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/api/rewards"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("Accept-Language"), language.toUtf8());
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), body);
        // Without a token both headers must be missing, not sent with an empty value.
        QCOMPARE(r.has("Authorization"), !token.isEmpty());
        QCOMPARE(r.has("X-TavoVPN-Token"), !token.isEmpty());
        if (!token.isEmpty()) {
            QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
            QCOMPARE(r.header("X-TavoVPN-Token"), token.toUtf8());
        }
        // The client's own headers go out in this order.
        QStringList order;
        // Headers added by the network library, such as Host, are skipped. Names are lowered first
        // because HTTP ignores their case.
        for (const auto& h : r.headers) {
            const QString n = QString::fromLatin1(h.first).toLower();
            if (n == "content-type" || n == "accept" || n == "accept-language" ||
                n == "authorization" || n == "x-tavovpn-token")
                order << n;
        }
        QStringList expected{"content-type", "accept", "accept-language"};
        if (!token.isEmpty())
            expected << "authorization"
                     << "x-tavovpn-token";
        QCOMPARE(order, expected);
    }

    // A call without a body still sends the two bytes `{}`, never an empty request.
    void emptyBodyIsAnEmptyObject() {
        server->handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, R"({"ok":true})"};
        };
        await(api->call("account"));
        QCOMPARE(server->requests.first().body, QByteArray("{}"));
    }

    // Failures in which no usable answer arrived. There are three messages: nothing could be
    // connected, the time ran out, and anything else. A language other than "sw" gets the English
    // text, as the "de" row shows.
    void transport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused en") << "refused"
                                    << "en"
                                    << "No internet. Check your data or Wi-Fi.";
        QTest::newRow("refused sw") << "refused"
                                    << "sw"
                                    << "Hakuna mtandao. Angalia data au Wi-Fi yako.";
        QTest::newRow("refused other language") << "refused"
                                                << "de"
                                                << "No internet. Check your data or Wi-Fi.";
        QTest::newRow("slow en") << "slow"
                                 << "en"
                                 << "The network is slow. Please try again.";
        QTest::newRow("slow sw") << "slow"
                                 << "sw"
                                 << "Mtandao ni wa polepole. Jaribu tena.";
        QTest::newRow("closed en") << "closed"
                                   << "en"
                                   << "Could not reach TavoVPN. Please try again.";
        QTest::newRow("closed sw") << "closed"
                                   << "sw"
                                   << "Imeshindwa kufikia TavoVPN. Jaribu tena.";
        QTest::newRow("redirect loop") << "redirects"
                                       << "en"
                                       << "Could not reach TavoVPN. Please try again.";
    }
    void transport() {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // Declared outside the branches because it must go on listening until the call below has
        // ended.
        QTcpServer closer;
        if (kind == "refused") {
            // A port that was free a moment ago and is closed now.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            const quint16 port = probe.serverPort();
            probe.close();
            api->baseUrl = QUrl(QString("http://127.0.0.1:%1/").arg(port));
        } else if (kind == "slow") {
            // The answer would come after 3000 ms, ten times the limit, so the limit is what ends
            // the call.
            api->timeLimit = std::chrono::milliseconds(300);
            server->handler = [](const RawHttpServer::Request&) {
                RawHttpServer::Answer a{200, R"({"ok":true})"};
                a.delayMs = 3000;
                return a;
            };
        } else if (kind == "closed") {
            closer.listen(QHostAddress::LocalHost, 0);
            // Accepts the connection and drops it as soon as request bytes arrive. That is the
            // difference from "refused", where no connection is made, and it leads to another
            // message.
            connect(&closer, &QTcpServer::newConnection, &closer, [&closer] {
                QTcpSocket* s = closer.nextPendingConnection();
                connect(s, &QTcpSocket::readyRead, s, [s] { s->abort(); });
            });
            api->baseUrl = QUrl(QString("http://127.0.0.1:%1/").arg(closer.serverPort()));
        } else if (kind == "redirects") {
            // Each hop adds an "x" to the path (/api/account, /api/accountx, /api/accountxx), so
            // every target is new and only a limit on the number of redirects can end the chain.
            server->handler = [](const RawHttpServer::Request& r) {
                RawHttpServer::Answer a{307, ""};
                a.headers.append({"Location", r.path + "x"});
                return a;
            };
        }
        api->language = language;
        const ApiException e = callFails();
        QCOMPARE(e.message, message);
        // Status 0 means that no answer was accepted. It holds for the redirect row too, although
        // the server did send 307 each time.
        QCOMPARE(e.status, 0);
        QCOMPARE(e.code, QString());
        QVERIFY(e.body.isEmpty());
        if (kind == "redirects")
            QCOMPARE(server->requests.size(), 6); // the first and five redirects
    }

    // Two servers on different ports stand for two hosts. A redirect leaves the origin only
    // by being refused, before anything (token, body) reaches the other side.
    void redirects_data() {
        QTest::addColumn<int>("status");
        // "{port}" is filled in as well, with the port of the first server. The bases end in a
        // slash, so the rows write "{self}api/moved" without one.
        QTest::addColumn<QString>("target"); // "{self}" and "{other}" are the servers' bases
        QTest::addColumn<bool>("followed");
        // Redirects within the origin are followed, whether the Location is relative or absolute.
        QTest::newRow("same origin, relative, 307") << 307 << "/api/moved" << true;
        QTest::newRow("same origin, absolute, 308") << 308 << "{self}api/moved" << true;
        QTest::newRow("same origin, 302") << 302 << "{self}api/moved" << true;
        QTest::newRow("other port, 307") << 307 << "{other}api/account" << false;
        QTest::newRow("other port, 308") << 308 << "{other}api/account" << false;
        QTest::newRow("other port, 302") << 302 << "{other}api/account" << false;
        QTest::newRow("other port, 301") << 301 << "{other}api/account" << false;
        // localhost leads to the same machine and port, but origins are compared by the host as
        // written, so this is another origin.
        QTest::newRow("other host, same port")
            << 307 << "http://localhost:{port}/api/moved" << false;
        // The server speaks no TLS, so a client that tried this target would fail anyway. The
        // connection count in redirects() is what shows that it didn't try.
        QTest::newRow("other scheme, same host and port")
            << 307 << "https://127.0.0.1:{port}/api/moved" << false;
    }
    // Sends a token and a password, then checks where they went: to the new path on the same
    // origin, or nowhere beyond the first request.
    void redirects() {
        QFETCH(int, status);
        QFETCH(QString, target);
        QFETCH(bool, followed);
        RawHttpServer other;
        other.handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, R"({"ok":true,"x":1})"};
        };
        const QUrl self(server->baseUrl());
        target.replace("{self}", self.toString())
            .replace("{other}", QString::fromLatin1(other.baseUrl()))
            .replace("{port}", QString::number(self.port()));
        // /api/moved gives the final answer and every other path redirects. A followed redirect
        // therefore costs exactly two requests.
        server->handler = [&](const RawHttpServer::Request& r) {
            if (r.path == "/api/moved")
                return RawHttpServer::Answer{200, R"({"ok":true,"x":1})"};
            RawHttpServer::Answer a{status, ""};
            a.headers.append({"Location", target.toUtf8()});
            return a;
        };
        api->token = "tok-secret";
        api->language = "en";
        const QJsonObject body{{"email", "a@b.tz"}, {"password", "pw"}};
        if (followed) {
            QJsonObject answer;
            // Caught here so that the failure report shows the client's message.
            try {
                answer = await(api->call("account", body));
            } catch (const ApiException& e) {
                QFAIL(qPrintable(e.message));
            }
            QCOMPARE(answer.value("x").toInt(), 1);
            QCOMPARE(server->requests.size(), 2);
            const auto& second = server->requests.at(1);
            QCOMPARE(second.path, QByteArray("/api/moved"));
            // After a 302 the POST becomes a GET and its body is dropped, while 307 and 308 repeat
            // the method and the body. That is why the body is compared only for those two.
            QCOMPARE(second.method, QByteArray(status == 302 ? "GET" : "POST"));
            QCOMPARE(second.header("X-TavoVPN-Token"), QByteArray("tok-secret"));
            if (status != 302)
                QCOMPARE(QJsonDocument::fromJson(second.body).object(), body);
        } else {
            const ApiException e = callFails(body);
            QCOMPARE(e.message, QString("Could not reach TavoVPN. Please try again."));
            QCOMPARE(e.status, 0);
            // The one request is the original; the refusal must come before anything is sent to
            // the target.
            QCOMPARE(server->requests.size(), 1);
            QCOMPARE(server->connections, 1); // no second attempt, not even over TLS
        }
        QTest::qWait(50); // a late request to the other side would show here
        QCOMPARE(other.connections, 0);
        QVERIFY(other.requests.isEmpty());
    }

    void answerSizeLimit_data() {
        QTest::addColumn<qint64>("announced"); // Content-Length, none when negative
        QTest::addColumn<qint64>("bodyBytes"); // endless when negative
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message"); // empty: accepted
        // Taken from the client, so the rows around the limit move along when it changes.
        const qint64 max = TavoVpnApi::maxAnswerBytes;
        const QString en = "Unexpected answer from the server (200). Try again later.";
        // The limit itself is still accepted and one byte more is not. Each side is tried with and
        // without a Content-Length, since the size is known beforehand in one case and only found
        // while reading in the other.
        QTest::newRow("exactly the limit") << max << max << "en"
                                           << "";
        QTest::newRow("exactly the limit, no length") << qint64(-1) << max << "en"
                                                      << "";
        QTest::newRow("one byte over") << max + 1 << max + 1 << "en" << en;
        QTest::newRow("one byte over, no length") << qint64(-1) << max + 1 << "en" << en;
        // Refused on the announcement alone: no body ever comes.
        QTest::newRow("huge length announced") << (qint64(1) << 40) << qint64(0) << "sw"
                                               << "Seva imejibu vibaya (200). Jaribu baadaye.";
        // Refused as it arrives: the stream never ends.
        QTest::newRow("endless, no length") << qint64(-1) << qint64(-1) << "en" << en;
    }
    void answerSizeLimit() {
        QFETCH(qint64, announced);
        QFETCH(qint64, bodyBytes);
        QFETCH(QString, language);
        QFETCH(QString, message);
        StreamingServer streaming;
        streaming.announced = announced;
        streaming.bodyBytes = bodyBytes;
        api->baseUrl = streaming.baseUrl();
        api->language = language;
        // Waiting out the limit would end the call as a slow network, not as this answer.
        api->timeLimit = std::chrono::seconds(20);
        if (message.isEmpty()) {
            // The padding is the body less its 18-byte frame, so its length shows that the answer
            // arrived whole and wasn't cut at the limit.
            QCOMPARE(await(api->call("account")).value("p").toString().size(), bodyBytes - 18);
            return;
        }
        const ApiException e = callFails();
        QCOMPARE(e.message, message);
        // The status line had been read, so its 200 is kept, unlike the 0 of a transport failure.
        QCOMPARE(e.status, 200);
    }

    // Token and language change while the answer is held back for 200 ms. The request must carry
    // the values from the moment of call(), or switching accounts could mix two sign-ins.
    void headersAreFixedWhenTheCallStarts() {
        server->handler = [](const RawHttpServer::Request&) {
            RawHttpServer::Answer a{200, R"({"ok":true})"};
            a.delayMs = 200;
            return a;
        };
        api->token = "first";
        auto running = api->call("account");
        api->token = "second";
        api->language = "en";
        await(std::move(running));
        QCOMPARE(server->requests.first().header("X-TavoVPN-Token"), QByteArray("first"));
        // No language was set before the call, so "sw" here is the one a new client starts with.
        QCOMPARE(server->requests.first().header("Accept-Language"), QByteArray("sw"));
    }

    void connectionsAreReused() {
        server->handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, R"({"ok":true})"};
        };
        // One call after another, each awaited, so a single kept-alive connection can serve all
        // five. Overlapping calls could need more.
        for (int i = 0; i < 5; ++i)
            await(api->call("account"));
        QCOMPARE(server->connections, 1);
    }

    // An empty `env` means that the variable isn't set. In refused rows the `url` column is not
    // compared.
    void serviceUrl_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("refused");
        QTest::newRow("default") << QStringList{"tavovpn"} << ""
                                 << "https://tavovpn.example/" << false;
        // A missing final slash is added. Without it, resolving a relative path against the URL
        // would replace "base" instead of going below it.
        QTest::newRow("env") << QStringList{"tavovpn"} << "https://other.example/base"
                             << "https://other.example/base/" << false;
        // The option wins over the environment, and plain http is accepted because the host is the
        // loopback address.
        QTest::newRow("option beats env")
            << QStringList{"tavovpn", "--service-url", "http://127.0.0.1:8080"}
            << "https://other.example/"
            << "http://127.0.0.1:8080/" << false;
        QTest::newRow("option with =")
            << QStringList{"tavovpn", "--service-url=http://localhost:9/"} << ""
            << "http://localhost:9/" << false;
        QTest::newRow("ipv6 loopback")
            << QStringList{"tavovpn", "--service-url", "http://[::1]:9/"} << ""
            << "http://[::1]:9/" << false;
        QTest::newRow("plain http elsewhere")
            << QStringList{"tavovpn", "--service-url", "http://10.0.0.5/"} << ""
            << "" << true;
        // The scheme is checked as well: a loopback host doesn't make ftp acceptable.
        QTest::newRow("ftp") << QStringList{"tavovpn", "--service-url", "ftp://127.0.0.1/"} << ""
                             << "" << true;
        QTest::newRow("not a url") << QStringList{"tavovpn", "--service-url", "::::"} << ""
                                   << "" << true;
    }
    // The order-keeping reader: the members of the map at the path, in the text's order,
    // with the values QJsonDocument gives; bad text is a failure that says where.
    void orderedObject_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("path");
        // `valid` says that the whole text is a well-formed JSON object, `found` that the path
        // leads to an object in it. Text can be valid without the path being found, but not the
        // other way round.
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("members"); // key=value as compact JSON
        const QStringList m{"m"};
        // QJsonObject sorts its keys and would give account, billing, refund; the reader has to
        // keep refund, account, billing.
        QTest::newRow("display order, not the alphabet's")
            << QByteArray(R"({"categories": {"refund": "Refund", "account": "Account", )"
                          R"("billing": "Billing"}, "ok": true})")
            << QStringList{"categories"} << true << true
            << QStringList{R"(refund="Refund")", R"(account="Account")", R"(billing="Billing")"};
        // "countries" appears four times. Only the one directly inside "dedicated_ip" counts, not
        // those at the top, inside the list "mine" or inside "other".
        QTest::newRow("two levels down; the same name elsewhere is not followed")
            << QByteArray(R"({"countries": {"A": 1}, "dedicated_ip": {"mine": [{"countries": )"
                          R"({"X": 1}}], "other": {"countries": {"Y": 2}}, )"
                          R"("countries": {"TZ": "Tanzania", "DE": "Germany"}}})")
            << QStringList{"dedicated_ip", "countries"} << true << true
            << QStringList{R"(TZ="Tanzania")", R"(DE="Germany")"};
        QTest::newRow("escapes")
            << QByteArray("{\"m\": {\"z\\\"q\": \"a\\\\b\\/\", \"\\u00e9t\\u00e9\": \"\\n\\t\", "
                          "\"\\ud83c\\uddf9\\ud83c\\uddff\": \"\\u0041\"}}")
            << m << true << true
            << QStringList{"z\"q=\"a\\\\b/\"", "\u00e9t\u00e9=\"\\n\\t\"",
                           "\U0001F1F9\U0001F1FF=\"A\""};
        QTest::newRow("unicode keys as UTF-8")
            << QByteArray(R"({"m": {"ñandú": 1, "Ωmega": 2, "abc": 3}})") << m << true << true
            << QStringList{"ñandú=1", "Ωmega=2", "abc=3"};
        // The second "b" overwrites the value 1 with 3 but stays ahead of "a", giving b=3, a=2.
        QTest::newRow("a repeated key keeps its first place and its last value")
            << QByteArray(R"({"m": {"b": 1, "a": 2, "b": 3}})") << m << true << true
            << QStringList{"b=3", "a=2"};
        // The earlier map is replaced, not merged, so its "a" is gone.
        QTest::newRow("a repeated map: the last one counts")
            << QByteArray(R"({"m": {"a": 1}, "m": {"c": 2, "b": 3}})") << m << true << true
            << QStringList{"c=2", "b=3"};
        // The last "m" counts even when it is a list, so the earlier map must not be returned in
        // its place.
        QTest::newRow("a repeated map whose last is no map")
            << QByteArray(R"({"m": {"a": 1}, "m": [1]})") << m << true << false << QStringList{};
        // Values are compared after being parsed and written again, which is why -2.5e1 is
        // expected as -25.
        QTest::newRow("nested values whole")
            << QByteArray(R"({"m": {"k": {"x": [1, -2.5e1, true, false, null]}, "e": {}}})") << m
            << true << true << QStringList{R"(k={"x":[1,-25,true,false,null]})", "e={}"};
        QTest::newRow("empty map")
            << QByteArray(R"( {"m" : { } } )") << m << true << true << QStringList{};
        QTest::newRow("a list is no map")
            << QByteArray(R"({"m": ["a", "b"]})") << m << true << false << QStringList{};
        QTest::newRow("missing") << QByteArray(R"({"n": {"a": 1}})") << m << true << false
                                 << QStringList{};
        // An empty path means the top object.
        QTest::newRow("the top itself") << QByteArray(R"({"z": 1, "a": 2})") << QStringList{}
                                        << true << true << QStringList{"z=1", "a=2"};
        // Leniencies of Qt's reader, which took the answer first.
        QTest::newRow("unknown escape")
            << QByteArray(R"({"m": {"a": "\x"}})") << m << true << true << QStringList{R"(a="x")"};
        QTest::newRow("raw control character")
            << QByteArray(R"({"m": {"a": "_"}})").replace('_', '\1') << m << true << true
            << QStringList{R"(a="\u0001")"};
        // Adds a row for text that must be refused: neither valid nor found, and without members.
        const auto bad = [&](const char* name, const QByteArray& text) {
            QTest::newRow(name) << text << m << false << false << QStringList{};
        };
        bad("empty", "");
        // Cut from whole texts, so that every literal here has its braces in pairs.
        bad("cut short", QByteArray(R"({"m": {"a": 1}})").chopped(2));
        // Dropping the last three characters leaves `{"m": {"a": "b`, with the text still open.
        bad("cut inside a text", QByteArray(R"({"m": {"a": "b"}})").chopped(3));
        bad("trailing comma", R"({"m": {"a": 1,}})");
        bad("text after the end", R"({"m": {}} x)");
        bad("short unicode escape", R"({"m": {"a": "\u12"}})");
        bad("lone minus", R"({"m": -})");
        bad("leading zero", R"({"m": 01})");
        bad("single quotes", R"({'m': {}})");
        bad("unknown word", R"({"m": nul})");
        bad("key without a value", R"({"m": {"a"}})");
        // Deep enough to exhaust the stack of a reader that recurses without a limit; the expected
        // result is an ordinary error.
        bad("nested past any answer", QByteArray(100000, '['));
    }
    void orderedObject() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, path);
        QFETCH(bool, valid);
        QFETCH(bool, found);
        QFETCH(QStringList, members);
        const json::OrderedObject read = json::orderedObject(text, path);
        QCOMPARE(read.valid, valid);
        QCOMPARE(read.found, found);
        // There is an error text exactly when the input is invalid. A path that isn't found leaves
        // it empty.
        QCOMPARE(read.error.isEmpty(), valid);
        if (!valid)
            QVERIFY2(read.error.contains("at byte"), qPrintable(read.error));
        QStringList got;
        QJsonObject asRead;
        for (const auto& [key, value] : read.members) {
            // The value is wrapped in a one-element array, since a QJsonDocument is built from an
            // array or an object, and the brackets are then cut off: `["A"]` becomes `"A"`.
            const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            got << key + "=" + QString::fromUtf8(one.mid(1, one.size() - 2));
            // Collected in a QJsonObject, which ignores order, for the comparison with Qt's own
            // result below.
            asRead.insert(key, value);
        }
        QCOMPARE(got, members);
        // Apart from the order, what Qt's own reader makes of the same text.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // Both readers must agree on what is valid. Only the row of 100000 brackets is long enough
        // to be left out.
        if (text.size() < 1000)
            QCOMPARE(error.error == QJsonParseError::NoError && doc.isObject(), valid);
        if (found) {
            // Follows the same path through Qt's parsed document, one key at a time, to reach the
            // object to compare with.
            QJsonValue at = doc.object();
            for (const QString& key : path)
                at = at.toObject().value(key);
            QCOMPARE(asRead, at.toObject());
        }
    }

    // The answer's bytes come back with it, as they came.
    void answerKeepsItsText() {
        // The spaces and the order z, a would both be lost if the text were rebuilt from the
        // parsed object, so an equal `raw` shows that the received bytes were kept.
        const QByteArray body = R"({"ok": true, "categories": {"z": "Z", "a": "A"}})";
        server->handler = [&](const RawHttpServer::Request&) {
            return RawHttpServer::Answer(200, body);
        };
        const ApiAnswer answer = await(api->callForAnswer("support"));
        QCOMPARE(answer.raw, body);
        QCOMPARE(answer.object["categories"]["z"].toString(), QString("Z"));
    }

    void serviceUrl() {
        QFETCH(QStringList, args);
        QFETCH(QString, env);
        QFETCH(QString, url);
        QFETCH(bool, refused);
        // Starts out empty rather than as a copy of the system's environment, so a variable set on
        // the machine can't change the result.
        QProcessEnvironment e;
        if (!env.isEmpty())
            e.insert("TAVOVPN_SERVICE_URL", env);
        const auto choice = chooseServiceUrl(args, e, "https://tavovpn.example/");
        // A refusal is reported as a non-empty error, not as an exception.
        QCOMPARE(!choice.error.isEmpty(), refused);
        if (!refused)
            QCOMPARE(choice.url.toString(), url);
    }
};

// Runs the tests with a QCoreApplication: the sockets need an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
