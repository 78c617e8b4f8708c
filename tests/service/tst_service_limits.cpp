// The service under guessing, oversized input and many devices: back-off, limits before a
// body is held, connection caps and bounded tables.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <sodium.h>
#include <vector>

namespace {
QString newPublicKey() {
    unsigned char priv[32], pub[32];
    randombytes_buf(priv, sizeof priv);
    crypto_scalarmult_base(pub, priv);
    return QByteArray(reinterpret_cast<char*>(pub), 32).toBase64();
}

// What a raw socket got back: the status of the first answer and its JSON body.
struct RawAnswer {
    int status = 0;
    QJsonObject json;
    bool closed = false;
};

RawAnswer readAnswer(QTcpSocket& socket, int timeoutMs = 5000) {
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    RawAnswer a;
    while (!deadline.hasExpired()) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            data += socket.readAll();
            a.closed = true;
            break;
        }
        socket.waitForReadyRead(50);
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        const QByteArray head = data.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (data.size() >= end + 4 + length)
            break;
    }
    a.status = data.mid(9, 3).toInt();
    a.json = QJsonDocument::fromJson(data.mid(data.indexOf("\r\n\r\n") + 4)).object();
    return a;
}
} // namespace

class TestServiceLimits : public QObject {
    Q_OBJECT

    ServiceFixture fixture_{{"--max-connections", "8", "--idle-seconds", "2"}};
    QString demoToken_;

    QSqlDatabase db() { return openServiceDb(fixture_.service.databasePath(), true); }
    void sql(const QString& text, const QVariantList& binds = {}) {
        QSqlDatabase d = db();
        QSqlQuery q(d);
        q.prepare(text);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(text));
    }
    // Ends every back-off, as if its time had passed.
    void forgetGuesses() { sql("DELETE FROM guess_counts"); }

    // A new account with a confirmed e-mail: its token and id.
    std::pair<QString, qint64> newConfirmedAccount() {
        static int n = 0;
        const QString email = QStringLiteral("mteja%1@example.tz").arg(++n);
        const Reply r = fixture_.api->post(
            "app-register",
            withDevice({{"name", "Mteja Mpya"}, {"email", email}, {"password", "long enough"}}));
        sql("DELETE FROM guess_counts WHERE key LIKE 'signup:%'");
        if (!r.ok())
            return {};
        sql("UPDATE accounts SET email_verified = 1 WHERE email = ?", {email});
        return {r.json["token"].toString(),
                dbScalar(db(), "SELECT id FROM accounts WHERE email = ?", {email}).toLongLong()};
    }
    static QString eatToday() {
        return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().toString(Qt::ISODate);
    }

    std::unique_ptr<QTcpSocket> connectRaw() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(fixture_.service.baseUrl().port()));
        socket->waitForConnected(5000);
        return socket;
    }

    Reply login(const QString& email, const QString& password, const QString& code = {},
                const QByteArray& language = "en") {
        QJsonObject body{{"email", email}, {"password", password}};
        if (!code.isEmpty())
            body.insert("code", code);
        return fixture_.api->post("app-login", withDevice(body), {}, language);
    }

private slots:
    void initTestCase() {
        QVERIFY2(fixture_.start({"demo"}), qPrintable(fixture_.failure));
        demoToken_ = fixture_.token("demo");
    }

    void init() { forgetGuesses(); }

    // Known and unknown addresses alike: a few wrong passwords, then a refusal that says when
    // to try again, before any password check (even the right one waits).
    void wrongPasswordsBackOff_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("account") << "free@tavovpn.co.tz"
                                 << "free12345";
        QTest::newRow("no such account") << "ghost@tavovpn.co.tz"
                                         << "";
    }
    void wrongPasswordsBackOff() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(email, "wrong-password").code(), QString("credentials"));
        const Reply locked = login(email, password.isEmpty() ? "wrong-password" : password);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), QString("too_many_attempts"));
        QVERIFY(locked.json["retry_after"].toInt() > 0);
        QVERIFY2(locked.message().contains("minute"), qPrintable(locked.message()));
        const Reply sw = login(email, "wrong-password", {}, "sw");
        QVERIFY2(sw.message().contains("Jaribu tena"), qPrintable(sw.message()));
        // Each lock after the first lasts twice as long.
        sql("UPDATE guess_counts SET locked_until = 0");
        QCOMPARE(login(email, "wrong-password").code(), QString("credentials"));
        const int longer = login(email, "wrong-password").json["retry_after"].toInt();
        QVERIFY2(longer > 30 && longer <= 60, qPrintable(QString::number(longer)));
        // Once the lock is over, the right password works and starts the account's count again.
        if (!password.isEmpty()) {
            sql("UPDATE guess_counts SET locked_until = 0");
            QVERIFY(login(email, password).ok());
            QVERIFY(
                !dbScalar(db(), "SELECT 1 FROM guess_counts WHERE key = ?", {"password:" + email})
                     .isValid());
        }
    }

    // Someone who keeps an address locked from their own source does not keep its owner out:
    // from a source with no wrong guesses the right password works, and one wrong guess there
    // brings that source under the lock too.
    void aLockedAddressLetsItsOwnerIn() {
        for (int i = 0; i < 6; ++i)
            login("free@tavovpn.co.tz", "wrong-password");
        QCOMPARE(login("free@tavovpn.co.tz", "free12345").status, 429);

        auto fromOwner = [&](const QString& password) {
            QTcpSocket socket;
            socket.bind(QHostAddress("127.0.0.2"));
            socket.connectToHost(QHostAddress::LocalHost,
                                 quint16(fixture_.service.baseUrl().port()));
            socket.waitForConnected(5000);
            const QByteArray body =
                QJsonDocument(withDevice({{"email", "free@tavovpn.co.tz"}, {"password", password}}))
                    .toJson(QJsonDocument::Compact);
            socket.write("POST /api/app-login HTTP/1.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            return readAnswer(socket);
        };
        const RawAnswer owner = fromOwner("free12345");
        QCOMPARE(owner.status, 200);
        QVERIFY(!owner.json["token"].toString().isEmpty());

        // The attacker locks it again; a wrong guess from the second source counts there.
        for (int i = 0; i < 6; ++i)
            login("free@tavovpn.co.tz", "wrong-password");
        QCOMPARE(fromOwner("not-it").status, 401);
        QCOMPARE(fromOwner("free12345").status, 429);
    }

    // One address guessing across many accounts is slowed too, and its own right password
    // does not wipe its count.
    void oneSourceGuessingManyAccounts() {
        QVERIFY(login("low@tavovpn.co.tz", "low12345").ok());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(login(QString("user%1@example.co.tz").arg(i), "guess").code(),
                     QString("credentials"));
        const Reply r = login("low@tavovpn.co.tz", "low12345");
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QString("too_many_attempts"));
        sql("UPDATE guess_counts SET locked_until = 0");
        QVERIFY(login("low@tavovpn.co.tz", "low12345").ok());
        QCOMPARE(
            dbScalar(db(), "SELECT failures FROM guess_counts WHERE key LIKE 'source:%'").toInt(),
            20);
    }

    // Two-step sign-in locks after five wrong codes: the right code waits too.
    void wrongTwoStepCodesLock() {
        const QByteArray secret = "JBSWY3DPEHPK3PXP";
        if (30 - QDateTime::currentSecsSinceEpoch() % 30 < 4)
            QTest::qWait(4500);
        const QString current = LocalService::totp(secret, QDateTime::currentSecsSinceEpoch());
        const QString wrong =
            QString::number((current.toInt() + 500000) % 1000000).rightJustified(6, '0');
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("twofa@tavovpn.co.tz", "twofa12345", wrong).code(),
                     QString("twofa_invalid"));
        const Reply locked = login("twofa@tavovpn.co.tz", "twofa12345", current);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), QString("too_many_attempts"));
        QVERIFY(locked.json["retry_after"].toInt() >= 14 * 60);
        QVERIFY2(locked.message().contains("two-step"), qPrintable(locked.message()));
        forgetGuesses();
        QVERIFY(login("twofa@tavovpn.co.tz", "twofa12345", current).ok());
    }

    // A body over its limit is refused from the head alone: the test sends the body only after
    // the answer, so a service that waited for it would not answer at all. A modest body is
    // still read (and dropped) so that the client can read the refusal; then the connection
    // closes.
    void refusesOversizedInputBeforeTheBody_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("bodyAfter");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("JSON body of a gigabyte")
            << QByteArray("POST /api/app-login HTTP/1.1\r\nContent-Length: 1073741824\r\n") << false
            << 413 << "too_large" << 0 << "Ombi";
        QTest::newRow("JSON body just over 64 KiB")
            << QByteArray("POST /api/account HTTP/1.1\r\nContent-Length: 65537\r\n") << true << 413
            << "too_large" << 65537 << "Ombi";
        QTest::newRow("upload over 8 MiB")
            << QByteArray("POST /api/speedtest?mode=upload HTTP/1.1\r\nContent-Length: 8388609\r\n")
            << true << 413 << "too_large" << 8388609 << "Ombi";
        QTest::newRow("large upload without a session")
            << QByteArray("POST /api/speedtest?mode=upload HTTP/1.1\r\nContent-Length: 1000000\r\n")
            << false << 401 << "token" << 1000000 << "ingia";
        QTest::newRow("head without end")
            << (QByteArray("GET /api/account HTTP/1.1\r\n") + QByteArray(20000, 'x')) << false
            << 431 << "too_large" << 0 << "too large";
    }
    void refusesOversizedInputBeforeTheBody() {
        QFETCH(QByteArray, head);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(int, bodyAfter);
        QFETCH(QString, mentions);
        auto socket = connectRaw();
        QByteArray request = head;
        if (signedIn)
            request += "Authorization: Bearer " + demoToken_.toLatin1() + "\r\n";
        if (request.endsWith("\r\n"))
            request += "Accept-Language: sw\r\n\r\n";
        socket->write(request);
        const RawAnswer a = readAnswer(*socket);
        QCOMPARE(a.status, status);
        QCOMPARE(a.json["code"].toString(), code);
        QVERIFY2(a.json["message"].toString().contains(mentions),
                 qPrintable(a.json["message"].toString()));
        if (bodyAfter > 0) {
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
            socket->write(QByteArray(bodyAfter, '{'));
        }
        if (socket->state() == QAbstractSocket::ConnectedState)
            QVERIFY(socket->waitForDisconnected(1500));
        QVERIFY(fixture_.api->post("account", {}, demoToken_).ok());
    }

    // A chunked body is counted as it arrives; one within the limit leaves the connection in
    // step for the next request.
    void countsChunkedBodies() {
        auto socket = connectRaw();
        const QByteArray head = "POST /api/app-google HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                                "Content-Type: application/json\r\n\r\n";
        socket->write(head + "14\r\n{\"action\": \"config\"}\r\n0\r\n\r\n");
        RawAnswer a = readAnswer(*socket);
        QCOMPARE(a.status, 200);
        QVERIFY(a.json["ok"].toBool());
        socket->write("POST /api/app-google HTTP/1.1\r\nContent-Length: 20\r\n\r\n"
                      "{\"action\":\"config\"}\n");
        a = readAnswer(*socket);
        QCOMPARE(a.status, 200);
        QVERIFY(!a.closed);

        // Then chunks that never end: refused once they pass 64 KiB. The client goes on
        // sending after the refusal was written, and must still get to read it.
        const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n";
        socket->write(head + chunk.repeated(5));
        socket->waitForBytesWritten(1000);
        QThread::msleep(300); // the refusal arrives, unread
        for (int i = 0; i < 3 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
            socket->write(chunk);
            socket->waitForBytesWritten(1000);
        }
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        a = readAnswer(*socket);
        QCOMPARE(a.status, 413);
        QCOMPARE(a.json["code"].toString(), QString("too_large"));
    }

    // New accounts from one address are limited before their costly password hash; the
    // limit blocks no one's sign-in.
    void limitsNewAccountsPerSource() {
        int created = 0;
        Reply last;
        for (int i = 0; i < 12; ++i) {
            last = fixture_.api->post(
                "app-register", withDevice({{"name", "Mgeni"},
                                            {"email", QStringLiteral("mgeni%1@example.tz").arg(i)},
                                            {"password", "long enough"}}));
            if (!last.ok())
                break;
            ++created;
        }
        QCOMPARE(created, 10);
        QCOMPARE(last.status, 429);
        QCOMPARE(last.code(), QString("too_many_accounts"));
        QVERIFY(last.json["retry_after"].toInt() > 0);
        QVERIFY(!fixture_.api->login("demo@tavovpn.co.tz", "demo12345").isEmpty());
        sql("DELETE FROM guess_counts WHERE key LIKE 'signup:%'");
    }

    // A head whose body another parser could frame differently is refused before any body is
    // read, and the connection closes: a second coding or length must not let a body past the
    // count.
    void refusesAmbiguousFraming_data() {
        QTest::addColumn<QByteArray>("framing");
        QTest::newRow("two codings")
            << QByteArray("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n");
        QTest::newRow("identity, then chunked")
            << QByteArray("Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n");
        QTest::newRow("a coding list") << QByteArray("Transfer-Encoding: gzip, chunked\r\n");
        QTest::newRow("a coding that is not chunked")
            << QByteArray("Transfer-Encoding: xchunked\r\n");
        QTest::newRow("coding and length")
            << QByteArray("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n");
        QTest::newRow("two lengths") << QByteArray("Content-Length: 4\r\nContent-Length: 400\r\n");
        QTest::newRow("a length list") << QByteArray("Content-Length: 4, 4\r\n");
        QTest::newRow("a signed length") << QByteArray("Content-Length: +4\r\n");
        QTest::newRow("space before the colon") << QByteArray("Transfer-Encoding : chunked\r\n");
        QTest::newRow("a folded line")
            << QByteArray("X-Note: a\r\n Transfer-Encoding: chunked\r\n");
        // Qt's parser stops reading headers at such a name or line and hands over an empty body.
        QTest::newRow("a control character in a name")
            << QByteArray("X\x01Note: a\r\nContent-Length: 4\r\n");
        QTest::newRow("a zero byte in a name")
            << QByteArray("X") + '\0' + QByteArray("Note: a\r\nContent-Length: 4\r\n");
        QTest::newRow("a line of carriage returns")
            << QByteArray("Content-Length: 4\r\n\r\r\nX-Note: a\r\n");
        QTest::newRow("a name beyond ASCII") << QByteArray("X\xc3\xa9: a\r\nContent-Length: 4\r\n");
    }
    void refusesAmbiguousFraming() {
        QFETCH(QByteArray, framing);
        auto socket = connectRaw();
        socket->write("POST /api/app-google HTTP/1.1\r\n" + framing +
                      "Content-Type: application/json\r\n\r\n");
        const RawAnswer a = readAnswer(*socket);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json["code"].toString(), QString("bad_request"));
        if (socket->state() == QAbstractSocket::ConnectedState)
            QVERIFY(socket->waitForDisconnected(1500));
    }

    // Connections: a few per address at once (here 2 of 8), and none kept open in silence.
    void capsAndClosesIdleConnections() {
        QTest::qWait(2500); // the connections of earlier tests have gone idle and closed
        auto first = connectRaw();
        auto second = connectRaw();
        first->write("GET /api/acc"); // a head that never ends
        auto third = connectRaw();
        const RawAnswer busy = readAnswer(*third);
        QCOMPARE(busy.status, 503);
        QCOMPARE(busy.json["code"].toString(), QString("busy"));
        QVERIFY(first->waitForDisconnected(5000));
        QVERIFY(second->waitForDisconnected(5000));
        QVERIFY(fixture_.api->post("account", {}, demoToken_).ok());
    }

    // A request must arrive whole in time: a body that trickles in, a byte at a time, holds
    // its connection no longer than the request's deadline (here 1 s; the idle limit is 10 s).
    void aTricklingBodyIsCutOff() {
        LocalService slow({"--idle-seconds", "10", "--request-seconds", "1"});
        QVERIFY(slow.start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(slow.baseUrl().port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /api/app-google HTTP/1.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: 1000\r\n\r\n");
        for (int i = 0; i < 12 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(" ");
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(300);
        }
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    // Connections are counted per source, and a few sources cannot keep the rest out: with
    // 200 half-sent requests open from eight addresses, a ninth address is still answered.
    void fewSourcesCannotFillTheService() {
        LocalService busy({"--max-connections", "128", "--idle-seconds", "60"});
        QVERIFY(busy.start());
        const auto port = quint16(busy.baseUrl().port());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int source = 2; source < 10; ++source) {
            for (int i = 0; i < 25; ++i) {
                auto socket = std::make_unique<QTcpSocket>();
                socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(source)));
                socket->connectToHost(QHostAddress::LocalHost, port);
                socket->write("POST /api/account HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
                held.push_back(std::move(socket));
            }
        }
        for (auto& socket : held)
            socket->waitForBytesWritten(1000);
        QTest::qWait(300);

        QTcpSocket ninth;
        ninth.bind(QHostAddress("127.0.0.10"));
        ninth.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(ninth.waitForConnected(5000));
        ninth.write("POST /api/app-google HTTP/1.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 19\r\n\r\n{\"action\":\"config\"}");
        const RawAnswer a = readAnswer(ninth);
        QCOMPARE(a.status, 200);
        QVERIFY(a.json["ok"].toBool());
    }

    // Downloads stream with the right length.
    void downloadsKeepTheirLength() {
        const Reply r = fixture_.api->send("GET", "api/speedtest?mode=download&bytes=3000000", {},
                                           {{"Authorization", "Bearer " + demoToken_.toLatin1()}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.raw.size(), 3000000);
        QCOMPARE(r.raw.count('\0'), 3000000);
    }

    // One account signing in as ever new devices: the oldest devices go, with their peers,
    // so the server's addresses come back; each device keeps only its newest tokens.
    void boundsDevicesTokensAndPeers() {
        auto signIn = [&](const QString& device) {
            return fixture_.api->login("empty@tavovpn.co.tz", "empty12345", device);
        };
        const QJsonArray servers =
            fixture_.api->post("account", {}, demoToken_).json["servers"].toArray();
        qint64 serverId = 0;
        for (const QJsonValue& s : servers)
            if (s["tier"].toString() == "free" && s["status"].toString() == "online" &&
                s["wireguard_ready"].toBool()) {
                serverId = s["id"].toInteger();
                break;
            }
        QVERIFY(serverId > 0);
        for (int i = 0; i < 30; ++i) {
            const QString token = signIn(QString("burner-%1").arg(i));
            QVERIFY(!token.isEmpty());
            const Reply peer = fixture_.api->post(
                "wg-peer",
                {{"action", "create"}, {"server_id", serverId}, {"public_key", newPublicKey()}},
                token);
            QVERIFY2(peer.ok(), peer.raw);
        }
        QSqlDatabase d = db();
        const QString account = "(SELECT id FROM accounts WHERE email = 'empty@tavovpn.co.tz')";
        // Free plan: one device, five more before the oldest are signed out.
        QCOMPARE(dbScalar(d, "SELECT COUNT(DISTINCT device_row) FROM tokens WHERE account_id = " +
                                 account)
                     .toInt(),
                 6);
        QCOMPARE(dbScalar(d, "SELECT COUNT(*) FROM peers WHERE account_id = " + account).toInt(),
                 6);
        QVERIFY(dbScalar(d, "SELECT COUNT(*) FROM devices WHERE account_id = " + account).toInt() <=
                26);
        QVERIFY(dbScalar(d, "SELECT MAX(host) FROM peers WHERE server_id = ?", {serverId}).toInt() <
                16 + 30);

        QStringList tokens;
        for (int i = 0; i < 7; ++i)
            tokens << signIn("same-device");
        QCOMPARE(fixture_.api->post("account", {}, tokens.first()).status, 401);
        QCOMPARE(fixture_.api->post("account", {}, tokens[1]).status, 401);
        QVERIFY(fixture_.api->post("account", {}, tokens[2]).ok());
        QVERIFY(fixture_.api->post("account", {}, tokens.last()).ok());
    }

    // A device whose last token ran out gives its peers back when the service sweeps.
    void expiredDevicesAreReleased() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sweep.db");
        qint64 serverId = 0;
        {
            LocalService first({"--db", path});
            QVERIFY(first.start());
            Api api(first.baseUrl());
            const QString token = api.login("demo@tavovpn.co.tz", "demo12345", "old-laptop");
            serverId = api.post("account", {}, token).json["servers"][0]["id"].toInteger();
            QVERIFY(api.post("wg-peer",
                             {{"action", "create"},
                              {"server_id", serverId},
                              {"public_key", newPublicKey()}},
                             token)
                        .ok());
            QVERIFY(first.stop());
        }
        const QString device = "(SELECT id FROM devices WHERE device_id = 'old-laptop')";
        {
            QSqlDatabase d = openServiceDb(path, true);
            QSqlQuery q(d);
            QVERIFY(q.exec("UPDATE tokens SET expires_at = 1 WHERE device_row = " + device));
        }
        LocalService second({"--db", path});
        QVERIFY(second.start());
        QSqlDatabase d = openServiceDb(path);
        QCOMPARE(dbScalar(d, "SELECT COUNT(*) FROM tokens WHERE expires_at <= 1").toInt(), 0);
        QCOMPARE(dbScalar(d, "SELECT COUNT(*) FROM peers WHERE device_row = " + device).toInt(), 0);
    }

    // --listen refuses an address reachable from other networks unless told it is meant.
    // What an account piles up is kept to its newest rows: old rows are put in directly, then
    // one request adds a row. `kept` counts what is left (for tickets: closed ones plus
    // messages whose ticket is gone, which must be none).
    void boundsAccountHistory_data() {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("expected");
        const QString numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) ";
        QTest::newRow("speed tests")
            << numbers.arg(120) +
                   "INSERT INTO speed_tests (account_id, via_vpn, download_mbps, upload_mbps, "
                   "ping_ms, jitter_ms, created_at) SELECT :a, 0, 1, 1, 1, 1, 1000 + i FROM n"
            << "speedtest?mode=save"
            << QJsonObject{{"download_mbps", 10},
                           {"upload_mbps", 5},
                           {"ping_ms", 30},
                           {"jitter_ms", 2}}
            << "SELECT COUNT(*) FROM speed_tests WHERE account_id = :a" << 100;
        QTest::newRow("scam reports")
            << numbers.arg(320) +
                   "INSERT INTO scam_reports (number, account_id, category, created_at) SELECT "
                   "printf('+2557%08d', i), :a, 'other', 1000 + i FROM n"
            << "scam-lookup" << QJsonObject{{"action", "report"}, {"number", "0655 000 111"}}
            << "SELECT COUNT(*) FROM scam_reports WHERE account_id = :a" << 300;
        QTest::newRow("failed payments")
            << numbers.arg(30) +
                   "INSERT INTO payments (reference, account_id, kind, plan_id, cycle, method, "
                   "amount_tsh, status, created_at) SELECT 'OLD' || i, :a, 'plan', 'pro_monthly', "
                   "'monthly', 'mpesa', 1, 'failed', 1000 + i FROM n"
            << "billing"
            << QJsonObject{{"action", "upgrade"},
                           {"plan", "pro"},
                           {"cycle", "monthly"},
                           {"method", "mpesa"},
                           {"phone", "0700000000"}}
            << "SELECT COUNT(*) FROM payments WHERE account_id = :a AND status = 'failed'" << 20;
        QTest::newRow("chat messages")
            << "INSERT INTO chats (account_id, status, created_at, closed_at) VALUES (:a, "
               "'closed', 1000, 2000); " +
                   numbers.arg(600) +
                   "INSERT INTO chat_messages (account_id, chat_id, sender, body, created_at) "
                   "SELECT :a, (SELECT MAX(id) FROM chats), 'customer', 'old', 1000 + i FROM n"
            << "chat" << QJsonObject{{"action", "send"}, {"body", "Habari"}}
            << "SELECT COUNT(*) FROM chat_messages WHERE account_id = :a" << 500;
        QTest::newRow("closed tickets")
            << numbers.arg(60) +
                   "INSERT INTO tickets (account_id, subject, category, priority, status, "
                   "created_at, updated_at) SELECT :a, 'old', 'general', 'normal', 'closed', i, "
                   "1000 + i FROM n; INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                   "created_at) SELECT id, 0, 'x', 'old', 1 FROM tickets WHERE subject = 'old'"
            << "support"
            << QJsonObject{{"action", "create"}, {"subject", "Mpya"}, {"message", "Habari"}}
            << "SELECT (SELECT COUNT(*) FROM tickets WHERE account_id = :a AND status = "
               "'closed') + (SELECT COUNT(*) FROM ticket_messages WHERE ticket_id NOT IN "
               "(SELECT id FROM tickets))"
            << 50;
    }
    void boundsAccountHistory() {
        QFETCH(QString, fill);
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, request);
        QFETCH(QString, kept);
        QFETCH(int, expected);
        const auto [token, account] = newConfirmedAccount();
        QVERIFY(!token.isEmpty());
        const QString a = QString::number(account);
        for (const QString& statement : fill.split("; "))
            sql(QString(statement).replace(":a", a));
        const Reply r = fixture_.api->post(endpoint, request, token);
        QVERIFY2(r.ok(), qPrintable(r.raw));
        QCOMPARE(dbScalar(db(), QString(kept).replace(":a", a)).toInt(), expected);
    }

    // Open items are refused past their bound, with a reason: a sixth waiting payment, a reply
    // to a ticket that holds as many messages as a ticket may.
    void refusesPastTheOpenBounds() {
        const auto [token, account] = newConfirmedAccount();
        const QJsonObject bank{{"action", "upgrade"},     {"plan", "pro"},
                               {"cycle", "monthly"},      {"method", "bank"},
                               {"bank_name", "NMB Bank"}, {"payer_name", "Mgeni"},
                               {"bank_reference", "TX1"}, {"paid_on", eatToday()}};
        for (int i = 0; i < 5; ++i)
            QVERIFY(fixture_.api->post("billing", bank, token).ok());
        Reply r = fixture_.api->post("billing", bank, token);
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QString("too_many_payments"));
        QCOMPARE(fixture_.api->post("billing", {{"action", "plans"}}, token)
                     .json["pending"]
                     .toArray()
                     .size(),
                 5);

        r = fixture_.api->post(
            "support", {{"action", "create"}, {"subject", "Swali"}, {"message", "1"}}, token);
        QVERIFY(r.ok());
        const qint64 ticket = r.json["ticket_id"].toInteger();
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 99) INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                           "created_at) SELECT %1, 0, 'x', 'more', 1 FROM n")
                .arg(ticket));
        r = fixture_.api->post(
            "support", {{"action", "reply"}, {"ticket_id", ticket}, {"message", "2"}}, token);
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QString("ticket_full"));
        QVERIFY(
            fixture_.api->post("support", {{"action", "view"}, {"ticket_id", ticket}}, token).ok());
    }

    void listenRefusesPublicAddresses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("public address")
            << QStringList{"--listen", "8.8.8.8"} << 2 << "--allow-public";
        QTest::newRow("every address")
            << QStringList{"--listen", "0.0.0.0"} << 2 << "--allow-public";
        QTest::newRow("every IPv6 address")
            << QStringList{"--listen", "::"} << 2 << "--allow-public";
        QTest::newRow("public, meant")
            << QStringList{"--listen", "192.0.2.77", "--allow-public"} << 1 << "cannot listen";
        QTest::newRow("private network")
            << QStringList{"--listen", "172.31.255.254"} << 1 << "cannot listen";
    }
    void listenRefusesPublicAddresses() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        QProcess p;
        p.start(LocalService::executable(),
                args << "--outbox" << dir.filePath("outbox.txt") << "--quiet");
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(mentions), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestServiceLimits)
#include "tst_service_limits.moc"
