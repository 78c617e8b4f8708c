#include "core/app_state.h"
#include "fakes/scripted_engine.h"
#include "raw_http_server.h"
#include "support/local_service.h"
#include "test_util.h"
#include "vpn/tunnel_config.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

// The connection controller against a scripted engine and the real local service.
class TestConnection : public QObject {
    Q_OBJECT

    LocalService service;
    std::shared_ptr<MemoryPlatformStore::Shared> shared;
    std::shared_ptr<ScriptedEngine> engine;
    std::unique_ptr<AppState> state;
    QDateTime clockNow;

    void signIn(const QString& email, const QString& password) {
        state = std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(shared), engine,
                                           service.baseUrl());
        state->api.language = "en";
        state->m_deviceId =
            QString("%1").arg(QDateTime::currentMSecsSinceEpoch(), 32, 10, QChar('0')).right(32);
        await(state->signIn(email, password));
    }
    QJsonObject storedTunnels() const {
        return QJsonDocument::fromJson(shared->values.value("tunnels").toUtf8()).object();
    }
    QList<int> waits() const {
        QList<int> w;
        for (const auto& c : engine->connects)
            w << c.wait;
        return w;
    }

private slots:
    void initTestCase() { QVERIFY2(service.start(), service.output().constData()); }
    void init() {
        shared = std::make_shared<MemoryPlatformStore::Shared>();
        engine = std::make_shared<ScriptedEngine>();
    }
    void cleanup() {
        if (state && state->status != VpnStatus::off)
            await(state->disconnect());
        if (state)
            state->cancelTicker();
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        state.reset();
    }

    void newPeerThenReusedConfiguration() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(state->connect());
        QCOMPARE(state->status, VpnStatus::on);
        QVERIFY(!state->error);
        const Server target = *state->target();
        QCOMPARE(state->connectedServer->id(), target.id());
        QCOMPARE(shared->values.value("connected_server"), QString::number(target.id()));
        QVERIFY(qAbs(shared->values.value("connected_since").toLongLong() -
                     QDateTime::currentMSecsSinceEpoch()) < 10000);
        QVERIFY(state->ticker && state->ticker->isActive());
        QVERIFY(!state->sessionEnd); // a paid plan has no session end
        QCOMPARE(waits(), QList<int>{55});
        const auto first = engine->connects.first();
        QCOMPARE(first.sessionEnd, 0);
        QVERIFY(!first.config.contains("__PRIVATE_KEY__"));
        const QJsonObject saved = storedTunnels().value(QString::number(target.id())).toObject();
        QCOMPARE(saved.value("config").toString(), first.config);
        QVERIFY(first.config.contains("PrivateKey = " + saved.value("private").toString()));
        QCOMPARE(publicKeyOf(saved.value("private").toString()).size(), 44);

        await(state->disconnect());
        QCOMPARE(state->status, VpnStatus::off);
        QVERIFY(!shared->values.contains("connected_server"));
        QVERIFY(!state->ticker);
        QVERIFY(state->stats == TunnelStats::zero());

        await(state->connect());
        QCOMPARE(waits(), (QList<int>{55, 12}));
        QCOMPARE(engine->connects.last().config, first.config);
    }

    void quietReusedConfigurationGetsAFreshPeerOnce() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(state->connect());
        await(state->disconnect());
        const QString oldConfig = engine->connects.first().config;
        engine->connectResults = {"QUIET", "UP"};
        QStringList texts;
        QObject::connect(state.get(), &AppState::changed, this, [&] {
            if (state->statusText)
                texts << *state->statusText;
        });
        await(state->connect());
        QCOMPARE(waits(), (QList<int>{55, 12, 50}));
        QVERIFY(texts.contains("Preparing the server for this phone (up to 30 seconds)…"));
        QCOMPARE(state->status, VpnStatus::on);
        const QString newConfig = engine->connects.last().config;
        QVERIFY(newConfig != oldConfig);
        QCOMPARE(storedTunnels()
                     .value(QString::number(state->connectedServer->id()))
                     .toObject()
                     .value("config")
                     .toString(),
                 newConfig);
    }

    void quietNewPeerEndsWithoutRetry() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        engine->connectResults = {"QUIET"};
        await(state->connect());
        QCOMPARE(waits(), QList<int>{55});
        QCOMPARE(state->status, VpnStatus::off);
        QCOMPARE(state->errorValue(),
                 QString("The server did not answer. Try again, or choose another server."));
    }

    void movedEndpointRewritesTheStoredConfiguration() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(state->connect());
        await(state->disconnect());
        const QString id = QString::number(state->target()->id());
        QJsonObject all = storedTunnels();
        QJsonObject entry = all.value(id).toObject();
        const QString original = entry.value("config").toString();
        const QString endpoint = *state->target()->endpoint();
        QString moved = original;
        moved.replace("Endpoint = " + endpoint, "Endpoint = 203.0.113.9:51820");
        QVERIFY(moved != original);
        entry.insert("config", moved);
        all.insert(id, entry);
        await(state->store.write("tunnels", QString::fromUtf8(QJsonDocument(all).toJson())));

        await(state->connect());
        QCOMPARE(engine->connects.last().config,
                 original); // pointed back at the catalogue's endpoint
        QCOMPARE(storedTunnels().value(id).toObject().value("config").toString(), original);
        QCOMPARE(waits().last(), 12);
    }

    void disconnectDuringConnectWins() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        engine->connectDelayMs = 300;
        engine->onConnect = [this] { startDetached(state->disconnect()); };
        await(state->connect());
        QVERIFY(waitFor([&] { return state->status == VpnStatus::off; }));
        QTest::qWait(400);
        QCOMPARE(state->status, VpnStatus::off);
        QVERIFY(!state->connectedServer);
        QVERIFY(!state->error);
    }

    void freeLimit_data() {
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bundle used up") << false << "bundle";
        QTest::newRow("emergency already used") << true << "emergency_used";
    }
    void freeLimit() {
        QFETCH(bool, emergency);
        QFETCH(QString, reason);
        signIn("empty@tavovpn.co.tz", "empty12345");
        if (emergency) {
            await(state->connectEmergency()); // the one emergency connection of the day
            QCOMPARE(state->status, VpnStatus::on);
            QVERIFY(state->sessionEnd.has_value());
            QVERIFY(engine->connects.last().sessionEnd > 0);
            await(state->disconnect());
        }
        const int before = state->freeChoicesRequest();
        await(state->connect(emergency));
        QCOMPARE(state->status, VpnStatus::off);
        QCOMPARE(state->freeChoicesRequest(), before + 1);
        QCOMPARE(state->freeChoicesReason(), reason);
        QVERIFY(!state->error);
        QVERIFY(state->free.has_value());
    }

    void freeSessionHasAnEnd() {
        signIn("free@tavovpn.co.tz", "free12345");
        await(state->connect());
        QCOMPARE(state->status, VpnStatus::on);
        QVERIFY(state->sessionEnd);
        const qint64 left = QDateTime::currentDateTime().secsTo(*state->sessionEnd);
        QVERIFY2(left > 60 && left <= 30 * 60, qPrintable(QString::number(left)));
        // the engine got the same session length the end was computed from
        QVERIFY(qAbs(engine->connects.last().sessionEnd - left) <= 2);
        QVERIFY(engine->count("scheduleEnd") == 1);
    }

    void declinedElevation() {
        engine->isElevated = false;
        signIn("demo@tavovpn.co.tz", "demo12345");
        engine->connectResults = {"DENIED"};
        await(state->connect());
        QCOMPARE(state->status, VpnStatus::off);
        QCOMPARE(state->errorValue(), QString("Windows did not get permission, so nothing changed. "
                                              "Press Connect again and choose Yes."));

        await(state->connect());
        QCOMPARE(state->status, VpnStatus::on);
        engine->disconnectResults = {"DENIED"};
        await(state->disconnect());
        QCOMPARE(state->status, VpnStatus::on);
        QCOMPARE(state->errorValue(),
                 QString("Windows did not get permission, so the VPN is still on."));
    }

    void statusTextsWhileConnecting_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("elevated") << true
                                  << QStringList{
                                         "Setting up the VPN on this computer (first time only)…",
                                         "Connecting…"};
        QTest::newRow("not elevated")
            << false
            << QStringList{"Windows asks for permission to change the network. Choose Yes.",
                           "Windows asks for permission to change the network. Choose Yes."};
    }
    void statusTextsWhileConnecting() {
        QFETCH(bool, elevated);
        QFETCH(QStringList, texts);
        engine->isElevated = elevated;
        signIn("demo@tavovpn.co.tz", "demo12345");
        QStringList seen;
        QObject::connect(state.get(), &AppState::changed, this, [&] {
            if (state->status == VpnStatus::connecting && state->statusText)
                seen << *state->statusText;
        });
        await(state->connect());
        QCOMPARE(seen.mid(0, 2), texts);
    }

    void engineFailuresBecomeMessages_data() {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot prepare")
            << false << "UP"
            << "Could not set up the VPN on this computer. Check the internet and try again.";
        QTest::newRow("engine error")
            << true << "the helper answered 7"
            << "Could not start the VPN: Exception: the helper answered 7";
    }
    void engineFailuresBecomeMessages() {
        QFETCH(bool, prepared);
        QFETCH(QString, result);
        QFETCH(QString, message);
        signIn("demo@tavovpn.co.tz", "demo12345");
        engine->prepared = prepared;
        engine->connectResults = {result};
        await(state->connect());
        QCOMPARE(state->status, VpnStatus::off);
        QCOMPARE(state->errorValue(), message);
    }

    void unusableTargetNeverStartsTheHelper() {
        signIn("free@tavovpn.co.tz", "free12345");
        std::optional<Server> blocked;
        for (const Server& s : state->servers)
            if (!s.usable())
                blocked = s;
        QVERIFY(blocked);
        state->chosenServerId = blocked->id();
        await(state->connect());
        QCOMPARE(engine->count("prepare"), 0);
        QCOMPARE(engine->count("connect"), 0);
        QVERIFY(state->error && !state->error->isEmpty());
        QCOMPARE(state->status, VpnStatus::off);
    }

    void emptyCatalogueAndFailingRefreshOnlySetsTheError() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{503, R"({"ok":false,"message":"Maintenance"})"};
        };
        state = std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(shared), engine,
                                           QUrl(raw.baseUrl()));
        state->api.token = "t";
        await(state->connect());
        QCOMPARE(state->errorValue(), QString("Maintenance"));
        QVERIFY(engine->calls.isEmpty());
        QCOMPARE(state->status, VpnStatus::off);
    }

    void wrongTypeInTheServiceAnswerIsContained() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request& r) {
            if (r.path == "/api/wg-peer")
                return RawHttpServer::Answer{200, R"({"ok":true,"tunnel":{"config":42}})"};
            return RawHttpServer::Answer{
                200, R"({"ok":true,"servers":[{"id":1,"name":"Dar","status":"online",
                "allowed":true,"wireguard_ready":true,"endpoint":"127.0.0.1:51820"}]})"};
        };
        state = std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(shared), engine,
                                           QUrl(raw.baseUrl()));
        state->api.token = "t";
        QVERIFY_THROWS_EXCEPTION(ProgramFault, await(state->connect()));
        QCOMPARE(state->status, VpnStatus::off);
        QCOMPARE(engine->count("connect"), 0);
    }

    void sessionEndGrace_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<int>("pastSeconds");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("not elevated, 10 s past: the helper's task gets its time")
            << false << 10 << false;
        QTest::newRow("not elevated, 31 s past") << false << 31 << true;
        QTest::newRow("elevated, at the end") << true << 0 << true;
        QTest::newRow("elevated, 4 minutes left") << true << -240 << false;
    }
    void sessionEndGrace() {
        QFETCH(bool, elevated);
        QFETCH(int, pastSeconds);
        QFETCH(bool, disconnects);
        engine->isElevated = elevated;
        signIn("free@tavovpn.co.tz", "free12345");
        await(state->connect());
        QCOMPARE(state->status, VpnStatus::on);
        const QDateTime end = *state->sessionEnd;
        state->clock = [&] { return clockNow; };
        clockNow = end.addSecs(pastSeconds);
        const int requests = state->freeChoicesRequest();
        await(state->tick());
        QCOMPARE(state->status == VpnStatus::off, disconnects);
        QCOMPARE(state->endingSoon(), !disconnects); // within 5 minutes while still on
        if (disconnects) {
            QCOMPARE(state->freeChoicesReason(), QString("ended"));
            QCOMPARE(state->freeChoicesRequest(), requests + 1);
        }
    }

    void tickerReadsStatsAndNoticesAGoneTunnel() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(state->connect());
        engine->current = TunnelStats{1000, 200, 1765000000000};
        QVERIFY(waitFor([&] { return state->stats.rx == 1000; }, 3000));
        engine->up = false;
        QVERIFY(waitFor([&] { return state->status == VpnStatus::off; }, 3000));
        QVERIFY(!state->connectedServer);
        QCOMPARE(state->freeChoicesRequest(), 0); // no session end had passed
    }

    void syncEngineAdoptsAndDrops() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        engine->up = true;
        await(state->syncEngine());
        QCOMPARE(state->status, VpnStatus::on);
        QCOMPARE(state->connectedServer->id(),
                 state->fastest()->id()); // nothing stored, nothing chosen
        engine->up = false;
        await(state->syncEngine());
        QCOMPARE(state->status, VpnStatus::off);
    }

    void restoreSessionEnd_data() {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("elevated stops") << true;
        QTest::newRow("not elevated asks to press Disconnect") << false;
    }
    void restoreSessionEnd() {
        QFETCH(bool, elevated);
        engine->isElevated = elevated;
        signIn("demo@tavovpn.co.tz", "demo12345"); // no connection known to the service
        state->status = VpnStatus::on;
        await(state->restoreSessionEnd());
        if (elevated)
            QCOMPARE(state->status, VpnStatus::off);
        else
            QCOMPARE(state->errorValue(),
                     QString("Your free session has ended. Press Disconnect."));
        state->status = VpnStatus::off;
    }

    void resetTunnelsMakesTheNextConnectCreateAPeer() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(state->connect());
        await(state->disconnect());
        await(state->resetTunnels());
        await(state->connect());
        QCOMPARE(waits(), (QList<int>{55, 55}));
    }

    void tunnelChangesStartFreshServiceConnections() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        QNetworkAccessManager probe;
        auto accepted = [&] {
            return await([&]() -> QCoro::Task<int> {
                std::unique_ptr<QNetworkReply> reply(probe.get(
                    QNetworkRequest(service.baseUrl().resolved(QUrl("debug/connections")))));
                co_await reply.get();
                co_return QJsonDocument::fromJson(reply->readAll())
                    .object()
                    .value("connections")
                    .toInt();
            }());
        };
        await(state->refresh());
        const int before = accepted();
        await(state->refresh());
        QCOMPARE(accepted(), before); // kept alive while nothing changes
        await(state->connect());
        const int connected = accepted();
        await(state->refresh());
        QCOMPARE(accepted(), connected + 1); // the old route's connection is not reused
        await(state->disconnect());          // its "vpn" call goes out after the tunnel is down
        QCOMPARE(accepted(), connected + 2);
        await(state->refresh());
        QCOMPARE(accepted(), connected + 2);
    }

    void signedOutAnswerForgetsTheSignIn() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        state->api.token = "not-a-token";
        await(state->connect());
        QVERIFY(!state->signedIn());
        QCOMPARE(state->status, VpnStatus::off);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
