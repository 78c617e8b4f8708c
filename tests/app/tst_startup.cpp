#include "raw_http_server.h"
#include "state_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

static const QByteArray kAccount = R"({"ok":true,
  "user":{"name":"Neema","email":"n@x.tz","email_verified":true},
  "plan":{"name":"Pro"},
  "servers":[{"id":4,"name":"Dar es Salaam","status":"online","allowed":true,"wireguard_ready":true,
              "latency_ms":20,"load_percent":10,"endpoint":"10.0.0.4:51820"}]})";

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> server;
    StateFixture f;
    std::shared_ptr<MemoryPlatformStore::Shared>& shared = f.shared;
    std::shared_ptr<ScriptedEngine>& engine = f.engine;

    // A state as the program makes it: nothing loaded before init.
    AppState* makeState() { return f.make(QUrl(server->baseUrl()), true); }
    QStringList paths() const {
        QStringList list;
        for (const auto& r : server->requests)
            list << QString::fromLatin1(r.path);
        return list;
    }

private slots:
    void init() {
        server = std::make_unique<RawHttpServer>();
        server->handler = [](const RawHttpServer::Request& r) {
            if (r.path == "/api/account")
                return RawHttpServer::Answer{200, kAccount};
            if (r.path == "/api/app-google")
                return RawHttpServer::Answer{200, R"({"ok":true,"client_id":"cid"})"};
            if (r.path == "/api/vpn")
                return RawHttpServer::Answer{200, R"({"ok":true,"connection":{"ends_in":600}})"};
            return RawHttpServer::Answer{404, R"({"ok":false,"message":"no"})"};
        };
    }
    void cleanup() { QVERIFY(f.reset()); }

    void firstStartWithEmptyStore() {
        auto state = makeState();
        QCOMPARE(state->firstScreen(), AppState::Screen::Splash);
        await(state->init());
        QVERIFY(state->ready());
        QCOMPARE(state->api.language, QString("sw"));
        QCOMPARE(state->preferences()->themeMode(), QString("system"));
        QVERIFY(!state->preferences()->autoConnect());
        QVERIFY(!state->account()->signedIn());
        QCOMPARE(state->firstScreen(), AppState::Screen::SignIn);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$")
                    .match(state->preferences()->deviceId())
                    .hasMatch());
        QCOMPARE(shared->values.value("device_id"), state->preferences()->deviceId());
        QCOMPARE(engine->calls.value(0), QString("init"));
        QVERIFY(waitFor([&] { return state->account()->googleClientId() == "cid"; }));

        auto second = makeState();
        await(second->init());
        QCOMPARE(second->preferences()->deviceId(), state->preferences()->deviceId());
    }

    void deviceIdLivesInMemoryWhenTheStoreFails() {
        shared->failWrites = true;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("could not save \"device_id\""));
        auto state = makeState();
        await(state->init());
        QCOMPARE(state->preferences()->deviceId().size(), 32);
        QVERIFY(!shared->values.contains("device_id"));
    }

    // Where the secure store keeps nothing, the id lives in the plain settings file: every start
    // is the same device, not one more towards the account's limit.
    void deviceIdInTheSettingsFileOutlivesTheRun_data() {
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<bool>("failWrites");
        QTest::newRow("no secret service") << true << true;
        QTest::newRow("store refuses writes") << false << true;
        QTest::newRow("store works") << false << false;
    }
    void deviceIdInTheSettingsFileOutlivesTheRun() {
        QFETCH(bool, failReads);
        QFETCH(bool, failWrites);
        shared->failReads = failReads;
        shared->failWrites = failWrites;
        QTemporaryDir dir;
        const QString file = dir.filePath("TavoVPN.ini");
        QString first;
        for (int run = 0; run < 2; ++run) {
            auto state = makeState();
            state->preferences()->keepDeviceIdIn(file);
            await(state->init());
            const QString id = state->preferences()->deviceId();
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
            if (run == 0)
                first = id;
            QCOMPARE(id, first);
        }
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("device_id").toString(), first);
    }

    // The id a working keyring kept before moves to the file; a file edited into something that
    // is not an id is replaced.
    void deviceIdFromTheStoreOrAFreshOne_data() {
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("inStore");
        QTest::addColumn<QString>("expected"); // empty: a fresh one
        const QString stored = "00112233445566778899aabbccddeeff";
        QTest::newRow("moved from the store") << "" << stored << stored;
        QTest::newRow("file wins")
            << "ffeeddccbbaa99887766554433221100" << stored << "ffeeddccbbaa99887766554433221100";
        QTest::newRow("edited file") << "x; rm -rf"
                                     << ""
                                     << "";
    }
    void deviceIdFromTheStoreOrAFreshOne() {
        QFETCH(QString, inFile);
        QFETCH(QString, inStore);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath("TavoVPN.ini");
        if (!inFile.isEmpty())
            QSettings(file, QSettings::IniFormat).setValue("device_id", inFile);
        if (!inStore.isEmpty())
            shared->values.insert("device_id", inStore);
        auto state = makeState();
        state->preferences()->keepDeviceIdIn(file);
        await(state->init());
        const QString id = state->preferences()->deviceId();
        if (expected.isEmpty())
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
        else
            QCOMPARE(id, expected);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("device_id").toString(), id);
    }

    void storedSettings_data() {
        QTest::addColumn<QString>("autoConnect");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QVariant>("chosen");
        QTest::newRow("1 is on") << "1" << true << "4" << QVariant(4);
        QTest::newRow("true is off") << "true" << false << "x" << QVariant();
        QTest::newRow("yes is off") << "yes" << false << "" << QVariant();
        QTest::newRow("0 is off") << "0" << false << "12" << QVariant(12);
    }
    void storedSettings() {
        QFETCH(QString, autoConnect);
        QFETCH(bool, on);
        QFETCH(QString, server);
        QFETCH(QVariant, chosen);
        shared->values = {
            {"lang", "en"}, {"theme", "dark"}, {"auto_connect", autoConnect}, {"server", server}};
        auto state = makeState();
        await(state->init());
        QCOMPARE(state->api.language, QString("en"));
        QCOMPARE(state->preferences()->themeMode(), QString("dark"));
        QCOMPARE(state->preferences()->autoConnect(), on);
        QCOMPARE(state->servers()->chosenServerId(),
                 chosen.isValid() ? std::optional<qint64>(chosen.toInt()) : std::nullopt);
    }

    void storedTokenRefreshesTheAccount() {
        shared->values = {{"token", "good"}};
        auto state = makeState();
        await(state->init());
        QVERIFY(state->account()->signedIn());
        QCOMPARE(state->firstScreen(), AppState::Screen::Shell);
        QCOMPARE(state->servers()->servers().size(), 1);
        QCOMPARE(state->account()->planName(), QString("Pro"));
        QVERIFY(!paths().contains("/api/app-google"));
    }

    void storedTokenThatTheServiceRejects() {
        shared->values = {{"token", "stale"}, {"tunnels", "{}"}};
        server->handler = [](const RawHttpServer::Request& r) {
            if (r.path == "/api/account")
                return RawHttpServer::Answer{
                    401, R"({"ok":false,"message":"Please sign in","code":"token"})"};
            return RawHttpServer::Answer{200, R"({"ok":true})"};
        };
        auto state = makeState();
        await(state->init());
        QVERIFY(state->ready());
        QVERIFY(!state->account()->signedIn());
        QCOMPARE(state->firstScreen(), AppState::Screen::SignIn);
        QVERIFY(!shared->values.contains("token"));
        QVERIFY(!shared->values.contains("tunnels"));
    }

    void runningTunnelIsAdopted() {
        const qint64 since = 1765000000123;
        shared->values = {{"token", "good"},
                          {"connected_server", "4"},
                          {"connected_since", QString::number(since)}};
        engine->up = true;
        auto state = makeState();
        await(state->init());
        QCOMPARE(state->connection()->status(), VpnStatus::On);
        QCOMPARE(state->connection()->connectedAt()->toMSecsSinceEpoch(), since);
        QCOMPARE(state->connection()->connectedServer()->id(), 4);
        QVERIFY(state->connection()->ticking());
        QVERIFY(waitFor([&] {
            return state->connection()->sessionEnd().has_value();
        })); // restored from "vpn" "status"
    }

    void runningTunnelWithUnknownServerAndTime() {
        shared->values = {
            {"token", "good"}, {"connected_server", "77"}, {"connected_since", "soon"}};
        engine->up = true;
        auto state = makeState();
        const QDateTime before = QDateTime::currentDateTime();
        await(state->init());
        QCOMPARE(state->connection()->status(), VpnStatus::On);
        QVERIFY(!state->connection()->connectedServer());
        QVERIFY(*state->connection()->connectedAt() >= before.addSecs(-1));
    }

    void failingTunnelQueryCountsAsDown() {
        engine->isUpThrows = true;
        auto state = makeState();
        await(state->init());
        QVERIFY(state->ready());
        QCOMPARE(state->connection()->status(), VpnStatus::Off);
    }

    void autoConnect_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("connects");
        QTest::newRow("not elevated: never by itself") << false << false;
        QTest::newRow("elevated") << true << true;
    }
    void autoConnect() {
        QFETCH(bool, elevated);
        QFETCH(bool, connects);
        shared->values = {{"token", "good"}, {"auto_connect", "1"}};
        engine->isElevated = elevated;
        auto state = makeState();
        await(state->init());
        if (connects)
            QVERIFY(waitFor([&] { return engine->count("prepare") == 1; }));
        else {
            QTest::qWait(200);
            QCOMPARE(engine->count("prepare"), 0);
        }
    }

    void resumedWhileSignedOutDoesNothing() {
        auto state = makeState();
        await(state->init());
        QVERIFY(waitFor([&] { return !server->requests.isEmpty(); }));
        const int requests = int(server->requests.size());
        const int queries = engine->count("isUp");
        state->onResumed();
        QTest::qWait(200);
        QCOMPARE(int(server->requests.size()), requests);
        QCOMPARE(engine->count("isUp"), queries);
    }

    void resumedWhileSignedInRefreshesAndSyncs() {
        shared->values = {{"token", "good"}};
        auto state = makeState();
        await(state->init());
        const int accounts = int(paths().count("/api/account"));
        state->onResumed();
        QVERIFY(waitFor([&] { return paths().count("/api/account") == accounts + 1; }));
        QVERIFY(waitFor([&] { return engine->count("isUp") == 2; }));
    }

    void callSignsOutBeforePassingTheError() {
        shared->values = {{"token", "good"}, {"tunnels", "{\"4\":{}}"}};
        auto state = makeState();
        await(state->init());
        server->handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{
                401, R"({"ok":false,"message":"Session ended","code":"token"})"};
        };
        bool sawSignedOutAtThrow = false;
        try {
            await(state->call("devices", json::action("list")));
        } catch (const ApiException& e) {
            QVERIFY(e.signedOut());
            QCOMPARE(e.message, QString("Session ended"));
            sawSignedOutAtThrow = !state->account()->signedIn();
        }
        QVERIFY(sawSignedOutAtThrow);
        QVERIFY(!shared->values.contains("token"));
        QVERIFY(!shared->values.contains("tunnels"));
    }

    void otherErrorsPassThroughCall() {
        shared->values = {{"token", "good"}};
        auto state = makeState();
        await(state->init());
        server->handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{403, R"({"ok":false,"message":"No","code":"token"})"};
        };
        QVERIFY_THROWS_EXCEPTION(ApiException, await(state->call("devices")));
        QVERIFY(state->account()->signedIn());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
