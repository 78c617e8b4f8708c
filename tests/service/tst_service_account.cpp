// Sign-in, registration, two-step codes, e-mail confirmation, sign-out and the account answer.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>

// Exercises sign-in, registration, one-time codes and sign-out against a running service, through
// HTTP answers and, in two tests, its database file and printed output. One fixture serves the
// whole class: initTestCase starts the service, and each test then signs in or registers for
// itself and passes the token on to later calls. Qt Test runs the slots in the order they are
// declared, and what one test changes stays for the next, such as a spent recovery code or a
// registered address. New tests therefore need accounts, device ids and codes that the others do
// not depend on.
class TestServiceAccount : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;

    // Fetches the account answer for a token and hands back its JSON, so that tests can look into
    // it directly. A refused call is recorded as a failure with the raw answer as its text.
    const QJsonObject account(const QString& token) {
        const Reply r = fixture_.api->post("account", {}, token);
        // QVERIFY2 leaves the enclosing function with a plain return, which would not compile in a
        // function that returns an object. The lambda gives it a void function to leave; after a
        // failure the method still goes on to return the JSON.
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json;
    }

private slots:
    // No accounts are named here, so the fixture holds no tokens and the tests below call login
    // themselves. If the start fails, Qt Test skips the test functions, which would have no client
    // to use.
    void initTestCase() { QVERIFY2(fixture_.start(), qPrintable(fixture_.failure)); }

    // Each row is one sign-in attempt with the HTTP status and error code it must give. The code
    // stays empty in the rows that expect 200, because signIn compares it only for refusals.
    void signIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("demo") << "demo@tavovpn.co.tz"
                              << "demo12345" << 200 << "";
        // The address is matched without regard to surrounding blanks or letter case, while the
        // password is taken exactly as typed: the row further down with one blank added to the
        // right password must be refused.
        QTest::newRow("e-mail with blanks and capitals") << "  Demo@TavoVPN.co.tz "
                                                         << "demo12345" << 200 << "";
        QTest::newRow("wrong password") << "demo@tavovpn.co.tz"
                                        << "demo1234" << 401 << "credentials";
        QTest::newRow("password with a blank added") << "demo@tavovpn.co.tz"
                                                     << "demo12345 " << 401 << "credentials";
        QTest::newRow("unknown e-mail") << "nobody@tavovpn.co.tz"
                                        << "demo12345" << 401 << "credentials";
        QTest::newRow("two-step account without code") << "twofa@tavovpn.co.tz"
                                                       << "twofa12345" << 401 << "twofa_required";
        // The password is judged before the code. With a wrong password the answer is the ordinary
        // credentials refusal, so the need for a second step shows only to someone who knows the
        // password, as in the row above.
        QTest::newRow("two-step account, wrong password") << "twofa@tavovpn.co.tz"
                                                          << "nope" << 401 << "credentials";
    }

    // Runs once for each row of signIn_data. The success branch compares with the demo account's
    // address, so a further row that expects 200 has to sign in to that same account or this check
    // must change.
    void signIn() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Reply r =
            fixture_.api->post("app-login", withDevice({{"email", email}, {"password", password}}));
        QCOMPARE(r.status, status);
        if (status == 200) {
            QVERIFY(r.json["token"].toString().size() >= 32);
            // The answer carries the address in its plain lower-case form, also for the row that
            // typed it with blanks and capitals.
            QCOMPARE(r.json["user"].toObject()["email"].toString(), QString("demo@tavovpn.co.tz"));
        } else {
            QCOMPARE(r.code(), code);
            // A refusal must not carry a token, not even an empty one: contains looks for the key,
            // whatever its value.
            QVERIFY(!r.json.contains("token"));
        }
    }

    // Sends a known address and an unknown one with the same bad password and compares the status
    // and the raw bytes. Any difference in code, message or member order would tell a caller which
    // addresses have an account.
    void wrongPasswordAndUnknownEmailLookAlike() {
        const Reply a =
            fixture_.api->post("app-login", {{"email", "demo@tavovpn.co.tz"}, {"password", "bad"}});
        const Reply b = fixture_.api->post("app-login",
                                           {{"email", "ghost@tavovpn.co.tz"}, {"password", "bad"}});
        QCOMPARE(a.status, b.status);
        QCOMPARE(a.raw, b.raw);
    }

    // Reads the account answer of three demo accounts with different rights: a Pro plan, a free
    // plan and a managed child. The expected names, counts and states come from the demo data, so
    // a change there has to be followed here.
    void accountAnswersForTheDemoAccounts() {
        const QJsonObject demo = account(fixture_.api->login("demo@tavovpn.co.tz", "demo12345"));
        QCOMPARE(demo["user"]["name"].toString(), QString("Neema Mushi"));
        QCOMPARE(demo["user"]["email_verified"], QJsonValue(true));
        QCOMPARE(demo["plan"]["name"].toString(), QString("Pro"));
        QVERIFY(demo["plan"]["capabilities"].toArray().contains("threat_pro"));
        QVERIFY(demo["plan"]["expires_at"].toString().contains(' '));
        // The daily allowance and the trial offer belong to the free plan. For a paid plan the
        // keys must be absent altogether; the free account below must have both.
        QVERIFY(!demo.contains("free"));
        QVERIFY(!demo.contains("trial"));
        QCOMPARE(demo["streak"]["checked_in_today"], QJsonValue(false));
        QVERIFY(demo["streak"]["days"].toInt() > 0);
        QVERIFY(!demo["recent_server_ids"].toArray().isEmpty());
        QCOMPARE(demo["threat_protection"]["level"].toString(), QString("malware"));
        QCOMPARE(demo["parental"].toObject(), QJsonObject());
        QVERIFY(!demo["app_update"]["windows"]["version"].toString().isEmpty());
        QVERIFY(demo["app_update"]["windows"]["url"].toString().startsWith("https://"));
        QVERIFY(!demo["app_update"]["linux"]["version"].toString().isEmpty());
        QVERIFY(demo["app_update"]["linux"]["url"].toString().endsWith("/linux"));

        const QJsonArray servers = demo["servers"].toArray();
        // Collected over the whole list and judged after the loop, since the spread of countries
        // and the counts are properties of the list and not of one server.
        QSet<QString> countries;
        int favorites = 0, notReady = 0, offline = 0;
        for (const QJsonValue& v : servers) {
            const QJsonObject s = v.toObject();
            countries.insert(s["country_code"].toString());
            QVERIFY(s["id"].isDouble());
            QVERIFY(!s["name"].toString().isEmpty());
            QVERIFY(s["endpoint"].toString().contains(':'));
            QVERIFY(s["latency_ms"].isDouble() && s["load_percent"].isDouble());
            QVERIFY(s["tier"] == "free" || s["tier"] == "premium");
            QVERIFY(s["allowed"].isBool() && s["wireguard_ready"].isBool());
            QCOMPARE(s["allowed"], QJsonValue(true)); // Pro may use every server
            favorites += s["favorite"].toBool();
            notReady += !s["wireguard_ready"].toBool();
            // The comparison binds tighter than the addition, so this adds 1 for a server whose
            // status is anything but online. The two lines above count in the same way from
            // booleans.
            offline += s["status"].toString() != "online";
        }
        QVERIFY(countries.size() >= 8);
        QVERIFY(countries.contains("TZ"));
        QVERIFY(favorites >= 2);
        // Exactly one server without WireGuard and exactly one that is not online are expected, so
        // that both states occur in the demo data. Adding another such server means raising these
        // numbers.
        QCOMPARE(notReady, 1);
        QCOMPARE(offline, 1);

        const QJsonObject free = account(fixture_.api->login("free@tavovpn.co.tz", "free12345"));
        QCOMPARE(free["plan"]["name"].toString(), QString("Free"));
        QVERIFY(free["plan"]["capabilities"].toArray().isEmpty());
        const QJsonObject bundle = free["free"].toObject();
        QVERIFY(bundle["used_mb"].toDouble() > 0);
        QVERIFY(bundle["remaining_mb"].toDouble() > 0);
        // The three parts must add up: with 500 MB a day, a bonus of 100 and 120 used, for
        // instance, 480 must remain. QCOMPARE allows for rounding when it compares doubles.
        QCOMPARE(bundle["remaining_mb"].toDouble(), bundle["daily_mb"].toDouble() +
                                                        bundle["bonus_mb"].toDouble() -
                                                        bundle["used_mb"].toDouble());
        QCOMPARE(bundle["emergency_available"], QJsonValue(true));
        QVERIFY(bundle["session_minutes"].toInt() > 0 && bundle["emergency_minutes"].toInt() > 0);
        QCOMPARE(free["trial"]["plan_name"].toString(), QString("Pro"));
        QCOMPARE(free["trial"]["days"].toInt(), 7);
        bool premiumDenied = false;
        for (const QJsonValue& v : free["servers"].toArray()) {
            const QJsonObject s = v.toObject();
            // On the free plan the tier alone decides: a free server is allowed and a premium one
            // is not. The reason has to be there for a refused server and its key absent for an
            // allowed one.
            QCOMPARE(s["allowed"].toBool(), s["tier"] == "free");
            if (!s["allowed"].toBool()) {
                QVERIFY(!s["denied_reason"].toString().isEmpty());
                premiumDenied = true;
            } else {
                QVERIFY(!s.contains("denied_reason"));
            }
        }
        // Shows that the loop met at least one refused server. Without it an empty list, or one
        // with free servers only, would pass unnoticed.
        QVERIFY(premiumDenied);

        const QJsonObject child = account(fixture_.api->login("child@tavovpn.co.tz", "child12345"));
        const QJsonObject parental = child["parental"].toObject();
        QCOMPARE(parental["managed"], QJsonValue(true));
        QCOMPARE(parental["pin_required"], QJsonValue(true));
        QVERIFY(parental["blocked_now"]["internet_off"].isBool());
        // Gathers the states of the child's requests. The comparison after the loop then demands
        // that all four states occur and that no other does, however many requests there are.
        QSet<QString> statuses;
        for (const QJsonValue& v : parental["requests"].toArray()) {
            const QJsonObject req = v.toObject();
            statuses.insert(req["status"].toString());
            QVERIFY(!req["package"].toString().isEmpty() && !req["name"].toString().isEmpty());
            // The lower bound only asks for a plausible Unix time, which a missing member, read as
            // 0, would fail. The end time matters for approved requests alone and must still lie
            // ahead.
            QVERIFY(req["minutes"].toInt() > 0 && req["created"].toInteger() > 1600000000);
            if (req["status"] == "approved")
                QVERIFY(req["until"].toInteger() > QDateTime::currentSecsSinceEpoch());
        }
        QCOMPARE(statuses, (QSet<QString>{"pending", "approved", "denied", "expired"}));
        // Bedtime runs from 21:00 to 06:00 in Dar es Salaam.
        const int hour = QDateTime::currentDateTimeUtc().addSecs(3 * 3600).time().hour();
        // The span crosses midnight, so its two halves are joined with "or". At 22:30 UTC it is
        // 01:30 there, the hour is 1 and the internet is off; at 09:00 UTC it is 12:00 and the
        // internet is on.
        QCOMPARE(parental["blocked_now"]["internet_off"].toBool(), hour >= 21 || hour < 6);
    }

    // The language goes with each call and is not tied to the token: login signs in with the
    // default English, and the account call that follows asks for Swahili with the same token.
    void accountTextsFollowTheLanguage() {
        const QString token = fixture_.api->login("free@tavovpn.co.tz", "free12345");
        const Reply sw = fixture_.api->post("account", {}, token, "sw");
        QCOMPARE(sw.json["plan"]["name"].toString(), QString("Bure"));
        for (const QJsonValue& v : sw.json["servers"].toArray())
            if (v["id"].toInt() == 6) {
                // Server 6 is one this free account may not use, so a single entry shows both a
                // translated country name and a translated reason for the refusal.
                QCOMPARE(v["country"].toString(), QString("Ujerumani"));
                QCOMPARE(v["denied_reason"].toString(),
                         QString("Boresha hadi Pro ili utumie seva hii."));
            }
    }

    // Signs in twice from one device with different app versions. The second sign-in must update
    // the device's row and not add another, so the count stays 1 and the newer version is the one
    // stored.
    void signInRegistersTheDevice() {
        QJsonObject body =
            withDevice({{"email", "demo@tavovpn.co.tz"}, {"password", "demo12345"}}, "dev-42");
        body["device_name"] = "KIBO-PC";
        body["app_version"] = "1.0.2";
        QVERIFY(fixture_.api->post("app-login", body).ok());
        body["app_version"] = "1.0.3";
        QVERIFY(fixture_.api->post("app-login", body).ok());
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath());
        QSqlQuery q(db);
        QVERIFY(
            q.exec("SELECT platform, device_name, os_version, app_version, COUNT(*) FROM devices "
                   "WHERE device_id = 'dev-42'"));
        // A query with COUNT(*) and no GROUP BY yields one row even when nothing matches, so this
        // step alone proves little. The count checked at the end shows that the device is there
        // once.
        QVERIFY(q.next());
        // This test sets neither the platform nor the system version; they are not among the
        // members it adds to the body from withDevice.
        QCOMPARE(q.value(0).toString(), QString("windows"));
        QCOMPARE(q.value(1).toString(), QString("KIBO-PC"));
        QCOMPARE(q.value(2).toString(), QString("Windows 11"));
        QCOMPARE(q.value(3).toString(), QString("1.0.3"));
        QCOMPARE(q.value(4).toInt(), 1);
    }

    // Walks through wrong, old, previous, current and repeated codes, then the recovery code. The
    // order counts: each accepted code is spent, and the code of the previous step is tried before
    // the current one so that the accepted steps move forward in time.
    void twoStepSignIn() {
        const QByteArray secret = "JBFHX9CSUMMI2IFV";
        auto login = [&](const QString& code) {
            return fixture_.api->post("app-login", withDevice({{"email", "twofa@tavovpn.co.tz"},
                                                               {"password", "twofa12345"},
                                                               {"code", code}}));
        };
        // Keep clear of a step boundary so that both sides agree on the current step.
        if (30 - QDateTime::currentSecsSinceEpoch() % 30 < 4)
            QTest::qWait(4500);
        // Read after the possible wait, or it could belong to the step that has just ended. With 3
        // seconds left, for example, the wait of 4.5 seconds ends about 1.5 seconds into the next
        // step; without a wait at least some 4 seconds remain for the calls.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString current = LocalService::totp(secret, now);
        // Adding one within six digits gives a code that surely differs from the right one and
        // keeps its form: 000041 becomes 000042 and 999999 becomes 000000. The padding restores
        // the leading zeros that toInt drops.
        const QString wrong =
            QString::number((current.toInt() + 1) % 1000000).rightJustified(6, '0');
        QCOMPARE(login(wrong).code(), QString("twofa_invalid"));
        // 300 seconds are ten steps back, well outside the tolerance that the next call relies on.
        QCOMPARE(login(LocalService::totp(secret, now - 300)).code(), QString("twofa_invalid"));
        // The step before still counts (a clock a little behind).
        const Reply previous = login(LocalService::totp(secret, now - 30));
        QVERIFY2(previous.ok(), previous.raw);
        const Reply ok = login(current);
        QVERIFY2(ok.ok(), ok.raw);
        QVERIFY(!ok.json["token"].toString().isEmpty());
        // The number of codes left is told only when a recovery code was used, so its key must be
        // absent after an ordinary code.
        QVERIFY(!ok.json.contains("recovery_codes_left"));
        // A code is good once.
        QCOMPARE(login(current).code(), QString("twofa_invalid"));
        // The recovery code works once, in any letter case and with blanks.
        // The answer says how many codes are left.
        const Reply recovered = login(" recov-12345 ");
        QVERIFY2(recovered.ok(), recovered.raw);
        // The default of -1 keeps a missing member from reading as 0, which is the very value
        // expected here.
        QCOMPARE(recovered.json["recovery_codes_left"].toInt(-1), 0);
        QCOMPARE(login("RECOV-12345").code(), QString("twofa_invalid"));
    }

    // Follows one new user from a refused registration to a confirmed address. The same address is
    // used throughout, so the second call also shows that the refused first one left no account
    // behind.
    void registerAndConfirmEmail() {
        const Reply bad =
            fixture_.api->post("app-register", withDevice({{"name", "Asha"},
                                                           {"email", "asha@example.co.tz"},
                                                           {"password", "asha-pass-1"},
                                                           {"referral_code", "NOPE00"}}));
        QCOMPARE(bad.code(), QString("referral_invalid"));

        // The blanks around the name must be gone in the answer, and the invite code is accepted
        // in lower case.
        const Reply r =
            fixture_.api->post("app-register", withDevice({{"name", " Asha Juma "},
                                                           {"email", "asha@example.co.tz"},
                                                           {"password", "asha-pass-1"},
                                                           {"confirm", "asha-pass-1"},
                                                           {"referral_code", "juma42"}}));
        QVERIFY2(r.ok(), r.raw);
        const QString token = r.json["token"].toString();
        QCOMPARE(r.json["user"]["name"].toString(), QString("Asha Juma"));
        QCOMPARE(r.json["user"]["email_verified"], QJsonValue(false));
        const QJsonObject before = account(token);
        QCOMPARE(before["plan"]["name"].toString(), QString("Free"));
        QVERIFY(before.contains("free") && before.contains("trial"));

        // The same address in capitals counts as the same account, so it cannot be registered a
        // second time.
        QCOMPARE(fixture_.api
                     ->post("app-register", withDevice({{"name", "Asha"},
                                                        {"email", "ASHA@example.co.tz"},
                                                        {"password", "another-pass"}}))
                     .code(),
                 QString("email_taken"));

        const QString first = fixture_.service.lastCode("asha@example.co.tz");
        QCOMPARE(first.size(), 6);
        const QString wrong = QString::number((first.toInt() + 1) % 1000000).rightJustified(6, '0');
        const Reply no = fixture_.api->post("verify-email", {{"code", wrong}}, token);
        QCOMPARE(no.status, 400);
        QCOMPARE(no.code(), QString("code_invalid"));

        const Reply resent = fixture_.api->post("verify-email", {{"action", "resend"}}, token);
        QVERIFY2(resent.ok(), resent.raw);
        QVERIFY(resent.message().contains("asha@example.co.tz"));
        const QString second = fixture_.service.lastCode("asha@example.co.tz");
        QCOMPARE(second.size(), 6);
        // Two independent six-digit codes may happen to be equal. The first one would then be
        // valid, and trying it would confirm the address instead of being refused, so the check is
        // left out in that case.
        if (second != first)
            QCOMPARE(fixture_.api->post("verify-email", {{"code", first}}, token).code(),
                     QString("code_invalid"));
        // Blanks around the code are ignored, as they easily come along when it is copied from a
        // mail.
        const Reply yes = fixture_.api->post("verify-email", {{"code", " " + second + " "}}, token);
        QVERIFY2(yes.ok(), yes.raw);
        // The token from the registration stays good; confirming the address changes what the
        // account answers without a new sign-in.
        const QJsonObject after = account(token);
        QCOMPARE(after["user"]["email_verified"], QJsonValue(true));

        // The friend whose invite code was used gets a bonus for today.
        const QJsonObject juma = account(fixture_.api->login("free@tavovpn.co.tz", "free12345"));
        QVERIFY(juma["free"]["bonus_mb"].toDouble() >= 1024);
    }

    // Each row breaks one rule and is otherwise acceptable. A short password has a code of its
    // own, the other mistakes share one. The confirmation may be left out, but when sent it must
    // equal the password to the letter.
    void registrationRefusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("short password")
            << QJsonObject{{"name", "A"}, {"email", "a@b.co"}, {"password", "short"}}
            << "weak_password";
        QTest::newRow("bad e-mail")
            << QJsonObject{{"name", "A"}, {"email", "a.b.co"}, {"password", "long-enough"}}
            << "invalid";
        QTest::newRow("blank name")
            << QJsonObject{{"name", "  "}, {"email", "c@b.co"}, {"password", "long-enough"}}
            << "invalid";
        QTest::newRow("confirm differs") << QJsonObject{{"name", "A"},
                                                        {"email", "d@b.co"},
                                                        {"password", "long-enough"},
                                                        {"confirm", "long-enougH"}}
                                         << "invalid";
    }

    void registrationRefusals() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const Reply r = fixture_.api->post("app-register", withDevice(body));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), code);
    }

    // Five wrong tries use up the code. The sixth call sends the right one and must still be
    // refused, now with status 429, so guessing on after the limit gains nothing.
    void tooManyWrongCodesEndTheCode() {
        const Reply r =
            fixture_.api->post("app-register", withDevice({{"name", "Musa"},
                                                           {"email", "musa@example.co.tz"},
                                                           {"password", "musa-pass-1"}}));
        const QString token = r.json["token"].toString();
        const QString code = fixture_.service.lastCode("musa@example.co.tz");
        // Shifting by 7 within six digits can never give the code itself: 999995 becomes 000002.
        const QString wrong = QString::number((code.toInt() + 7) % 1000000).rightJustified(6, '0');
        for (int i = 0; i < 5; ++i)
            QCOMPARE(fixture_.api->post("verify-email", {{"code", wrong}}, token).code(),
                     QString("code_invalid"));
        const Reply locked = fixture_.api->post("verify-email", {{"code", code}}, token);
        QCOMPARE(locked.status, 429);
    }

    // Asks for the client id, then sends a token that is not genuine, then a request with neither
    // an action nor a token. The first must succeed, the other two be refused with 401 and 400.
    void google() {
        const Reply config = fixture_.api->post("app-google", {{"action", "config"}});
        QVERIFY2(config.ok(), config.raw);
        QVERIFY(config.json["client_id"].toString().endsWith(".apps.googleusercontent.com"));
        const Reply token =
            fixture_.api->post("app-google", withDevice({{"id_token", "eyJhbGciOi.fake.token"}}));
        QCOMPARE(token.status, 401);
        // The code "token" is what a call with an ended session gets, as signOut shows. A refused
        // Google token needs another code, or a client could take it for the end of its own
        // session.
        QVERIFY(token.code() != "token");
        QVERIFY(!token.message().isEmpty());
        QCOMPARE(fixture_.api->post("app-google", withDevice({})).status, 400);
    }

    // An ordinary account signs out with its token alone. A managed child needs the parental PIN:
    // without it or with a wrong one the sign-out is refused and the token goes on working, which
    // the account call in between proves.
    void signOut() {
        const QString token = fixture_.api->login("demo@tavovpn.co.tz", "demo12345");
        QVERIFY(fixture_.api->post("app-logout", {}, token).ok());
        QCOMPARE(fixture_.api->post("account", {}, token).code(), QString("token"));

        const QString child = fixture_.api->login("child@tavovpn.co.tz", "child12345");
        QCOMPARE(fixture_.api->post("app-logout", {}, child).code(), QString("parental_pin"));
        QCOMPARE(fixture_.api->post("app-logout", {{"parental_pin", "1357"}}, child).code(),
                 QString("parental_pin"));
        QVERIFY(fixture_.api->post("account", {}, child).ok());
        QVERIFY(fixture_.api->post("app-logout", {{"parental_pin", "2468"}}, child).ok());
        QCOMPARE(fixture_.api->post("account", {}, child).status, 401);
    }

    // First sends or obtains each secret through the API, then searches the database file and the
    // printed output for it. The order matters, since a secret the service has not yet handled
    // could not turn up in either.
    void secretsAreNeverStoredOrPrintedInTheClear() {
        const QString token = fixture_.api->login("demo@tavovpn.co.tz", "demo12345");
        // Takes the code of the next step. twoStepSignIn may have spent the current one moments
        // ago, and this code is new even when both tests fall into the same 30 seconds.
        const QString code =
            LocalService::totp("JBFHX9CSUMMI2IFV", QDateTime::currentSecsSinceEpoch() + 30);
        fixture_.api->post("app-login", withDevice({{"email", "twofa@tavovpn.co.tz"},
                                                    {"password", "twofa12345"},
                                                    {"code", code}}));
        fixture_.api->post("parental-pin", {{"pin", "2468"}},
                           fixture_.api->login("child@tavovpn.co.tz", "child12345"));
        const Reply reg =
            fixture_.api->post("app-register", withDevice({{"name", "Secret Keeper"},
                                                           {"email", "keeper@example.co.tz"},
                                                           {"password", "keeper-pass-9"}}));
        QVERIFY(reg.ok());
        const QString mailCode = fixture_.service.lastCode("keeper@example.co.tz");
        QVERIFY(!mailCode.isEmpty());

        QFile dbFile(fixture_.service.databasePath());
        QVERIFY(dbFile.open(QIODevice::ReadOnly));
        // The file is searched as raw bytes, not through SQL, so a secret is found in whatever
        // table or column it sits.
        const QByteArray db = dbFile.readAll();
        const QByteArray out = fixture_.service.output();
        // The list mixes passwords, the PIN, two session tokens and two six-digit codes. All are
        // looked for in the output; the PIN and the codes, being six characters or shorter, are
        // not looked for in the file.
        const QList<QByteArray> secrets{
            "demo12345",         "twofa12345",
            "keeper-pass-9",     "2468",
            token.toLatin1(),    reg.json["token"].toString().toLatin1(),
            mailCode.toLatin1(), code.toLatin1()};
        for (const QByteArray& s : secrets) {
            QVERIFY2(!out.contains(s), s);
            if (s.size() > 6) // short digit strings turn up by chance in binary pages
                QVERIFY2(!db.contains(s), s);
        }
    }
};

// The network client needs an event loop but no window system, so the guiless main with its
// QCoreApplication is enough. The moc include below is needed because the Q_OBJECT class is
// declared in a source file.
QTEST_GUILESS_MAIN(TestServiceAccount)
#include "tst_service_account.moc"
