// The speed-test resource: raw transfers for the client to time, saved results and history.
#include "local_service.h"
#include "service_test_util.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Drives the speed-test endpoint of a locally started service and checks transfer sizes, status
// codes, saved results and history. One fixture is started in initTestCase and shared, so a result
// saved by one slot is still in that account's history when a later slot runs. Raw transfers and
// history reads go through transfer(), which builds its own headers, while saves go through the
// fixture's post() with a JSON body. Slots with a _data partner run once per row of its table. The
// database upgrade check starts separate service instances on a temporary file instead of using
// the fixture.
class TestServiceSpeedTest : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Session tokens, filled in initTestCase. Only saveAndHistory saves under free_, because it
    // expects that account's history to start empty; other slots that save use the demo account.
    QString demo_, free_;

    // A request as the speed-test page makes it: only the two token headers.
    const Reply transfer(const QByteArray& method, const QString& query,
                         const QByteArray& body = {},
                         const QString& token = QStringLiteral("demo")) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/octet-stream"}};
        // The word "demo" is a marker for demo_, since a default argument cannot name a member.
        // Any other text is sent as the token itself, and an empty one sends neither token header,
        // which makes the signed-out row.
        const QString t = token == QLatin1String("demo") ? demo_ : token;
        if (!t.isEmpty())
            headers +=
                {{"Authorization", "Bearer " + t.toLatin1()}, {"X-TavoVPN-Token", t.toLatin1()}};
        // The query is appended as written, so the "no mode" row really asks for "api/speedtest?"
        // with nothing after it.
        return fixture_.api->send(method, QStringLiteral("api/speedtest?") + query, body, headers);
    }

    QJsonArray history(const QString& token) {
        const Reply r = transfer("GET", "mode=history", {}, token);
        // QVERIFY2 leaves its function with a plain return, which a function returning a value
        // cannot do, hence the lambda. A failure is recorded but the code carries on and returns
        // whatever array the answer held, possibly an empty one.
        [&] { QVERIFY2(r.status == 200 && r.ok(), r.raw); }();
        return r.json["history"].toArray();
    }

private slots:
    void initTestCase() {
        // When this check fails Qt Test runs none of the test slots, so they may rely on a started
        // service and filled tokens.
        QVERIFY2(fixture_.start({"demo", "free"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
    }

    void transfers_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("answerSize"); // -1: a JSON answer, checked by its code
        QTest::addColumn<QString>("code");

        QTest::newRow("ping") << QByteArray("GET") << "mode=ping" << 0 << true << 200
                              << QByteArray("text/plain") << 4 << "";
        QTest::newRow("download 5 MiB")
            << QByteArray("GET") << "mode=download&bytes=5242880" << 0 << true << 200
            << QByteArray("application/octet-stream") << 5242880 << "";
        // Leaving bytes out gives the same 5 MiB (5 * 1024 * 1024 = 5242880) as asking for it by
        // number.
        QTest::newRow("download default")
            << QByteArray("GET") << "mode=download" << 0 << true << 200
            << QByteArray("application/octet-stream") << 5242880 << "";
        QTest::newRow("download one byte")
            << QByteArray("GET") << "mode=download&bytes=1" << 0 << true << 200
            << QByteArray("application/octet-stream") << 1 << "";
        // Out-of-range or malformed counts are refused, not clamped or replaced by the default: an
        // empty value is an error although a missing one is not. 26214401 is one more than 25 *
        // 1024 * 1024, and "1e6" shows that exponent notation is not read as a number.
        for (const char* bytes : {"0", "-5", "abc", "", "26214401", "1e6"})
            QTest::addRow("download bytes=%s", bytes)
                << QByteArray("GET") << QStringLiteral("mode=download&bytes=") + bytes << 0 << true
                << 400 << QByteArray("application/json") << -1 << "invalid";
        QTest::newRow("upload 2 MiB") << QByteArray("POST") << "mode=upload" << 2097152 << true
                                      << 200 << QByteArray("application/json") << -1 << "";
        // One byte more than 8 MiB, 8388609 in all, must give 413 with a JSON error.
        QTest::newRow("upload past the limit")
            << QByteArray("POST") << "mode=upload" << 8 * 1024 * 1024 + 1 << true << 413
            << QByteArray("application/json") << -1 << "too_large";
        QTest::newRow("upload by GET") << QByteArray("GET") << "mode=upload" << 0 << true << 405
                                       << QByteArray("application/json") << -1 << "method";
        QTest::newRow("ping by POST") << QByteArray("POST") << "mode=ping" << 0 << true << 405
                                      << QByteArray("application/json") << -1 << "method";
        QTest::newRow("download signed out")
            << QByteArray("GET") << "mode=download" << 0 << false << 401
            << QByteArray("application/json") << -1 << "token";
        QTest::newRow("unknown mode") << QByteArray("GET") << "mode=stream" << 0 << true << 400
                                      << QByteArray("application/json") << -1 << "invalid";
        QTest::newRow("no mode") << QByteArray("GET") << "" << 0 << true << 400
                                 << QByteArray("application/json") << -1 << "invalid";
        QTest::newRow("save by GET") << QByteArray("GET") << "mode=save" << 0 << true << 405
                                     << QByteArray("application/json") << -1 << "method";
    }

    // Sends one row's request and checks it in one of three ways: by raw size, by the byte count
    // the service reports, or by the error code.
    void transfers() {
        QFETCH(QByteArray, method);
        QFETCH(QString, query);
        QFETCH(int, bodySize);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(int, answerSize);
        QFETCH(QString, code);

        QByteArray body(bodySize, '\0');
        // Writes the block number into the first byte of each 4096-byte block, so the upload is
        // not one repeated byte. For 2 MiB that is 512 blocks, and the value wraps after 256. An
        // empty body skips the loop.
        for (int i = 0; i < bodySize; i += 4096)
            body[i] = char(i / 4096);
        const Reply r =
            transfer(method, query, body, signedIn ? QStringLiteral("demo") : QString());
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Content-Type"), contentType);
        if (answerSize >= 0) {
            // Only the length is compared here; pingAnswersPong checks the actual bytes of the
            // ping answer.
            QCOMPARE(r.raw.size(), qsizetype(answerSize));
        } else if (code.isEmpty()) {
            QVERIFY2(r.ok(), r.raw);
            // A successful upload reports how many bytes arrived, so a body cut short would show
            // up as a smaller number.
            QCOMPARE(r.json["received"].toInteger(), qint64(bodySize));
        } else {
            QVERIFY2(!r.ok(), r.raw);
            QCOMPARE(r.code(), code);
        }
        // A 405 must name the method that would have worked. Each refused mode here takes just
        // one, so the expected value is the opposite of what was sent: upload by GET expects
        // "POST", ping by POST expects "GET".
        if (status == 405)
            QCOMPARE(r.header("Allow"), method == "GET" ? QByteArray("POST") : QByteArray("GET"));
    }

    void pingAnswersPong() { QCOMPARE(transfer("GET", "mode=ping").raw, QByteArray("pong")); }

    void saveAndHistory() {
        // Holds only while nothing has been saved for this account, so a new slot that saves under
        // free_ must not run before this one.
        QVERIFY(history(free_).isEmpty());
        const Reply first = fixture_.api->post(
            "speedtest?mode=save",
            {{"download_mbps", 0.5}, {"upload_mbps", 0.25}, {"ping_ms", 300}, {"jitter_ms", 40}},
            free_);
        QVERIFY2(first.ok(), first.raw);
        QCOMPARE(first.json["verdict"].toString(),
                 QString("Slow: messages work, but video will struggle."));

        // The last argument asks for Swahili, and the verdict text follows it. 48.456 Mbps with a
        // 21 ms ping falls in the top class.
        const Reply second = fixture_.api->post(
            "speedtest?mode=save",
            {{"download_mbps", 48.456}, {"upload_mbps", 12.0}, {"ping_ms", 21}, {"jitter_ms", 3}},
            free_, "sw");
        QVERIFY2(second.ok(), second.raw);
        QCOMPARE(second.json["verdict"].toString(),
                 QString("Kasi kubwa: inafaa kwa video za HD, simu na kupakua faili kubwa."));
        // The service rounds to two decimals, 48.456 to 48.46, and the history below must show the
        // same rounded figure.
        QCOMPARE(second.json["result"]["download_mbps"].toDouble(), 48.46);

        const QJsonArray list = history(free_);
        QCOMPARE(list.size(), 2);
        const QJsonObject newest = list.first().toObject();
        QCOMPARE(newest["download_mbps"].toDouble(), 48.46);
        QCOMPARE(newest["upload_mbps"].toDouble(), 12.0);
        QCOMPARE(newest["ping_ms"].toInt(), 21);
        QCOMPARE(newest["jitter_ms"].toInt(), 3);
        QCOMPARE(newest["via_vpn"], QJsonValue(false));
        // The pattern has to match the whole text, so a timestamp with seconds or a zone would
        // fail.
        QVERIFY(
            QDateTime::fromString(newest["created_at"].toString(), "yyyy-MM-dd HH:mm").isValid());
        // The list runs newest first, so the first save comes last. Its 300 ms ping also serves as
        // a marker: no slot saves that value for demo_, so seeing it there would mean results leak
        // between accounts.
        QCOMPARE(list.last()["ping_ms"].toInt(), 300);

        // Another account sees none of them.
        for (const QJsonValue& e : history(demo_))
            QVERIFY(e["ping_ms"].toInt() != 300);
    }

    // Rows sit on the class borders. 25 Mbps counts as fast only with a ping below 100 ms: 99
    // passes, while 100 drops even 80 Mbps to the next class. Below that download speed decides: 5
    // is good, 1 is fine, 0.99 is slow.
    void verdicts_data() {
        QTest::addColumn<double>("download");
        QTest::addColumn<int>("ping");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("fast") << 25.0 << 99 << "Fast: good for HD video, calls and big downloads.";
        QTest::newRow("fast but far") << 80.0 << 100 << "Good for video calls and streaming.";
        QTest::newRow("good") << 5.0 << 20 << "Good for video calls and streaming.";
        QTest::newRow("fine") << 1.0 << 20 << "Fine for browsing, messages and music.";
        QTest::newRow("slow") << 0.99 << 20 << "Slow: messages work, but video will struggle.";
    }

    void verdicts() {
        QFETCH(double, download);
        QFETCH(int, ping);
        QFETCH(QString, verdict);
        const Reply r = fixture_.api->post(
            "speedtest?mode=save",
            {{"download_mbps", download}, {"upload_mbps", 1}, {"ping_ms", ping}, {"jitter_ms", 0}},
            demo_);
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["verdict"].toString(), verdict);
    }

    void saveRefusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("field");
        const QJsonObject good{
            {"download_mbps", 10.5}, {"upload_mbps", 2.25}, {"ping_ms", 30}, {"jitter_ms", 4}};
        // Copies the good body and changes one field, so a refusal can only come from that field.
        // An Undefined value takes the key out, which makes the "missing" rows.
        auto with = [&](const char* key, const QJsonValue& v) {
            QJsonObject o = good;
            if (v.isUndefined())
                o.remove(key);
            else
                o[key] = v;
            return o;
        };
        QTest::newRow("download missing")
            << with("download_mbps", QJsonValue::Undefined) << "download_mbps";
        // A number sent as text is refused even though its digits are valid.
        QTest::newRow("download as text") << with("download_mbps", "10") << "download_mbps";
        QTest::newRow("download negative") << with("download_mbps", -1) << "download_mbps";
        QTest::newRow("upload too big") << with("upload_mbps", 100001) << "upload_mbps";
        // Ping must be a whole number, while the speeds may have fractions, as the good body
        // shows.
        QTest::newRow("ping fractional") << with("ping_ms", 30.5) << "ping_ms";
        QTest::newRow("ping negative") << with("ping_ms", -1) << "ping_ms";
        QTest::newRow("jitter missing") << with("jitter_ms", QJsonValue::Undefined) << "jitter_ms";
        QTest::newRow("jitter too big") << with("jitter_ms", 600001) << "jitter_ms";
    }

    void saveRefusals() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, field);
        const int before = history(demo_).size();
        const Reply r = fixture_.api->post("speedtest?mode=save", body, demo_);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), QString("invalid"));
        // The message has to name the offending field, so the row fails if the service refuses the
        // body for some other reason.
        QVERIFY2(r.message().contains(field), r.raw);
        QCOMPARE(history(demo_).size(), before);
    }

    void saveNeedsASession() {
        // The body is valid, so the missing token is the only ground for refusal.
        const Reply r = fixture_.api->post(
            "speedtest?mode=save",
            {{"download_mbps", 1}, {"upload_mbps", 1}, {"ping_ms", 1}, {"jitter_ms", 1}});
        QCOMPARE(r.status, 401);
        QCOMPARE(r.code(), QString("token"));
    }

    // Without real WireGuard servers the device's open connection stands for the tunnel.
    void savedThroughTheVpnWhileConnected() {
        // Signs in separately so that the connection is opened with this token and not with the
        // shared demo_.
        const QString token =
            fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "speed-device");
        QVERIFY(fixture_.api->post("vpn", {{"action", "connect"}, {"server_id", 2}}, token).ok());
        const QJsonObject result{
            {"download_mbps", 9}, {"upload_mbps", 3}, {"ping_ms", 40}, {"jitter_ms", 5}};
        const Reply on = fixture_.api->post("speedtest?mode=save", result, token);
        QVERIFY2(on.ok(), on.raw);
        QCOMPARE(on.json["result"]["via_vpn"], QJsonValue(true));
        QVERIFY(fixture_.api->post("vpn", {{"action", "disconnect"}}, token).ok());
        // The same body is posted again after disconnecting. Only the connection has changed, so
        // via_vpn comes from the service's own state, not from the client.
        const Reply off = fixture_.api->post("speedtest?mode=save", result, token);
        QCOMPARE(off.json["result"]["via_vpn"], QJsonValue(false));
        QCOMPARE(history(token).first()["via_vpn"], QJsonValue(false));
        // The earlier row still says true after the disconnect: the flag is kept as it was at
        // saving time.
        QCOMPARE(history(token).at(1)["via_vpn"], QJsonValue(true));
    }

    // A database from before results were kept gains their table and keeps its accounts.
    void olderDatabaseGainsTheTable() {
        // Declared before the services so that it is destroyed after them, and the folder is
        // removed last.
        QTemporaryDir dir;
        const QString path = dir.filePath("old.db");
        {
            // A first run creates a complete database with its accounts, and is stopped before the
            // file is edited directly.
            LocalService first({"--db", path});
            QVERIFY(first.start());
            QVERIFY(first.stop());
        }
        {
            QSqlDatabase db = openServiceDb(path, true);
            QSqlQuery q(db);
            // Dropping the table and setting the version back go together: the file then both
            // lacks the table and says that it is old.
            QVERIFY(q.exec("DROP TABLE speed_tests"));
            QVERIFY(q.exec("UPDATE meta SET value = '1' WHERE key = 'schema_version'"));
            db.close();
        }
        LocalService second({"--db", path});
        QVERIFY(second.start());
        Api api(second.baseUrl());
        // Signing in shows that the accounts survived; the save that follows can only succeed if
        // the table is back.
        const QString token = api.login("demo@tavovpn.co.tz", "demo12345");
        const Reply r = api.post(
            "speedtest?mode=save",
            {{"download_mbps", 1}, {"upload_mbps", 1}, {"ping_ms", 1}, {"jitter_ms", 1}}, token);
        QVERIFY2(r.ok(), r.raw);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceSpeedTest)
#include "tst_service_speedtest.moc"
