/*
 * Drives the VPN connection controller through whole user actions and checks the status, messages,
 * stored values and engine calls that result. A test usually makes an AppState with signIn()
 * against the local service, or against a RawHttpServer whose answers it scripts itself. It then
 * sets what the fake engine will answer, awaits a call on the controller and compares. The
 * fixture, the state pointer and the test clock are shared members; cleanup() resets the fixture
 * and clears the pointer, so a test has to make its own state before it calls connection(). Work
 * the controller leaves running in the background is waited for before its effects are compared.
 */
#include "connection/engine_texts.h"
#include "core/log.h"
#include "raw_http_server.h"
#include "state_fixture.h"
#include "support/local_service.h"
#include "vpn/tunnel_config.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {
// The words about the helper's rights as this build's platform says them (in English).
QString rights(engine_texts::Rights situation) {
    // The translator passed here returns its text unchanged, so the expected words come back
    // untranslated.
    return engine_texts::rights(situation, engine_texts::buildPlatform(),
                                [](const QString& text) { return text; });
}
} // namespace

// The connection controller against a scripted engine and the real local service.
class TestConnection : public QObject {
    Q_OBJECT

    LocalService service;
    // The engine inside can be scripted before f.make(): several tests set isElevated first and
    // sign in afterwards, and rely on the setting still being there.
    StateFixture f;
    // Comes from f.make() and is never deleted here. It is null between tests.
    AppState* state = nullptr;
    // The time returned by the clock functions that some tests install. As a member it outlives
    // the test function, so a clock still installed when the function returns does not refer to a
    // dead local.
    QDateTime clockNow;

    // Makes a new state and blocks until the sign-in has finished. Some tests read the server list
    // on the very next line and depend on that.
    void signIn(const QString& email, const QString& password) {
        state = f.make(service.baseUrl());
        await(state->account()->signIn(email, password));
    }
    // Follows state without a check, so it may be called only after f.make() has set it.
    Connection* connection() const { return state->connection(); }
    // How many TCP connections the service has accepted so far. The probe keeps one
    // connection of its own alive, so it adds to the count once, before a test compares.
    QNetworkAccessManager probe;
    int acceptedConnections() {
        // The lambda object lives until the end of this statement, and await() returns only when
        // the coroutine is done. The captured this therefore stays valid across the co_await.
        return await([&]() -> QCoro::Task<int> {
            std::unique_ptr<QNetworkReply> reply(
                probe.get(QNetworkRequest(service.baseUrl().resolved(QUrl("debug/connections")))));
            co_await reply.get();
            // An answer that is not JSON, or lacks the number, counts as 0.
            co_return QJsonDocument::fromJson(reply->readAll())
                .object()
                .value("connections")
                .toInt();
        }());
    }
    // The store keeps one JSON text for all servers, keyed by the server id as a string; the tests
    // read "config" and "private" from an entry. With nothing stored the result is an empty
    // object, and lookups in it give empty strings.
    QJsonObject storedTunnels() const {
        return QJsonDocument::fromJson(f.shared->values.value("tunnels").toUtf8()).object();
    }
    // The waits handed to the engine, in the order of the connect calls. They show which path the
    // controller took: 55 for a new peer, 12 for a stored configuration, 50 for the fresh peer
    // made after a stored one stayed quiet.
    QList<int> waits() const {
        QList<int> w;
        for (const auto& c : f.engine->connects)
            w << c.wait;
        return w;
    }

private slots:
    // Qt Test runs no test function when this check fails, and the service's own output is shown
    // as the reason.
    void initTestCase() { QVERIFY2(service.start(), service.output().constData()); }
    // Qt Test calls this after each test function and each data row, so engine scripts and stored
    // tunnels do not leak from one row to the next.
    void cleanup() {
        QVERIFY(f.reset());
        state = nullptr;
    }

    // Follows one server through connect, disconnect and connect again. The first round has to
    // create and store a key and a configuration, the second has to use them unchanged.
    void newPeerThenReusedConfiguration() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::On);
        QVERIFY(!connection()->lastError());
        const Server target = *state->servers()->target();
        QCOMPARE(connection()->connectedServer()->id(), target.id());
        QCOMPARE(f.shared->values.value("connected_server"), QString::number(target.id()));
        // The stored start time is in milliseconds. Ten seconds of slack cover the time the
        // connection itself takes.
        QVERIFY(qAbs(f.shared->values.value("connected_since").toLongLong() -
                     QDateTime::currentMSecsSinceEpoch()) < 10000);
        QVERIFY(connection()->ticking());
        QVERIFY(!connection()->sessionEnd()); // a paid plan has no session end
        QCOMPARE(waits(), QList<int>{55});
        const auto first = f.engine->connects.first();
        // A session end of 0 goes with a plan without a limit; a free session passes a positive
        // number of seconds.
        QCOMPARE(first.sessionEnd, 0);
        // The service's configuration may carry this marker where the private key belongs. It must
        // be replaced before the engine sees the text.
        QVERIFY(!first.config.contains("__PRIVATE_KEY__"));
        const QJsonObject saved = storedTunnels().value(QString::number(target.id())).toObject();
        QCOMPARE(saved.value("config").toString(), first.config);
        QVERIFY(first.config.contains("PrivateKey = " + saved.value("private").toString()));
        // A WireGuard key has 32 bytes, which base64 writes as 11 groups of 4 characters, so 44.
        // The length shows that the stored private key yields a public key of the right size.
        QCOMPARE(publicKeyOf(saved.value("private").toString()).size(), 44);

        await(connection()->disconnect());
        QCOMPARE(connection()->status(), VpnStatus::Off);
        // The stored server id must go together with the tunnel, otherwise a connection that has
        // ended would still be on record.
        QVERIFY(!f.shared->values.contains("connected_server"));
        QVERIFY(!connection()->ticking());
        QVERIFY(connection()->stats() == TunnelStats::zero());

        await(connection()->connect());
        // The list keeps growing over both connections: 55 from the new peer, then 12 because the
        // stored configuration was found.
        QCOMPARE(waits(), (QList<int>{55, 12}));
        QCOMPARE(f.engine->connects.last().config, first.config);
    }

    // A stored configuration may belong to a peer the server no longer answers. The controller is
    // expected to replace it once, within the same connect() call.
    void quietReusedConfigurationGetsAFreshPeerOnce() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        await(connection()->disconnect());
        const QString oldConfig = f.engine->connects.first().config;
        // The engine takes one result per connect call: the stored configuration gets QUIET, the
        // fresh peer gets UP.
        f.engine->connectResults = {"QUIET", "UP"};
        QStringList texts;
        QObject::connect(connection(), &Connection::statusTextChanged, this, [&] {
            if (connection()->statusText())
                texts << *connection()->statusText();
        });
        await(connection()->connect());
        // 55 belongs to the first connection, 12 to the stored configuration that stayed quiet, 50
        // to the retry with a fresh peer.
        QCOMPARE(waits(), (QList<int>{55, 12, 50}));
        QVERIFY(texts.contains("Preparing the server for this computer (up to 30 seconds)…"));
        QCOMPARE(connection()->status(), VpnStatus::On);
        const QString newConfig = f.engine->connects.last().config;
        QVERIFY(newConfig != oldConfig);
        // The new configuration must also replace the stored one, or the next connection would
        // start with the quiet peer again.
        QCOMPARE(storedTunnels()
                     .value(QString::number(connection()->connectedServer()->id()))
                     .toObject()
                     .value("config")
                     .toString(),
                 newConfig);
    }

    // The counterpart of the retry above: a peer that was created just now and stays quiet is not
    // replaced by another, so there is a single wait of 55 and then the error.
    void quietNewPeerEndsWithoutRetry() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        f.engine->connectResults = {"QUIET"};
        await(connection()->connect());
        QCOMPARE(waits(), QList<int>{55});
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(connection()->lastError().value_or(QString()),
                 QString("The server did not answer. Try again, or choose another server."));
    }

    void movedEndpointRewritesTheStoredConfiguration() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        await(connection()->disconnect());
        const QString id = QString::number(state->servers()->target()->id());
        QJsonObject all = storedTunnels();
        QJsonObject entry = all.value(id).toObject();
        const QString original = entry.value("config").toString();
        const QString endpoint = *state->servers()->target()->endpoint();
        QString moved = original;
        moved.replace("Endpoint = " + endpoint, "Endpoint = 203.0.113.9:51820");
        // Makes sure that the replacement found its text. Without this check the test would pass
        // on a configuration that was never altered.
        QVERIFY(moved != original);
        entry.insert("config", moved);
        all.insert(id, entry);
        // The whole object is written back, because the entries of all servers share this one key.
        await(state->store.write("tunnels", QString::fromUtf8(QJsonDocument(all).toJson())));

        await(connection()->connect());
        QCOMPARE(f.engine->connects.last().config,
                 original); // pointed back at the catalogue's endpoint
        QCOMPARE(storedTunnels().value(id).toObject().value("config").toString(), original);
        // 12 shows that the stored peer was kept and only its endpoint rewritten; a new peer would
        // have given 55.
        QCOMPARE(waits().last(), 12);
    }

    // A disconnect that arrives while the engine is still connecting must win, even though the
    // engine reports its success later.
    void disconnectDuringConnectWins() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        f.engine->connectDelayMs = 300;
        // Runs inside the engine's connect call, which cannot wait for the disconnect, so that one
        // is started as a detached task.
        f.engine->onConnect = [this] {
            startDetached(connection()->disconnect(), lcVpn, "disconnect");
        };
        await(connection()->connect());
        QVERIFY(waitFor([&] { return connection()->status() == VpnStatus::Off; }));
        // Longer than the engine's delay of 300 ms, so a late success has arrived by now and would
        // show as On.
        QTest::qWait(400);
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QVERIFY(!connection()->connectedServer());
        QVERIFY(!connection()->lastError());
    }

    void freeLimit_data() {
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<Connection::FreeChoices>("reason");
        QTest::newRow("bundle used up") << false << Connection::FreeChoices::Bundle;
        QTest::newRow("emergency already used") << true << Connection::FreeChoices::EmergencyUsed;
    }
    // A used-up allowance is no failure: the controller asks for a choice through
    // freeChoicesRequested and leaves lastError and failed() alone. The first row calls
    // connect(false) and expects Bundle; the second spends the emergency connection first, calls
    // connect(true) and expects EmergencyUsed.
    void freeLimit() {
        QFETCH(bool, emergency);
        QFETCH(Connection::FreeChoices, reason);
        signIn("empty@tavovpn.co.tz", "empty12345");
        if (emergency) {
            await(connection()->connectEmergency()); // the one emergency connection of the day
            QCOMPARE(connection()->status(), VpnStatus::On);
            QVERIFY(connection()->sessionEnd().has_value());
            QVERIFY(f.engine->connects.last().sessionEnd > 0);
            await(connection()->disconnect());
        }
        // The spies are made after the emergency connection, so signals from that one are not
        // counted.
        QSignalSpy choices(connection(), &Connection::freeChoicesRequested);
        QSignalSpy failures(connection(), &Connection::failed);
        await(connection()->connect(emergency));
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().first().value<Connection::FreeChoices>(), reason);
        QVERIFY(!connection()->lastError());
        QCOMPARE(failures.size(), 0);
    }

    void freeSessionHasAnEnd() {
        signIn("free@tavovpn.co.tz", "free12345");
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::On);
        QVERIFY(connection()->sessionEnd());
        const qint64 left = QDateTime::currentDateTime().secsTo(*connection()->sessionEnd());
        // The end must lie more than a minute and at most 30 minutes (1800 seconds) ahead.
        QVERIFY2(left > 60 && left <= 30 * 60, qPrintable(QString::number(left)));
        // the engine got the same session length the end was computed from
        QVERIFY(qAbs(f.engine->connects.last().sessionEnd - left) <= 2);
        QVERIFY(f.engine->count("scheduleEnd") == 1);
    }

    void trialDuringAFreeSessionLiftsItsEnd() {
        LocalService own; // the trial is taken once: the shared service keeps its offer
        QVERIFY(own.start());
        state = f.make(own.baseUrl());
        await(state->account()->signIn("free@tavovpn.co.tz", "free12345"));
        await(connection()->connect());
        QVERIFY(connection()->sessionEnd());
        // Connecting may already have cancelled an end, so the test compares with this count and
        // not with zero.
        const int cancels = f.engine->count("cancelEnd");
        await(state->account()->startTrial());
        // The countdown follows the service at once, not at the next connection.
        QVERIFY(waitFor([&] { return !connection()->sessionEnd(); }));
        QCOMPARE(f.engine->count("cancelEnd"), cancels + 1);
        QCOMPARE(connection()->status(), VpnStatus::On);
    }

    void recentServersFollowEachConnection() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        for (const QString& name : {QStringLiteral("Nairobi"), QStringLiteral("Dar es Salaam")}) {
            // 0 stands for "not found"; the check after the loop then fails with the server's
            // name.
            qint64 id = 0;
            for (const Server& s : state->servers()->servers())
                if (s.name() == name)
                    id = s.id();
            QVERIFY2(id, qPrintable(name));
            await(connection()->chooseServer(id));
            // chooseServer() may already have brought the tunnel up on the new server, so
            // connect() is called only when it has not.
            if (connection()->status() != VpnStatus::On)
                await(connection()->connect());
            QCOMPARE(connection()->status(), VpnStatus::On);
            // The list of recent servers is updated after the connection, outside the awaited
            // call, so the test has to wait for it.
            QVERIFY2(waitFor([&] {
                         const auto& recent = state->servers()->recentIds();
                         return !recent.isEmpty() && recent.first() == id;
                     }),
                     qPrintable(name));
        }
    }

    void declinedElevation() {
        f.engine->isElevated = false;
        signIn("demo@tavovpn.co.tz", "demo12345");
        // One scripted refusal is used up by one call. The next connect() finds the list empty and
        // succeeds.
        f.engine->connectResults = {"DENIED"};
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(connection()->lastError().value_or(QString()),
                 rights(engine_texts::Rights::connectRefused));

        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::On);
        f.engine->disconnectResults = {"DENIED"};
        await(connection()->disconnect());
        // A refused disconnect leaves the tunnel running, so the status must stay On while the
        // error is shown.
        QCOMPARE(connection()->status(), VpnStatus::On);
        QCOMPARE(connection()->lastError().value_or(QString()),
                 rights(engine_texts::Rights::disconnectRefused));
    }

    void statusTextsWhileConnecting_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("elevated") << true
                                  << QStringList{
                                         "Setting up the VPN on this computer (first time only)…",
                                         "Connecting…"};
        // Without administrator rights the permission line stays up the whole time.
        QTest::newRow("not elevated") << false << QStringList{rights(engine_texts::Rights::asking)};
    }
    // Collects the texts in order and compares the whole list, so an extra, missing or repeated
    // line fails the test.
    void statusTextsWhileConnecting() {
        QFETCH(bool, elevated);
        QFETCH(QStringList, texts);
        f.engine->isElevated = elevated;
        signIn("demo@tavovpn.co.tz", "demo12345");
        QStringList seen;
        QObject::connect(connection(), &Connection::statusTextChanged, this, [&] {
            // Texts set in another status, such as after the connection is up, are left out.
            if (connection()->status() == VpnStatus::Connecting && connection()->statusText())
                seen << *connection()->statusText();
        });
        await(connection()->connect());
        QCOMPARE(seen, texts);
    }

    void engineFailuresBecomeMessages_data() {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        // The engine's connect result stays UP in this row, so the message can only come from the
        // failed preparation.
        QTest::newRow("cannot prepare")
            << false << "UP"
            << "Could not set up the VPN on this computer. Check the internet and try again.";
        // A result the controller does not know is appended to the message word for word.
        QTest::newRow("unnamed engine error") << true << "the helper answered 99"
                                              << "Could not start the VPN: the helper answered 99";
        // An exit code, in contrast, is turned into a sentence, and the number itself is not
        // shown.
        QTest::newRow("helper's exit code")
            << true << "EXIT 7"
            << "Could not start the VPN: The VPN's DNS settings cannot be applied: this computer "
               "needs systemd-resolved or resolvconf.";
    }
    void engineFailuresBecomeMessages() {
        QFETCH(bool, prepared);
        QFETCH(QString, result);
        QFETCH(QString, message);
        signIn("demo@tavovpn.co.tz", "demo12345");
        f.engine->prepared = prepared;
        f.engine->connectResults = {result};
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(connection()->lastError().value_or(QString()), message);
    }

    void unusableTargetNeverStartsTheHelper() {
        signIn("free@tavovpn.co.tz", "free12345");
        // Keeps the last unusable server of the list. The check after the loop makes sure that
        // there is one, as the rest would prove nothing without it.
        std::optional<Server> blocked;
        for (const Server& s : state->servers()->servers())
            if (!s.usable())
                blocked = s;
        QVERIFY(blocked);
        await(state->servers()->choose(blocked->id()));
        await(connection()->connect());
        // The refusal has to come before the engine is touched: no preparation and no connect
        // call.
        QCOMPARE(f.engine->count("prepare"), 0);
        QCOMPARE(f.engine->count("connect"), 0);
        QVERIFY(connection()->lastError() && !connection()->lastError()->isEmpty());
        QCOMPARE(connection()->status(), VpnStatus::Off);
    }

    void emptyCatalogueAndFailingRefreshOnlySetsTheError() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{503, R"({"ok":false,"message":"Maintenance"})"};
        };
        state = f.make(QUrl(raw.baseUrl()));
        // Sets a token without signing in, so no server list has been loaded when connect()
        // starts. It has to fetch one, and the service answers 503.
        f.useToken(state, "t");
        await(connection()->connect());
        QCOMPARE(connection()->lastError().value_or(QString()), QString("Maintenance"));
        QVERIFY(f.engine->calls.isEmpty());
        QCOMPARE(connection()->status(), VpnStatus::Off);
    }

    void wrongTypeInTheServiceAnswerIsContained() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request& r) {
            // Only the peer answer is wrong: its config is a number where text is expected. The
            // server list is valid, so connect() gets as far as asking for the peer.
            if (r.path == "/api/wg-peer")
                return RawHttpServer::Answer{200, R"({"ok":true,"tunnel":{"config":42}})"};
            return RawHttpServer::Answer{
                200, R"({"ok":true,"servers":[{"id":1,"name":"Dar","status":"online",
                "allowed":true,"wireguard_ready":true,"endpoint":"127.0.0.1:51820"}]})"};
        };
        state = f.make(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        // The fault must reach the caller, and the status must still return to Off and not hang in
        // Connecting.
        QVERIFY_THROWS_EXCEPTION(ProgramFault, await(connection()->connect()));
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(f.engine->count("connect"), 0);
    }

    // pastSeconds is counted from the session end, so -240 means four minutes before it. Without
    // elevation the tunnel is left alone for a while after the end: 10 seconds past is still
    // inside that time, 31 is beyond it.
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
        f.engine->isElevated = elevated;
        signIn("free@tavovpn.co.tz", "free12345");
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::On);
        const QDateTime end = *connection()->sessionEnd();
        // Installed only after connecting, so the session end comes from the real time and the
        // test can then move to any point around it.
        connection()->clock = [&] { return clockNow; };
        clockNow = end.addSecs(pastSeconds);
        QSignalSpy choices(connection(), &Connection::freeChoicesRequested);
        await(connection()->tick());
        QCOMPARE(connection()->status() == VpnStatus::Off, disconnects);
        QCOMPARE(connection()->endingSoon(), !disconnects); // within 5 minutes while still on
        if (disconnects) {
            QCOMPARE(choices.size(), 1);
            QCOMPARE(choices.first().first().value<Connection::FreeChoices>(),
                     Connection::FreeChoices::Ended);
        }
    }

    void tickerReadsStatsAndNoticesAGoneTunnel() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        QSignalSpy choices(connection(), &Connection::freeChoicesRequested);
        f.engine->current = TunnelStats{1000, 200, 1765000000000};
        // Nothing calls tick() here: the controller's own ticker has to pick up the new figures
        // within three seconds.
        QVERIFY(waitFor([&] { return connection()->stats().rx == 1000; }, 3000));
        // The tunnel disappears without a disconnect() call, and the ticker has to notice.
        f.engine->up = false;
        QVERIFY(waitFor([&] { return connection()->status() == VpnStatus::Off; }, 3000));
        QVERIFY(!connection()->connectedServer());
        QCOMPARE(choices.size(), 0); // no session end had passed
    }

    // Walks the link health through its states on a frozen clock, with scripted counters and probe
    // answers. The tunnel must stay up throughout, until the test itself disconnects.
    void linkHealthWarnsWithoutTouchingTheTunnel() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        QSignalSpy changes(connection(), &Connection::healthChanged);
        clockNow = QDateTime::currentDateTime();
        connection()->clock = [&] { return clockNow; };
        // The engine knows no handshake time (as without administrator rights): the
        // connection asks through the tunnel, and the test answers.
        QList<bool> answers;
        int probes = 0;
        connection()->probe = [&]() -> QCoro::Task<bool> {
            ++probes;
            // Takes one queued answer per probe. takeFirst() needs a list that is not empty, so
            // answers must be filled before a tick that is expected to probe.
            co_return answers.takeFirst();
        };
        // The first argument is a step added to the clock, not an absolute time. Counters are
        // totals: an unchanged rx means that nothing was received since the last tick.
        auto tickAt = [&](int second, qint64 rx, qint64 tx, qint64 handshake = 0) {
            clockNow = clockNow.addSecs(second);
            f.engine->current = TunnelStats{rx, tx, handshake};
            await(connection()->tick());
        };
        // Sets the starting counters that the later ticks are compared with.
        tickAt(0, 5000, 5000);
        // Sending goes on, nothing comes back, probes are lost: unstable, then no connection.
        answers = {false, false};
        tickAt(1, 5000, 6000);
        // Ten seconds after the first unanswered sending the first probe goes out and is lost,
        // which gives Unstable. Five seconds later the second is lost too, which gives Down.
        tickAt(10, 5000, 7000);
        QCOMPARE(probes, 1);
        QCOMPARE(connection()->health(), Connection::Health::Unstable);
        tickAt(5, 5000, 8000);
        QCOMPARE(probes, 2);
        QCOMPARE(connection()->health(), Connection::Health::Down);
        QCOMPARE(connection()->status(), VpnStatus::On); // the tunnel stays up
        QCOMPARE(f.engine->count("disconnect"), 0);
        // Traffic flows again: it clears itself.
        tickAt(1, 9000, 9000);
        QCOMPARE(connection()->health(), Connection::Health::Good);
        // Three changes so far: to Unstable, to Down and back to Good.
        QCOMPARE(changes.size(), 3);
        // Chatter nobody answers on a working link: the probe is answered, no warning.
        answers = {true};
        tickAt(1, 9000, 9104);
        tickAt(10, 9000, 9300);
        QCOMPARE(probes, 3);
        QCOMPARE(connection()->health(), Connection::Health::Good);
        QCOMPARE(changes.size(), 3);
        // A tunnel that goes away takes its warning with it.
        const qint64 handshake = clockNow.toMSecsSinceEpoch();
        // With a handshake time the controller can judge the link without a probe; no answer is
        // queued any more. The handshake is 1, 2 and then 22 seconds old while rx stays at 9000,
        // and the last tick must warn.
        tickAt(1, 9000, 10000, handshake);
        tickAt(1, 9000, 11000, handshake);
        tickAt(20, 9000, 12000, handshake);
        QCOMPARE(connection()->health(), Connection::Health::Unstable);
        await(connection()->disconnect());
        QCOMPARE(connection()->health(), Connection::Health::Good);
    }

    void probeTcpTellsAnAnswerFromSilence() {
        // The silent cases use up this limit, so it is short. The answering case gets three
        // seconds, so a slow machine does not fail it.
        const auto quick = std::chrono::milliseconds(300);
        // A service behind a loopback relay: answered only when an HTTP answer comes back.
        RawHttpServer answering;
        QVERIFY(await(Connection::probeTcp(QUrl(QString::fromLatin1(answering.baseUrl())),
                                           std::chrono::milliseconds(3000))));
        QTcpServer silent; // accepts, as a relay does whose own way out is cut
        // Port 0 lets the system pick a free port. The system accepts connections for a listening
        // socket by itself, so the client connects and then hears nothing.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        const QUrl silentUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        QVERIFY(!await(Connection::probeTcp(silentUrl, quick)));
        silent.close();
        // The same address again, now with nobody listening, so the connection is refused at once
        // and not left in silence.
        QVERIFY(!await(Connection::probeTcp(silentUrl, quick))); // refused: no relay
        // A distant service that cannot even be looked up.
        QVERIFY(
            !await(Connection::probeTcp(QUrl(QStringLiteral("https://tavovpn.invalid/")), quick)));
    }

    // syncEngine() makes the status follow the engine in both directions: a tunnel that is found
    // running is taken over, one that is gone is dropped.
    void syncEngineAdoptsAndDrops() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        f.engine->up = true;
        await(connection()->syncEngine());
        QCOMPARE(connection()->status(), VpnStatus::On);
        QCOMPARE(connection()->connectedServer()->id(),
                 state->servers()->fastest()->id()); // nothing stored, nothing chosen
        f.engine->up = false;
        await(connection()->syncEngine());
        QCOMPARE(connection()->status(), VpnStatus::Off);
    }

    void restoreSessionEnd_data() {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("elevated stops") << true;
        QTest::newRow("not elevated asks to press Disconnect") << false;
    }
    // Both rows find a running tunnel whose session is over. With elevation the controller takes
    // it down itself; without it, the user is told to press Disconnect.
    void restoreSessionEnd() {
        QFETCH(bool, elevated);
        f.engine->isElevated = elevated;
        signIn("demo@tavovpn.co.tz", "demo12345"); // no connection known to the service
        // A tunnel found running is taken over, and the service says its session is over.
        f.engine->up = true;
        await(connection()->syncEngine());
        QCOMPARE(connection()->status(), VpnStatus::On);
        // The service is asked in a detached task after syncEngine() has returned. The outcome can
        // be compared only when no such task is left.
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        if (elevated)
            QCOMPARE(connection()->status(), VpnStatus::Off);
        else
            QCOMPARE(connection()->lastError().value_or(QString()),
                     QString("Your free session has ended. Press Disconnect."));
    }

    void resetTunnelsMakesTheNextConnectCreateAPeer() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        await(connection()->disconnect());
        await(connection()->resetTunnels());
        await(connection()->connect());
        // The second 55 shows that a new peer was made. Without the reset the stored configuration
        // would be used and give 12.
        QCOMPARE(waits(), (QList<int>{55, 55}));
    }

    // A kept-alive connection belongs to the route it was opened on, so the controller must drop
    // it when the tunnel goes up or down. If the count is 3 before connecting, it is 4 after it
    // and 5 after the disconnect, and plain refreshes add nothing.
    void tunnelChangesStartFreshServiceConnections() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        auto accepted = [this] { return acceptedConnections(); };
        await(state->account()->refresh());
        const int before = accepted();
        await(state->account()->refresh());
        QCOMPARE(accepted(), before); // kept alive while nothing changes
        await(connection()->connect());
        // The account read after connecting does not reuse the old route's connection.
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        const int connected = accepted();
        QCOMPARE(connected, before + 1);
        await(state->account()->refresh());
        QCOMPARE(accepted(), connected);   // the new route's connection is kept
        await(connection()->disconnect()); // its "vpn" call goes out after the tunnel is down
        QCOMPARE(accepted(), connected + 1);
        await(state->account()->refresh());
        QCOMPARE(accepted(), connected + 1);
    }

    void signedOutAnswerForgetsTheSignIn() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        // Replaces the valid token with one the service does not accept, so the refusal arrives in
        // the middle of connect().
        f.useToken(state, "not-a-token");
        await(connection()->connect());
        QVERIFY(!state->account()->signedIn());
        QCOMPARE(connection()->status(), VpnStatus::Off);
    }

    // A scripted service with one free server whose sessions last ten minutes.
    static RawHttpServer::Answer freeService(const RawHttpServer::Request& r) {
        // This answer carries neither a bundle nor a trial offer;
        // refusalCopiesTheBundleAndTheTrialOffer() relies on both being absent at first.
        if (r.path == "/api/account")
            return {200, R"({"ok":true,"servers":[{"id":1,"name":"Dar","status":"online",
                "allowed":true,"wireguard_ready":true,"endpoint":"127.0.0.1:51820"}]})"};
        if (r.path == "/api/wg-peer")
            return {
                200,
                R"({"ok":true,"tunnel":{"config":"[Interface]\nPrivateKey = __PRIVATE_KEY__\n"}})"};
        // The session length is in seconds: 600 puts the session end ten minutes after the
        // connection.
        if (r.path == "/api/vpn")
            return {200, R"({"ok":true,"connection":{"ends_in":600}})"};
        return {404, R"({"ok":false,"message":"no"})"};
    }
    // Counts the requests to path whose body contains part; when part is left out, the body does
    // not matter. The comparison gives 0 or 1, which is added directly.
    static int count(const RawHttpServer& raw, const QByteArray& path,
                     const QByteArray& part = {}) {
        int n = 0;
        for (const auto& r : raw.requests)
            n += r.path == path && r.body.contains(part);
        return n;
    }

    void tickerFindsTheTunnelGoneAfterTheSessionEnd() {
        RawHttpServer raw;
        raw.handler = freeService;
        state = f.make(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(state->account()->refresh());
        const int before = count(raw, "/api/account");
        await(connection()->connect());
        QCOMPARE(connection()->status(), VpnStatus::On);
        // The service recorded the connection: the account (recent servers) is read again.
        QVERIFY(waitFor([&] { return count(raw, "/api/account") == before + 1; }));
        connection()->clock = [&] { return clockNow; };
        // Five seconds after the end. The tunnel is already gone by then, so this must count as an
        // ended session and not as a lost tunnel, which would ask for no choice.
        clockNow = connection()->sessionEnd()->addSecs(5);
        f.engine->up = false; // the helper's end task took the tunnel down
        // Taken after the read that followed the connection has arrived, so exactly one more is
        // expected below.
        const int accounts = count(raw, "/api/account");
        QSignalSpy choices(connection(), &Connection::freeChoicesRequested);
        await(connection()->tick());
        QCOMPARE(connection()->status(), VpnStatus::Off);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().first().value<Connection::FreeChoices>(),
                 Connection::FreeChoices::Ended);
        // The service must be told about the disconnect even though the tunnel went down without
        // the controller. On failure the message shows the earlier count, the current one and the
        // number of disconnect calls.
        QVERIFY2(waitFor([&] {
                     return count(raw, "/api/account") == accounts + 1 &&
                            count(raw, "/api/vpn", "\"disconnect\"") == 1;
                 }),
                 qPrintable(QStringLiteral("%1 %2 %3")
                                .arg(accounts)
                                .arg(count(raw, "/api/account"))
                                .arg(count(raw, "/api/vpn", "\"disconnect\""))));
    }

    // Without elevation an attempt to end the session needs the user's permission. Once it is
    // declined, the following ticks must not ask again.
    void declinedEndOfSessionIsAskedOnce() {
        f.engine->isElevated = false;
        RawHttpServer raw;
        raw.handler = freeService;
        state = f.make(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(connection()->connect());
        connection()->clock = [&] { return clockNow; };
        // 40 seconds is past the time the controller leaves after the end, so the first tick
        // already tries to disconnect.
        clockNow = connection()->sessionEnd()->addSecs(40);
        // More refusals than one, so a wrongly repeated attempt would be declined as well and show
        // up in the count.
        f.engine->disconnectResults = {"DENIED", "DENIED", "DENIED"};
        QSignalSpy choices(connection(), &Connection::freeChoicesRequested);
        QSignalSpy failures(connection(), &Connection::failed);
        await(connection()->tick());
        await(connection()->tick());
        await(connection()->tick());
        QCOMPARE(connection()->status(), VpnStatus::On);
        QCOMPARE(f.engine->count("disconnect"), 1);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(failures.size(), 1);
        // The user's own press asks again.
        await(connection()->disconnect());
        QCOMPARE(f.engine->count("disconnect"), 2);
        // One refusal is still queued; it is removed so that a later disconnect is not declined.
        f.engine->disconnectResults.clear();
    }

    // The engine fails to start the new tunnel while the older one keeps running. The controller
    // must report the error and yet keep the status, server and ticker of the running tunnel.
    void failedSwitchWithoutRightsKeepsTheRunningTunnel() {
        f.engine->isElevated = false;
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        const qint64 first = connection()->connectedServer()->id();
        f.engine->connectResults = {"the helper answered 99"};
        await(connection()->connect()); // the older tunnel is still up
        QCOMPARE(connection()->status(), VpnStatus::On);
        QCOMPARE(connection()->lastError().value_or(QString()),
                 QString("Could not start the VPN: the helper answered 99"));
        QCOMPARE(connection()->connectedServer()->id(), first);
        QVERIFY(connection()->ticking());
    }

    void hiddenWindowTicksOnlyForTheSessionEnd() {
        signIn("demo@tavovpn.co.tz", "demo12345"); // a paid plan: no session end
        await(connection()->connect());
        // Background work from connecting could still query the engine and spoil the count taken
        // below.
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        state->setWindowShown(false);
        const int queries = f.engine->count("isUp") + f.engine->count("stats");
        await(connection()->tick());
        // With the window hidden and no session end to watch, a tick has nothing to do and must
        // not query the engine at all.
        QCOMPARE(f.engine->count("isUp") + f.engine->count("stats"), queries);
        state->setWindowShown(true);
        await(connection()->tick());
        QVERIFY(f.engine->count("isUp") + f.engine->count("stats") > queries);
    }

    void eachFigureAnnouncesOnlyItsOwnChange() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        await(connection()->connect());
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        // The spies are made once the connection has settled, so the signals from connecting are
        // not counted.
        QSignalSpy status(connection(), &Connection::statusChanged);
        QSignalSpy server(connection(), &Connection::connectedServerChanged);
        QSignalSpy stats(connection(), &Connection::statsChanged);
        QSignalSpy targets(state->servers(), &ServerCatalogue::targetChanged);
        await(connection()->tick());
        QCOMPARE(stats.size(), 0); // same counters
        f.engine->current = TunnelStats{500, 50, 0};
        // Two ticks read the same new figures; only the first of them may announce a change.
        await(connection()->tick());
        await(connection()->tick());
        QCOMPARE(stats.size(), 1);
        QCOMPARE(status.size() + server.size() + targets.size(), 0);
    }

    void idleServiceConnectionsCloseAfterThreeSeconds() {
        signIn("demo@tavovpn.co.tz", "demo12345");
        auto accepted = [this] { return acceptedConnections(); };
        await(state->account()->refresh());
        const int before = accepted();
        QTest::qWait(1000);
        await(state->account()->refresh());
        QCOMPARE(accepted(), before); // still open after one second
        // The pauses lie on either side of the three-second limit: 1000 ms must keep the
        // connection, 3500 ms must have closed it.
        QTest::qWait(3500);
        await(state->account()->refresh());
        QCOMPARE(accepted(), before + 1); // closed after three idle seconds
    }

    void refusalCopiesTheBundleAndTheTrialOffer() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request& r) -> RawHttpServer::Answer {
            // Only the call that starts the connection is refused; the account and the peer are
            // answered as usual, so connect() gets that far.
            if (r.path == "/api/vpn")
                return {402, R"({"ok":false,"code":"free_limit","message":"Used up",
                    "free":{"remaining_mb":0,"daily_mb":500},"trial":{"plan_name":"Pro","days":3}})"};
            return freeService(r);
        };
        state = f.make(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(state->account()->refresh());
        // Nothing is known before the refusal, so the values compared below can only come from its
        // body.
        QVERIFY(!state->account()->free().present && !state->account()->trial().present);
        await(connection()->connect());
        QCOMPARE(state->account()->free().dailyMb, 500.0);
        QCOMPARE(state->account()->trial().days, 3);
        QVERIFY(!connection()->lastError());
    }
};

// Runs with an application object but without a GUI, which is enough for the event loop that the
// network calls, timers and signals need.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
