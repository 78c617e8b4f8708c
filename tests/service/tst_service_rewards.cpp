// Check-in streak, trial, favourites, threat protection level, parental PIN and the IP check.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>

// Runs a local service through a fixture and checks the streak, trial, favourites, threat level,
// invitation, IP and PIN calls over its API. Tests act as one of four seeded accounts, post an
// action, check the reply, and often read the account back to see what was stored. Where a state
// needs days to pass, a test writes straight into the service's database instead of waiting. The
// accounts and database are shared by the whole run and Qt Test runs the slots in declaration
// order, so later tests depend on what earlier ones leave behind.
class TestServiceRewards : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Session tokens of the seeded accounts, filled once in initTestCase and passed with each post
    // to choose who is acting.
    QString demo_, free_, child_, empty_;

    // Fetches the account afresh on each call, so callers see stored state and not an earlier
    // reply. The const return type makes operator[] on the result pick the read-only overload,
    // which does not insert a missing key.
    const QJsonObject account(const QString& token) {
        const Reply r = fixture_.api->post("account", {}, token);
        // QVERIFY2 expands to a plain return on failure, which would not compile in a function
        // returning a value, so it sits in a void lambda. A failure leaves just the lambda: the
        // test is marked failed, but the caller still gets r.json and runs on.
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json;
    }

    // Changes the running service's database behind its back. The binds fill the question marks in
    // order. Only a statement that fails to execute is reported; an UPDATE that matches no row
    // passes silently, so the e-mail addresses in the callers must match the seeded accounts.
    void sql(const QString& statement, const QVariantList& binds = {}) {
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(statement));
    }

    // Gives the calendar day at UTC+3, moved by offset days, as yyyy-MM-dd. The shift comes before
    // date() because the day changes three hours earlier there: 22:30 UTC on 1 March is already 2
    // March, so offset -1 then gives 1 March.
    static QString eatDay(int offset) {
        return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().addDays(offset).toString(
            Qt::ISODate);
    }

    static qint64 expiresAt(const QJsonObject& plan) {
        QDateTime t = QDateTime::fromString(plan["expires_at"].toString(), "yyyy-MM-dd HH:mm");
        // The parsed text carries no zone. This keeps the clock reading and declares it to be
        // UTC+3, so 03:00 becomes midnight UTC. The text has no seconds either, so the result can
        // lie up to a minute before the real expiry.
        t.setOffsetFromUtc(3 * 3600);
        return t.toSecsSinceEpoch();
    }

private slots:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test skip the test functions, so none runs with empty
        // tokens.
        QVERIFY2(fixture_.start({"demo", "free", "child", "empty"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
        child_ = fixture_.token("child");
        empty_ = fixture_.token("empty");
    }

    void checkinOncePerDay() {
        // The expected count is relative to the seeded streak: if this reads 4, both replies below
        // must say 5, as the second check-in of the day succeeds without counting.
        const int before = account(demo_)["streak"]["days"].toInt();
        const Reply first = fixture_.api->post("rewards", {{"action", "checkin"}}, demo_);
        QVERIFY2(first.ok(), first.raw);
        QCOMPARE(first.json["days"].toInt(), before + 1);
        QCOMPARE(first.json["checked_in_today"], QJsonValue(true));
        QCOMPARE(first.json["rewarded"], QJsonValue(false));
        QVERIFY(!first.message().isEmpty());
        const Reply second = fixture_.api->post("rewards", {{"action", "checkin"}}, demo_);
        QCOMPARE(second.json["days"].toInt(), before + 1);
        QCOMPARE(second.json["rewarded"], QJsonValue(false));
        QCOMPARE(account(demo_)["streak"]["checked_in_today"], QJsonValue(true));
    }

    // With the last check-in three days back, the account must already report 0 although the row
    // still holds 5, so the gap is noticed on reading and not just at the next check-in. That
    // check-in then counts as day 1.
    void missedDayRestartsTheStreak() {
        sql("UPDATE streaks SET days = 5, last_day = ? WHERE account_id = "
            "(SELECT id FROM accounts WHERE email = 'empty@tavovpn.co.tz')",
            {eatDay(-3)});
        QCOMPARE(account(empty_)["streak"]["days"].toInt(), 0);
        const Reply r = fixture_.api->post("rewards", {{"action", "checkin"}}, empty_);
        QCOMPARE(r.json["days"].toInt(), 1);
    }

    // Six days with the last one yesterday make today's check-in the seventh, which pays out.
    void streakTargetGivesProDays() {
        // Free account: one day of Pro.
        sql("UPDATE streaks SET days = 6, last_day = ? WHERE account_id = "
            "(SELECT id FROM accounts WHERE email = 'free@tavovpn.co.tz')",
            {eatDay(-1)});
        const Reply r = fixture_.api->post("rewards", {{"action", "checkin"}}, free_);
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["rewarded"], QJsonValue(true));
        QVERIFY(!r.message().isEmpty());
        const QJsonObject after = account(free_);
        QCOMPARE(after["plan"]["name"].toString(), QString("Pro"));
        // The "free" section is present just on the free plan; trial() checks the opposite case.
        QVERIFY(!after.contains("free"));
        const qint64 left =
            expiresAt(after["plan"].toObject()) - QDateTime::currentSecsSinceEpoch();
        // The upper bound holds because time has passed since the grant; the hour below it absorbs
        // the dropped seconds and a slow run.
        QVERIFY2(left > 23 * 3600 && left <= 24 * 3600, qPrintable(QString::number(left)));
        // Put the free plan back for the tests below.
        sql("UPDATE accounts SET plan_id = 'free', plan_expires_at = NULL WHERE email = "
            "'free@tavovpn.co.tz'");
    }

    // Needs the free account back on the free plan, as the previous test leaves it. A plan that is
    // already running gives trial_unavailable, while a trial that was spent earlier gives
    // trial_used.
    void trial() {
        QCOMPARE(fixture_.api->post("rewards", {{"action", "start_trial"}}, demo_).code(),
                 QString("trial_unavailable"));
        const Reply r = fixture_.api->post("rewards", {{"action", "start_trial"}}, free_);
        QVERIFY2(r.ok(), r.raw);
        QVERIFY(r.message().contains("7"));
        const QJsonObject after = account(free_);
        QCOMPARE(after["plan"]["name"].toString(), QString("Pro"));
        QCOMPARE(after["plan"]["trial"], QJsonValue(true));
        QVERIFY(!after.contains("trial"));
        const qint64 left =
            expiresAt(after["plan"].toObject()) - QDateTime::currentSecsSinceEpoch();
        // Seven days are 604800 seconds; the 120 seconds of slack cover the minute-only expiry
        // text and the time between the calls.
        QVERIFY(left > 7 * 86400 - 120 && left <= 7 * 86400);
        QCOMPARE(fixture_.api->post("rewards", {{"action", "start_trial"}}, free_).code(),
                 QString("trial_unavailable"));

        // An expired trial falls back to the free plan and is not offered again.
        sql("UPDATE accounts SET plan_expires_at = 1000 WHERE email = 'free@tavovpn.co.tz'");
        const QJsonObject expired = account(free_);
        QCOMPARE(expired["plan"]["name"].toString(), QString("Free"));
        QVERIFY(expired.contains("free") && !expired.contains("trial"));
        QCOMPARE(fixture_.api->post("rewards", {{"action", "start_trial"}}, free_).code(),
                 QString("trial_used"));

        // A freshly registered account has not confirmed its e-mail address, and that alone must
        // stop the trial.
        const Reply reg =
            fixture_.api->post("app-register", withDevice({{"name", "Halima"},
                                                           {"email", "halima@example.co.tz"},
                                                           {"password", "halima-pass"}}));
        QCOMPARE(
            fixture_.api->post("rewards", {{"action", "start_trial"}}, reg.json["token"].toString())
                .code(),
            QString("email_unverified"));
    }

    void favorites() {
        // Reads the flag from a new account reply, so it proves the change was stored. A server
        // missing from the list also gives false.
        auto favorite = [&](int id) {
            for (const QJsonValue& s : account(demo_)["servers"].toArray())
                if (s["id"].toInt() == id)
                    return s["favorite"].toBool();
            return false;
        };
        const bool before = favorite(4);
        // Starting from false this sends on, off, on, on. The repeated value shows that the call
        // sets the flag and does not toggle it. Ending on true matters for the last check, which
        // would prove nothing if demo had no favourite either.
        for (bool on : {!before, before, true, true}) {
            const Reply r = fixture_.api->post(
                "servers", {{"action", "favorite"}, {"server_id", 4}, {"on", on}}, demo_);
            QVERIFY2(r.ok(), r.raw);
            QCOMPARE(r.json["favorite"].toBool(), on);
            QCOMPARE(favorite(4), on);
        }
        const Reply missing = fixture_.api->post(
            "servers", {{"action", "favorite"}, {"server_id", 999}, {"on", true}}, demo_);
        QCOMPARE(missing.status, 404);
        // Favourites belong to their account.
        bool freeHasIt = false;
        for (const QJsonValue& s : account(empty_)["servers"].toArray())
            freeHasIt |= s["id"].toInt() == 4 && s["favorite"].toBool();
        QVERIFY(!freeHasIt);
    }

    // The rows run in order and share account state, so they can't be reordered freely. For a
    // refused change, level is what the account had before: "unknown level" expects "off" because
    // the row above set it, and the child stays at "family" until the row with the right PIN.
    void threatLevel_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("level"); // the level the account has afterwards
        QTest::newRow("pro blocks ads") << "demo" << QJsonObject{{"level", "ads"}} << 200 << ""
                                        << "ads";
        QTest::newRow("pro turns it off") << "demo" << QJsonObject{{"level", "off"}} << 200 << ""
                                          << "off";
        QTest::newRow("unknown level")
            << "demo" << QJsonObject{{"level", "max"}} << 400 << "invalid"
            << "off";
        QTest::newRow("free may not block ads")
            << "empty" << QJsonObject{{"level", "ads"}} << 403 << "plan_required"
            << "malware";
        QTest::newRow("free may turn it off")
            << "empty" << QJsonObject{{"level", "off"}} << 200 << ""
            << "off";
        QTest::newRow("child without PIN")
            << "child" << QJsonObject{{"level", "off"}} << 403 << "parental_pin"
            << "family";
        QTest::newRow("child with wrong PIN")
            << "child" << QJsonObject{{"level", "off"}, {"parental_pin", "0000"}} << 403
            << "parental_pin"
            << "family";
        QTest::newRow("child with PIN")
            << "child" << QJsonObject{{"level", "malware"}, {"parental_pin", "2468"}} << 200 << ""
            << "malware";
    }

    void threatLevel() {
        QFETCH(QString, who);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, level);
        const QString token = who == "demo" ? demo_ : who == "child" ? child_ : empty_;
        // QFETCH made a local copy of the row's object, so adding the action here does not alter
        // the table.
        body["action"] = "threat";
        const Reply r = fixture_.api->post("settings", body, token);
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
        if (status == 200)
            QCOMPARE(r.json["threat_protection"]["level"].toString(), level);
        // Checked after refusals too, to show that a rejected request left the level unchanged.
        QCOMPARE(account(token)["threat_protection"]["level"].toString(), level);
    }

    // The counts follow from the friends list. For Neema all five joined; Peter, Salma and Amina
    // paid, but Peter is capped and earns nothing, so the days are 30 + 30 = 60. Names with tags
    // are expected back unaltered. These totals must be checked before the next test adds a friend
    // to NEEMA7.
    void invitationOverview_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("counts");   // joined, paid, days earned
        QTest::addColumn<QStringList>("friends"); // "name|status|days", newest first
        QTest::newRow("Neema") << "demo"
                               << "NEEMA7" << QList<int>{5, 3, 60}
                               << QStringList{"Grace K.|joined|0", "<b>Daudi</b> S.|joined|0",
                                              "Peter M.|capped|0", "Salma A.|rewarded|30",
                                              "Amina J.|rewarded|30"};
        QTest::newRow("Juma") << "free"
                              << "JUMA42" << QList<int>{3, 1, 30}
                              << QStringList{"Zuhura M.|joined|0", "<i>Kelvin</i> S.|joined|0",
                                             "Hamisi O.|rewarded|30"};
        QTest::newRow("nobody invited") << "child"
                                        << "AMANI5" << QList<int>{0, 0, 0} << QStringList{};
    }
    void invitationOverview() {
        QFETCH(QString, who);
        QFETCH(QString, code);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, friends);
        const QString token = who == "demo" ? demo_ : who == "free" ? free_ : child_;
        const Reply r = fixture_.api->post("rewards", {{"action", "overview"}}, token);
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["code"].toString(), code);
        QCOMPARE(r.json["friend_trial_days"].toInt(), 14);
        QCOMPARE(r.json["reward_days"].toInt(), 30);
        QCOMPARE(r.json["joined"].toInt(), counts[0]);
        QCOMPARE(r.json["paid"].toInt(), counts[1]);
        QCOMPARE(r.json["days_earned"].toInt(), counts[2]);
        QStringList got;
        for (const QJsonValue& f : r.json["friends"].toArray())
            got << QStringLiteral("%1|%2|%3")
                       .arg(f["name"].toString(), f["status"].toString())
                       .arg(f["reward_days"].toInt());
        QCOMPARE(got, friends);
        const QString text = r.json["share_text"].toString();
        // The link ends the text with the code and nothing after it, so finding the code followed
        // by a space proves that the sentence itself names it too.
        QVERIFY2(text.startsWith("Join me on TavoVPN") && text.contains(code + " ") &&
                     text.contains("14 days") &&
                     text.endsWith("https://tavovpn.co.tz/download?ref=" + code),
                 qPrintable(text));
        const Reply sw = fixture_.api->post("rewards", {{"action", "overview"}}, token, "sw");
        const QString swText = sw.json["share_text"].toString();
        QVERIFY2(swText.startsWith("Jiunge nami") && swText.contains(code + " ") &&
                     swText.contains("siku 14"),
                 qPrintable(swText));
    }

    // The code is sent in lower case and must still match NEEMA7, whose owner is the demo account.
    // Its joined count goes from 5 to 6 with Rose at the top, and she is offered 14 trial days
    // against 7 for someone registering without a code.
    void friendJoiningWithTheCodeGetsTheLongerTrial() {
        const Reply r =
            fixture_.api->post("app-register", withDevice({{"name", "Rose Swai"},
                                                           {"email", "rose@example.co.tz"},
                                                           {"password", "rose-pass-1"},
                                                           {"referral_code", "neema7"}},
                                                          "rose-phone"));
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(account(r.json["token"].toString())["trial"]["days"].toInt(), 14);
        const Reply overview = fixture_.api->post("rewards", {{"action", "overview"}}, demo_);
        QCOMPARE(overview.json["joined"].toInt(), 6);
        QCOMPARE(overview.json["friends"][0]["name"].toString(), QString("Rose S."));
        QCOMPARE(overview.json["friends"][0]["status"].toString(), QString("joined"));

        const Reply plain =
            fixture_.api->post("app-register", withDevice({{"name", "Neema Two"},
                                                           {"email", "n2@example.co.tz"},
                                                           {"password", "n2-pass-12"}},
                                                          "n2-phone"));
        QVERIFY2(plain.ok(), plain.raw);
        QCOMPARE(account(plain.json["token"].toString())["trial"]["days"].toInt(), 7);
    }

    void ipCheckWithoutATunnel() {
        // The empty token stands for a caller who is not signed in; the check must answer the same
        // either way.
        for (const QString& token : {QString(), demo_}) {
            const Reply r = fixture_.api->post("ip-check", {}, token);
            QVERIFY2(r.ok(), r.raw);
            QCOMPARE(r.json["status"].toString(), QString("leaking"));
            QCOMPARE(r.json["protected"], QJsonValue(false));
            QCOMPARE(r.json["ip"].toString(), QString("127.0.0.1"));
            QVERIFY(!r.message().isEmpty());
        }
    }

    void parentalPin() {
        QVERIFY(fixture_.api->post("parental-pin", {{"pin", "2468"}}, child_).ok());
        const Reply wrong = fixture_.api->post("parental-pin", {{"pin", "1111"}}, child_);
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.code(), QString("parental_pin"));
        // Even the right digits are refused on an account without parental control, with a code of
        // its own so it can't be mistaken for a wrong PIN.
        QCOMPARE(fixture_.api->post("parental-pin", {{"pin", "2468"}}, demo_).code(),
                 QString("parental_off"));
        QCOMPARE(fixture_.api->post("parental-pin", {}, child_).status, 400);
    }

    // Last: it locks the child's PIN for a while.
    void wrongPinsLockThePin() {
        // The wrong PIN tried in parentalPin may still be counted; without this success the lock
        // could come before the fifth try below.
        QVERIFY(
            fixture_.api->post("parental-pin", {{"pin", "2468"}}, child_).ok()); // starts the count
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_).status, 403);
        QCOMPARE(fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_).status, 429);
        // While the lock lasts even the right PIN is refused, so guessing on gives no hint.
        const Reply locked = fixture_.api->post("parental-pin", {{"pin", "2468"}}, child_);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.code(), QString("parental_pin"));
        QVERIFY(locked.message().contains("5"));
        // Once the lock has passed, the next five wrong PINs lock for twice as long.
        sql("UPDATE accounts SET pin_locked_until = 0 WHERE email = 'child@tavovpn.co.tz'");
        // Clearing the lock time allows five new tries but does not forget the earlier lock, so
        // the period goes from 5 to 10.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_).status, 403);
        const Reply longer = fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_);
        QCOMPARE(longer.status, 429);
        QVERIFY2(longer.message().contains("10"), qPrintable(longer.message()));
        // The right PIN, once allowed again, starts the periods afresh.
        sql("UPDATE accounts SET pin_locked_until = 0 WHERE email = 'child@tavovpn.co.tz'");
        QVERIFY(fixture_.api->post("parental-pin", {{"pin", "2468"}}, child_).ok());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_).status, 403);
        // Back to 5 after the right PIN; had the doubling gone on, the message would say 20, which
        // has no 5 in it.
        QVERIFY(
            fixture_.api->post("parental-pin", {{"pin", "9999"}}, child_).message().contains("5"));
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestServiceRewards)
#include "tst_service_rewards.moc"
