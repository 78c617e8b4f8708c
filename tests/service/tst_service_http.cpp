// The service's HTTP surface: envelope, refusals of bad requests, tokens, languages, start-up.
#include "local_service.h"
#include "service_test_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Drives a running service over HTTP and checks what a client sees. One service, started by the
// fixture, answers the request tests in turn, so each of them must leave it usable; several end
// with a signed-in call that proves it. The tables of rows feed a shared body that sends the
// request and compares status, code and message. Tests about the database file, bad options or a
// taken port start a service or process of their own, because they need to watch it start or stop.
class TestServiceHttp : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Taken once at start-up and shared by the signed-in tests. A test that revoked or expired it
    // would break the ones that follow.
    QString demoToken_;

private slots:
    // Qt Test runs this first and skips the other tests if it fails, so they may rely on a running
    // service and a filled token.
    void initTestCase() {
        QVERIFY2(fixture_.start({"demo"}), qPrintable(fixture_.failure));
        demoToken_ = fixture_.token("demo");
    }

    void listeningLineComesFirst() {
        // Only the first line is compared, and exactly, so any output printed ahead of the address
        // fails here.
        const QByteArray first = fixture_.service.output().split('\n').value(0);
        QCOMPARE(first, QByteArray("TavoVPN service listening on ") +
                            fixture_.service.baseUrl().toString().toLatin1());
        QVERIFY(fixture_.service.baseUrl().port() > 0);
    }

    // Each row is one request and the refusal it must get; `mentions` is a piece of text the
    // message has to contain, so that it names the cause. Paths carry their own "api/" prefix
    // because rows go through send(), which also reaches addresses outside the API.
    void refusesBadRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("mentions");

        QTest::newRow("unknown endpoint") << QByteArray("POST") << "api/no-such-thing"
                                          << QByteArray("{}") << true << 404 << "not_found"
                                          << "no-such-thing";
        QTest::newRow("outside the api")
            << QByteArray("GET") << "index.html" << QByteArray() << false << 404 << "not_found"
            << "";
        QTest::newRow("GET on an endpoint")
            << QByteArray("GET") << "api/account" << QByteArray() << true << 405 << "method"
            << "POST";
        QTest::newRow("PUT on an endpoint")
            << QByteArray("PUT") << "api/app-login" << QByteArray("{}") << false << 405 << "method"
            << "POST";
        QTest::newRow("malformed JSON") << QByteArray("POST") << "api/app-login"
                                        << QByteArray("{\"email\": ") << false << 400 << "bad_json"
                                        << "JSON";
        // This body and the next are well-formed JSON. They are refused because the top level must
        // be an object.
        QTest::newRow("array body") << QByteArray("POST") << "api/app-login" << QByteArray("[1,2]")
                                    << false << 400 << "bad_json"
                                    << "object";
        QTest::newRow("text body") << QByteArray("POST") << "api/account" << QByteArray("\"hi\"")
                                   << true << 400 << "bad_json"
                                   << "object";
        QTest::newRow("number for text")
            << QByteArray("POST") << "api/app-login"
            << QByteArray(R"({"email": 5, "password": "x"})") << false << 400 << "invalid"
            << "email";
        QTest::newRow("missing member")
            << QByteArray("POST") << "api/app-login" << QByteArray(R"({"password": "demo12345"})")
            << false << 400 << "invalid"
            << "email";
        // Types are strict: the text "1" is not read as the number 1, and in the next row 1.5 is
        // not cut down to server 1.
        QTest::newRow("text for integer")
            << QByteArray("POST") << "api/servers"
            << QByteArray(R"({"action":"favorite","server_id":"1","on":true})") << true << 400
            << "invalid"
            << "server_id";
        QTest::newRow("fraction for integer")
            << QByteArray("POST") << "api/vpn"
            << QByteArray(R"({"action":"connect","server_id":1.5})") << true << 400 << "invalid"
            << "server_id";
        QTest::newRow("text for bool")
            << QByteArray("POST") << "api/servers"
            << QByteArray(R"({"action":"favorite","server_id":1,"on":"yes"})") << true << 400
            << "invalid"
            << "on";
        QTest::newRow("action of wrong type")
            << QByteArray("POST") << "api/vpn" << QByteArray(R"({"action":["connect"]})") << true
            << 400 << "invalid"
            << "action";
        // A well-formed but unknown action has the code "action". A missing action, or one that is
        // not text, counts as a bad member and has the code "invalid".
        QTest::newRow("unknown action")
            << QByteArray("POST") << "api/rewards" << QByteArray(R"({"action":"jackpot"})") << true
            << 400 << "action"
            << "jackpot";
        QTest::newRow("missing action")
            << QByteArray("POST") << "api/vpn" << QByteArray("{}") << true << 400 << "invalid"
            << "action";
        // The filler alone is 70 * 1024 = 71680 bytes, past the 64 KiB (65536) that
        // tst_service_limits probes with 65537. The JSON is otherwise valid, so only its size can
        // be the reason for the refusal.
        QTest::newRow("oversized body") << QByteArray("POST") << "api/app-login"
                                        << (QByteArray(R"({"email":"a@b.co","password":")") +
                                            QByteArray(70 * 1024, 'x') + QByteArray(R"("})"))
                                        << false << 413 << "too_large"
                                        << "";
        QTest::newRow("no token") << QByteArray("POST") << "api/account" << QByteArray("{}")
                                  << false << 401 << "token"
                                  << "";
    }

    void refusesBadRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, mentions);
        Headers headers;
        if (signedIn)
            headers.append({"Authorization", "Bearer " + demoToken_.toLatin1()});
        const Reply r = fixture_.api->send(method, path, body, headers);
        QCOMPARE(r.status, status);
        // A missing "ok" would read as undefined, which does not equal false, so the member has to
        // be present.
        QCOMPARE(r.json.value("ok"), QJsonValue(false));
        QCOMPARE(r.code(), code);
        QVERIFY2(!r.message().isEmpty(), r.raw);
        // The same text must appear under "error" as in the message.
        QCOMPARE(r.json.value("error").toString(), r.message());
        QVERIFY2(r.message().contains(mentions), qPrintable(r.message()));
        // HTTP requires a 405 answer to list the permitted methods in Allow.
        if (status == 405)
            QVERIFY(!r.header("Allow").isEmpty());
        // The service is still there and well after each refusal.
        QVERIFY(fixture_.api->post("account", {}, demoToken_).ok());
    }

    void tokenRefusals_data() {
        QTest::addColumn<Headers>("headers");
        QTest::newRow("unknown bearer") << Headers{{"Authorization", "Bearer not-a-real-token"}};
        QTest::newRow("unknown X-TavoVPN-Token") << Headers{{"X-TavoVPN-Token", "nope"}};
        QTest::newRow("empty bearer") << Headers{{"Authorization", "Bearer "}};
    }

    void tokenRefusals() {
        // The alias is needed here: the comma inside the full template type would split the
        // macro's arguments.
        QFETCH(Headers, headers);
        const Reply r = fixture_.api->send("POST", "api/account", "{}", headers);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.code(), QString("token"));
    }

    void acceptsTheTokenInEitherHeader() {
        const Reply a = fixture_.api->send("POST", "api/account", "{}",
                                           {{"X-TavoVPN-Token", demoToken_.toLatin1()}});
        QVERIFY2(a.ok(), a.raw);
        QCOMPARE(a.json["user"].toObject()["email"].toString(), QString("demo@tavovpn.co.tz"));
    }

    void expiredTokenIsRefused() {
        // A separate account and a device name of its own let the update below hit this one token
        // and leave demoToken_ alone.
        const QString token =
            fixture_.api->login("free@tavovpn.co.tz", "free12345", "expiry-device");
        QVERIFY(!token.isEmpty());
        // The token must work first, or the later 401 would not show that expiry caused it.
        QVERIFY(fixture_.api->post("account", {}, token).ok());
        {
            QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
            QSqlQuery q(db);
            // Moves the expiry to a time long past instead of waiting for it. Exactly one row must
            // change, which shows that the filter found this session and no other.
            QVERIFY(q.exec("UPDATE tokens SET expires_at = 1 WHERE device_row IN "
                           "(SELECT id FROM devices WHERE device_id = 'expiry-device')"));
            QCOMPARE(q.numRowsAffected(), 1);
        }
        const Reply r = fixture_.api->post("account", {}, token);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.code(), QString("token"));
    }

    // The first language listed decides: "sw-TZ,en;q=0.5" gives Swahili, while "en, sw" gives
    // English although sw is present. A language without a translation falls back to English.
    void messagesFollowTheLanguage_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("sw") << QByteArray("sw") << "Barua pepe au nenosiri si sahihi.";
        QTest::newRow("sw-TZ") << QByteArray("sw-TZ,en;q=0.5")
                               << "Barua pepe au nenosiri si sahihi.";
        QTest::newRow("en") << QByteArray("en") << "Wrong email or password.";
        QTest::newRow("other") << QByteArray("fr") << "Wrong email or password.";
        QTest::newRow("sw second") << QByteArray("en, sw") << "Wrong email or password.";
    }

    void messagesFollowTheLanguage() {
        QFETCH(QByteArray, language);
        QFETCH(QString, message);
        // Every row is a wrong password for the same address. The service locks an address after
        // five of them, as tst_service_limits shows, so a sixth row would get 429 instead of this
        // message.
        const Reply r = fixture_.api->post(
            "app-login", {{"email", "demo@tavovpn.co.tz"}, {"password", "x"}}, {}, language);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.message(), message);
    }

    void countsAcceptedConnections() {
        auto count = [&](Api& api) {
            const Reply r = api.send("GET", "debug/connections", {});
            // QVERIFY returns without a value, which would not compile in a lambda that returns a
            // number. The inner lambda confines that return, so a failure is recorded but the
            // count is still returned.
            [&] { QVERIFY(r.json["ok"].toBool()); }();
            return r.json["connections"].toInteger();
        };
        Api fresh(fixture_.service.baseUrl());
        // Both counts go through the fixture's client. Its connection is already open by the
        // second one, so only the new client's connection can add to the difference.
        const qint64 before = count(*fixture_.api);
        for (int i = 0; i < 4; ++i)
            QVERIFY(fresh.post("app-google", {{"action", "config"}}).ok());
        const qint64 after = count(*fixture_.api);
        // One new client, four calls on one kept-alive connection.
        QCOMPARE(after - before, 1);
        QCOMPARE(fixture_.api->send("POST", "debug/connections", "{}").status, 405);
    }

    void survivesGarbageOnTheSocket() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(fixture_.service.baseUrl().port()));
        QVERIFY(socket.waitForConnected(5000));
        // The length is given because the data holds a zero byte; read as a plain C string it
        // would end after four bytes.
        socket.write(QByteArray("\x16\x03\x01\x02\x00 not http at all\r\n\r\n", 26));
        socket.waitForBytesWritten(2000);
        // The results of these waits are ignored on purpose: the service may answer or hang up.
        // What counts is that it still serves the next client.
        socket.waitForReadyRead(500);
        socket.abort();
        QVERIFY(fixture_.api->post("account", {}, demoToken_).ok());
    }

    void reusesAnExistingDatabase() {
        QTemporaryDir dir;
        const QString db = dir.filePath("kept.db");
        {
            // The block ends the first service before the second opens the same file. Signing in
            // afterwards works only if the account and its password survived the restart.
            LocalService first({"--db", db});
            QVERIFY(first.start());
            Api api(first.baseUrl());
            const Reply r = api.post("app-register", withDevice({{"name", "Zawadi Ally"},
                                                                 {"email", "zawadi@example.co.tz"},
                                                                 {"password", "zawadi-pass-1"}}));
            QVERIFY2(r.ok(), r.raw);
            QVERIFY(first.stop());
        }
        QVERIFY(QFile::exists(db));
        LocalService second({"--db", db});
        QVERIFY(second.start());
        Api api(second.baseUrl());
        QVERIFY(!api.login("zawadi@example.co.tz", "zawadi-pass-1").isEmpty());
    }

    // Exit code 2 means the command line was unusable, 1 that the options were fine but the
    // service could not start. @FILE@ and @SQLITE@ stand for paths that exist only once the test
    // body has made its temporary directory.
    void refusesBadStarts_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("port out of range")
            << QStringList{"--port", "70000"} << QByteArray() << 2 << "--port";
        QTest::newRow("port not a number")
            << QStringList{"--port", "abc"} << QByteArray() << 2 << "--port";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray() << 2 << "bogus";
        QTest::newRow("unknown staff mode")
            << QStringList{"--staff", "sometimes"} << QByteArray() << 2 << "--staff";
        QTest::newRow("negative reply time") << QStringList{"--staff-reply-seconds", "-1"}
                                             << QByteArray() << 2 << "--staff-reply-seconds";
        QTest::newRow("not a database")
            << QStringList{"--db", "@FILE@"} << QByteArray("this is no database, just text\n") << 1
            << "database";
        // A genuine SQLite file with someone else's table must be turned down, not taken over.
        QTest::newRow("foreign database") << QStringList{"--db", "@SQLITE@"} << QByteArray() << 1
                                          << "not a database of this service";
    }

    void refusesBadStarts() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, fileContent);
        QFETCH(int, exitCode);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        // Taken by reference, so the real path replaces the placeholder in the list handed to the
        // process.
        for (QString& a : args) {
            if (a == "@FILE@") {
                a = dir.filePath("notes.db");
                QFile f(a);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(fileContent);
            } else if (a == "@SQLITE@") {
                a = dir.filePath("other.db");
                QSqlDatabase db = openServiceDb(a, true);
                QSqlQuery q(db);
                QVERIFY(q.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
            }
        }
        args << "--outbox" << dir.filePath("outbox.txt");
        QProcess p;
        p.start(QStringLiteral(TAVOVPN_SERVICE_EXE_FOR_TESTS), args);
        // A service that accepted the bad options would keep running, and this wait would fail
        // after ten seconds.
        QVERIFY(p.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(mentions), qPrintable(err));
        // A refused start must not print a listening line that a caller could take for success.
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    void temporaryDatabaseIsRemovedAtExit() {
        QProcess p;
        // Port 0 lets the system choose a free port, and without --db the service makes a
        // temporary database.
        p.start(QStringLiteral(TAVOVPN_SERVICE_EXE_FOR_TESTS), {"--port", "0"});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QRegularExpression dbLine("Database: (.+) \\(temporary");
        QString path;
        // Output can arrive in pieces, so it is gathered and searched again on each pass, for at
        // most 100 waits of 100 ms, about ten seconds. The path stays empty until the whole
        // pattern has matched.
        for (int i = 0; i < 100 && path.isEmpty(); ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
            path = dbLine.match(QString::fromUtf8(out)).captured(1);
        }
        QVERIFY2(!path.isEmpty(), out);
        QVERIFY(QFile::exists(path));
        // terminate() asks the process to quit and leaves it time to delete its file; kill() would
        // not.
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFile::exists(path));
    }

    void portInUseIsAClearError() {
        QProcess p;
        // The fixture's service already holds this port, so the second process must fail to bind
        // it and exit with 1, like other failed starts.
        p.start(QStringLiteral(TAVOVPN_SERVICE_EXE_FOR_TESTS),
                {"--port", QString::number(fixture_.service.baseUrl().port()), "--quiet"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot listen"));
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestServiceHttp)
#include "tst_service_http.moc"
