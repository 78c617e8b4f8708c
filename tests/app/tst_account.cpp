#include "api/json.h"
#include "connection/engine_texts.h"
#include "raw_http_server.h"
#include "state_fixture.h"
#include "support/local_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// Account session, plan and parental state against the real local service, plus
// the copying rules of the account answer against scripted answers.
class TestAccount : public QObject {
    Q_OBJECT

    LocalService service;
    StateFixture f;

    AppState* makeState(QUrl url = {}) { return f.make(url.isEmpty() ? service.baseUrl() : url); }
    static ApiException failure(QCoro::Task<>&& task) {
        try {
            await(std::move(task));
        } catch (const ApiException& e) {
            return e;
        }
        qFatal("expected a refusal");
    }

private slots:
    void initTestCase() { QVERIFY2(service.start(), service.output().constData()); }
    void cleanup() { QVERIFY(f.reset()); }

    void signInFillsTheAccount() {
        auto state = makeState();
        await(state->account()->signIn("  demo@tavovpn.co.tz ", "demo12345"));
        QVERIFY(state->account()->signedIn());
        QCOMPARE(f.shared->values.value("token"), *state->api.token);
        QCOMPARE(state->account()->user().email, QString("demo@tavovpn.co.tz"));
        QVERIFY(state->account()->emailVerified());
        QVERIFY(state->servers()->servers().size() >= 8);
        QVERIFY(state->servers()->fastest().has_value());
        QCOMPARE(state->account()->planName().isEmpty(), false);
        QVERIFY(!state->servers()->recentIds().isEmpty());
        QVERIFY(state->account()->streak().present);
    }

    // The service registers this computer as what it runs, and offers it its own download.
    void signInReportsThisPlatformAndGetsItsUpdate() {
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        const QJsonObject answer = await(state->call("devices", json::action("list")));
        QJsonObject self;
        for (const QJsonValue& d : answer.value("devices").toArray())
            if (d["this_device"].toBool())
                self = d.toObject();
        QVERIFY(!self.isEmpty());
#ifdef Q_OS_LINUX
        QCOMPARE(self["platform"].toString(), QString("linux"));
        QVERIFY(state->appUpdate().has_value());
        QVERIFY(state->appUpdate()->value("url").toString().endsWith("/linux"));
#endif
    }

    // With no secret service the token stays in memory; the user hears why once, not at every
    // sign-in, and hears nothing where the store keeps it.
    void signInNotRememberedIsSaidOnce_data() {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<int>("notices");
        QTest::newRow("no secret service") << true << 1;
        QTest::newRow("secret service") << false << 0;
    }
    void signInNotRememberedIsSaidOnce() {
        QFETCH(bool, storeFails);
        QFETCH(int, notices);
        f.shared->failReads = storeFails;
        f.shared->failWrites = storeFails;
        auto state = makeState();
        QSignalSpy spy(state->account(), &Account::notice);
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        QVERIFY(state->account()->signedIn());
        QCOMPARE(spy.count(), notices);
        if (notices)
            QVERIFY(spy.at(0).at(0).toString().contains("will not remember this sign-in"));
        QCOMPARE(f.shared->values.contains("token"), !storeFails);
    }

    void passwordIsSentExactlyAsTyped() {
        auto state = makeState();
        const ApiException e =
            failure(state->account()->signIn("demo@tavovpn.co.tz", " demo12345"));
        QCOMPARE(e.status, 401);
        QVERIFY(!state->account()->signedIn());
    }

    void wrongPasswordAndUnknownEmailLookAlike() {
        auto state = makeState();
        const ApiException wrong =
            failure(state->account()->signIn("demo@tavovpn.co.tz", "nope-nope"));
        const ApiException unknown =
            failure(state->account()->signIn("nobody@tavovpn.co.tz", "nope-nope"));
        QCOMPARE(wrong.message, unknown.message);
        QCOMPARE(wrong.code, unknown.code);
        QCOMPARE(wrong.status, unknown.status);
    }

    void twoStepSignIn() {
        auto state = makeState();
        QCOMPARE(failure(state->account()->signIn("twofa@tavovpn.co.tz", "twofa12345")).code,
                 QString("twofa_required"));
        QCOMPARE(
            failure(state->account()->signIn("twofa@tavovpn.co.tz", "twofa12345", "000000")).code,
            QString("twofa_invalid"));
        const QString code =
            LocalService::totp("JBSWY3DPEHPK3PXP", QDateTime::currentSecsSinceEpoch());
        QSignalSpy notices(state->account(), &Account::notice);
        await(state->account()->signIn("twofa@tavovpn.co.tz", "twofa12345", " " + code + " "));
        QVERIFY(state->account()->signedIn());
        QCOMPARE(notices.size(), 0);
        // A recovery code is spent: the user hears how many are left.
        state->api.language = QStringLiteral("en");
        await(state->account()->signIn("twofa@tavovpn.co.tz", "twofa12345", "RECOV-12345"));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().first().toString().endsWith("Recovery codes left: 0."),
                 qPrintable(notices.first().first().toString()));
    }

    void registerWithBlankReferralAndConfirmEmail() {
        auto state = makeState();
        const QString email = QString("new%1@example.tz").arg(QDateTime::currentMSecsSinceEpoch());
        // A referral code of spaces is not sent (a sent one that is unknown would be refused).
        QCOMPARE(
            failure(state->account()->registerAccount("Asha", email, "mzuri-sana-2026", "NOPE99"))
                .code,
            QString("referral_invalid"));
        await(state->account()->registerAccount(" Asha ", " " + email + " ", "mzuri-sana-2026",
                                                "   "));
        QVERIFY(state->account()->signedIn());
        QCOMPARE(state->account()->user().name, QString("Asha"));
        QVERIFY(!state->account()->emailVerified());
        const QString code = service.lastCode(email);
        QCOMPARE(code.size(), 6);
        await(state->account()->verifyEmail(" " + code + " "));
        QVERIFY(state->account()->emailVerified());
        QVERIFY(!(await(state->account()->resendCode())).isNull());
    }

    void googleSignInReusesThePendingToken() {
        auto state = makeState();
        int prompts = 0;
        state->account()->googleSignIn =
            [&](QString) -> QCoro::Task<std::optional<Account::GoogleAccount>> {
            ++prompts;
            co_return Account::GoogleAccount{QString("id-token-1")};
        };
        QVERIFY(!state->account()->googleAvailable());
        // The stand-in service cannot verify Google tokens and refuses them.
        failure([&]() -> QCoro::Task<> { co_await state->account()->signInWithGoogle(); }());
        failure([&]() -> QCoro::Task<> {
            co_await state->account()->signInWithGoogle(QString("123456"));
        }());
        QCOMPARE(prompts, 1); // the second attempt reused the token

        state->account()->googleSignIn =
            [](QString) -> QCoro::Task<std::optional<Account::GoogleAccount>> {
            co_return std::nullopt; // prompt closed
        };
        QCOMPARE(await(state->account()->signInWithGoogle()), false);
        state->account()->googleSignIn =
            [](QString) -> QCoro::Task<std::optional<Account::GoogleAccount>> {
            co_return Account::GoogleAccount{std::nullopt};
        };
        QCOMPARE(
            failure([&]() -> QCoro::Task<> { co_await state->account()->signInWithGoogle(); }())
                .message,
            QString("Google did not give a sign-in token. Please try again."));
    }

    void googleConfigIsLoaded() {
        auto state = makeState();
        await(state->account()->loadGoogleConfig());
        QVERIFY(!state->account()->googleClientId().isEmpty());
    }

    void checkinRewardRefreshesOnceMore() {
        // Scripted: the account says not checked in, the check-in rewards.
        RawHttpServer raw;
        int accounts = 0;
        raw.handler = [&](const RawHttpServer::Request& r) {
            if (r.path == "/api/account") {
                ++accounts;
                return RawHttpServer::Answer{
                    200, R"({"ok":true,"streak":{"checked_in_today":false,"days":6}})"};
            }
            if (r.path == "/api/rewards")
                return RawHttpServer::Answer{
                    200,
                    R"({"ok":true,"checked_in_today":true,"days":7,"rewarded":true,"message":"1 day of Pro!"})"};
            return RawHttpServer::Answer{404, R"({"ok":false})"};
        };
        auto state = makeState(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        QSignalSpy notices(state->account(), &Account::notice);
        await(state->account()->refresh());
        QVERIFY(waitFor([&] { return !notices.isEmpty(); }));
        QCOMPARE(notices.first().first().toString(), QString("1 day of Pro!"));
        QVERIFY(waitFor([&] { return accounts >= 2; }));
        QTest::qWait(100);
        // The refreshed answer again says not checked in, so one more check-in runs; no loop
        // beyond what the answers ask for is started by the client itself.
        QVERIFY(accounts >= 2);
    }

    void checkinAgainstTheService() {
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        QVERIFY(waitFor([&] { return state->account()->streak().checkedInToday; }));
    }

    void refreshCopyingRules_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("threat");
        QTest::addColumn<QString>("recent");
        QTest::addColumn<int>("servers");
        QTest::newRow("no threat object") << QByteArray(R"({"ok":true})") << "malware"
                                          << "" << 0;
        QTest::newRow("threat without level")
            << QByteArray(R"({"ok":true,"threat_protection":{}})") << "malware"
            << "" << 0;
        QTest::newRow("threat level")
            << QByteArray(R"({"ok":true,"threat_protection":{"level":"ads"}})") << "ads"
            << "" << 0;
        QTest::newRow("fractional recent ids")
            << QByteArray(R"({"ok":true,"recent_server_ids":[3.9,7,"x"]})") << "malware"
            << "3,7" << 0;
        QTest::newRow("malformed servers skipped")
            << QByteArray(
                   R"({"ok":true,"servers":[{"id":"1","name":"a"},{"id":2,"name":"b"},7,{"id":3}]})")
            << "malware"
            << "" << 1;
    }
    void refreshCopyingRules() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, threat);
        QFETCH(QString, recent);
        QFETCH(int, servers);
        RawHttpServer raw;
        // The first answer sets every field, so the second shows what a missing one does.
        bool first = true;
        raw.handler = [&](const RawHttpServer::Request&) {
            const QByteArray full = R"({"ok":true,"threat_protection":{"level":"family"},
                "trial":{},"free":{},"streak":{"checked_in_today":true},"plan":{"name":"Pro"},
                "recent_server_ids":[1],"servers":[{"id":1,"name":"x"}]})";
            return RawHttpServer::Answer{200, std::exchange(first, false) ? full : answer};
        };
        auto state = makeState(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(state->account()->refresh());
        QCOMPARE(state->account()->threatLevel(), QString("family"));
        await(state->account()->refresh());
        QCOMPARE(state->account()->threatLevel(), threat);
        QStringList ids;
        for (qint64 id : state->servers()->recentIds())
            ids << QString::number(id);
        QCOMPARE(ids.join(','), recent);
        QCOMPARE(int(state->servers()->servers().size()), servers);
        QVERIFY(!state->account()->trial().present && !state->account()->free().present &&
                !state->account()->streak().present);
        QCOMPARE(state->account()->planName(), QString("Free"));
    }

    void nullCountsAsMissing() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request& r) -> RawHttpServer::Answer {
            if (r.path == "/api/account")
                return {200, R"({"ok":true,"plan":{"name":null},"threat_protection":{"level":null},
                    "trial":{"plan_name":null,"days":null},"user":{"email":null}})"};
            if (r.path == "/api/verify-email")
                return {200, R"({"ok":true,"message":null})"};
            if (r.path == "/api/app-google")
                return {200, R"({"ok":true,"client_id":null})"};
            return {400, R"({"ok":false,"message":null,"error":"Bad request","code":null})"};
        };
        auto state = makeState(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(state->account()->refresh());
        QCOMPARE(state->account()->planName(), QString("Free"));
        QCOMPARE(state->account()->threatLevel(), QString("malware"));
        QCOMPARE(state->account()->trial().planName, QString("Pro"));
        QCOMPARE(state->account()->trial().days, 7);
        QCOMPARE(state->account()->user().email, QString());
        QCOMPARE(await(state->account()->resendCode()), QString());
        await(state->account()->loadGoogleConfig());
        QCOMPARE(state->account()->googleClientId(), QString());
        const ApiException e = failure(state->account()->checkParentalPin("1234"));
        QCOMPARE(e.message, QString("Bad request"));
        QCOMPARE(e.code, QString());
    }

    void planAndParentalGetters_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ads");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<bool>("internetOff");
        QTest::addColumn<int>("requests");
        QTest::newRow("empty") << QByteArray(R"({"ok":true})") << false << 0.0 << false << false
                               << 0;
        QTest::newRow("pro with free bundle")
            << QByteArray(
                   R"({"ok":true,"plan":{"capabilities":["threat_pro"]},"free":{"remaining_mb":12.5,"emergency_available":true}})")
            << true << 12.5 << true << false << 0;
        QTest::newRow("blocked without internet_off")
            << QByteArray(R"({"ok":true,"parental":{"blocked_now":{},"requests":[{"id":1},2]}})")
            << false << 0.0 << false << false << 1;
        QTest::newRow("internet off")
            << QByteArray(
                   R"({"ok":true,"parental":{"blocked_now":{"internet_off":true}},"free":{"emergency_available":"yes"}})")
            << false << 0.0 << false << true << 0;
    }
    void planAndParentalGetters() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ads);
        QFETCH(double, remaining);
        QFETCH(bool, emergency);
        QFETCH(bool, internetOff);
        QFETCH(int, requests);
        RawHttpServer raw;
        raw.handler = [&](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, answer};
        };
        auto state = makeState(QUrl(raw.baseUrl()));
        f.useToken(state, "t");
        await(state->account()->refresh());
        QCOMPARE(state->account()->canBlockAds(), ads);
        QCOMPARE(state->account()->free().remainingMb, remaining);
        QCOMPARE(state->account()->free().emergencyAvailable, emergency);
        QCOMPARE(state->account()->parental().internetOff, internetOff);
        QCOMPARE(int(state->account()->parental().requests.size()), requests);
    }

    void setLanguageSignedOutMakesNoCall() {
        RawHttpServer raw;
        auto state = makeState(QUrl(raw.baseUrl()));
        await(state->setLanguage("en"));
        QCOMPARE(f.shared->values.value("lang"), QString("en"));
        f.useToken(state, "t");
        await(state->setLanguage("sw"));
        QVERIFY(waitFor([&] { return raw.requests.size() == 1; }));
        QCOMPARE(raw.requests.first().path, QByteArray("/api/account"));
        QCOMPARE(raw.requests.first().header("Accept-Language"), QByteArray("sw"));
    }

    void settersPersist() {
        auto state = makeState();
        await(state->preferences()->setAutoConnect(true));
        await(state->preferences()->setTheme("dark"));
        QCOMPARE(f.shared->values.value("auto_connect"), QString("1"));
        QCOMPARE(f.shared->values.value("theme"), QString("dark"));
        await(state->preferences()->setAutoConnect(false));
        QCOMPARE(f.shared->values.value("auto_connect"), QString("0"));
        f.shared->values.insert("tunnels", "{}");
        await(state->connection()->resetTunnels());
        QVERIFY(!f.shared->values.contains("tunnels"));
    }

    void setThreat_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("disconnected") << false;
        QTest::newRow("connected") << true;
    }
    void setThreat() {
        QFETCH(bool, connected);
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        QVERIFY(state->account()->canBlockAds());
        if (connected) {
            await(state->connection()->connect());
            QCOMPARE(state->connection()->status(), VpnStatus::On);
        }
        QVERIFY(f.shared->values.contains("tunnels") == connected);
        const int connects = f.engine->count("connect");
        await(state->setThreat("ads"));
        QCOMPARE(state->account()->threatLevel(), QString("ads"));
        if (connected) {
            QCOMPARE(f.engine->count("connect"), connects + 1);
            QCOMPARE(state->connection()->status(), VpnStatus::On);
            // the new connection made a fresh peer: 55 seconds of handshake wait
            QCOMPARE(f.engine->connects.last().wait, 55);
        } else {
            QVERIFY(!f.shared->values.contains("tunnels"));
            QCOMPARE(f.engine->count("connect"), 0);
        }
        await(state->connection()->disconnect());
    }

    void setThreatRefusedChangesNothing() {
        auto state = makeState();
        await(state->account()->signIn("free@tavovpn.co.tz", "free12345"));
        f.shared->values.insert("tunnels", "{\"1\":{}}");
        const QString before = state->account()->threatLevel();
        const ApiException e = failure(state->setThreat("family"));
        QCOMPARE(e.code, QString("plan_required"));
        QCOMPARE(state->account()->threatLevel(), before);
        QVERIFY(f.shared->values.contains("tunnels"));
    }

    void ipCheck() {
        auto state = makeState();
        await(state->account()->signIn("free@tavovpn.co.tz", "free12345"));
        const QJsonObject ip = await(state->connection()->ipCheck());
        QVERIFY(ip.value("ip").isString());
    }

    void favouriteToggles() {
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        const Server first = state->servers()->servers().first();
        await(state->servers()->toggleFavorite(first));
        QCOMPARE(state->servers()->server(first.id())->favorite(), !first.favorite());
        await(state->account()->refresh());
        QCOMPARE(state->servers()->server(first.id())->favorite(),
                 !first.favorite()); // kept by the service
        state->api.baseUrl = QUrl("http://127.0.0.1:1/");
        await(state->servers()->toggleFavorite(
            *state->servers()->server(first.id()))); // silent failure
        QCOMPARE(state->servers()->server(first.id())->favorite(), !first.favorite());
    }

    void signOutDeclinedElevationKeepsEverything() {
        f.engine->isElevated = false;
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        f.engine->forgetResults = {"DENIED"};
        const ApiException e = failure(state->signOut());
        QCOMPARE(e.message, engine_texts::rights(engine_texts::Rights::signOutRefused,
                                                 engine_texts::buildPlatform(),
                                                 [](const QString& text) { return text; }));
        QVERIFY(state->account()->signedIn());
        QVERIFY(f.shared->values.contains("token"));
        await(state->account()->refresh()); // the token still works on the service
    }

    void signOutWithParentalPin() {
        auto state = makeState();
        await(state->account()->signIn("child@tavovpn.co.tz", "child12345"));
        QVERIFY(state->account()->pinRequired());
        QVERIFY(state->account()->parental().managed);
        QCOMPARE(failure(state->signOut()).code, QString("parental_pin"));
        QCOMPARE(failure(state->signOut(QString("1111"))).code, QString("parental_pin"));
        QVERIFY(state->account()->signedIn());
        QCOMPARE(failure(state->account()->checkParentalPin("0000")).code, QString("parental_pin"));
        await(state->account()->checkParentalPin("2468"));
        await(state->signOut(QString("2468")));
        QVERIFY(!state->account()->signedIn());
        QVERIFY(!f.shared->values.contains("token"));
        QVERIFY(state->servers()->servers().isEmpty());
        QVERIFY(!state->account()->user().present && !state->account()->parental().managed);
        QVERIFY(f.engine->count("forget") >= 1);
    }

    void signOutEndsTheTokenOnTheService() {
        auto state = makeState();
        await(state->account()->signIn("demo@tavovpn.co.tz", "demo12345"));
        const QString token = *state->api.token;
        await(state->signOut());
        state->api.token = token;
        const ApiException e = failure(state->account()->refresh());
        QVERIFY(e.signedOut());
        QVERIFY(!state->account()->signedIn());
    }

    // Last: it moves the free account onto the trial plan for the rest of this run.
    void startTrial() {
        auto state = makeState();
        await(state->account()->signIn("free@tavovpn.co.tz", "free12345"));
        QVERIFY(state->account()->trial().present);
        const QString freePlan = state->account()->planName();
        const QString message = await(state->account()->startTrial());
        QVERIFY(!message.isEmpty());
        QVERIFY(state->account()->planName() != freePlan); // refreshed onto the trial plan
        QVERIFY(!state->account()->trial().present);
        // The trial plan counts as paid: no second trial.
        QCOMPARE(
            failure([&]() -> QCoro::Task<> { co_await state->account()->startTrial(); }()).code,
            QString("trial_unavailable"));
    }
};

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
