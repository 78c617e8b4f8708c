// The account's devices: the list and the plan's limit, renaming, removing (with the parental
// PIN where the account needs it), and lookups that stay within the caller's account.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>

namespace {
// Makes a fresh X25519 public key in base64, 44 characters for the 32 bytes. The private half is
// dropped on return, so the key can be registered as a peer but no tunnel can be opened with it.
QString newPublicKey() {
    unsigned char priv[32], pub[32];
    randombytes_buf(priv, sizeof priv);
    crypto_scalarmult_base(pub, priv);
    return QByteArray(reinterpret_cast<char*>(pub), 32).toBase64();
}
} // namespace

// Nearly all the tests share one running service and its database, and Qt Test runs the slots in
// the order they are declared, so what one test leaves behind the next one sees. The exact counts
// in the first test hold only because no other test has signed in or removed anything yet.
class TestServiceDevices : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Sign-in tokens for the three seeded accounts, one device each. Tests that remove or sign out
    // a device make their own sign-in, so that these keep working; where free_ does lose its
    // device, it is replaced.
    QString demo_, free_, child_;

    // QVERIFY2 expands to a bare return, which would not compile in a function that returns a
    // value, hence the lambda. A failed request is recorded as a test failure, but the helper
    // still goes on and returns whatever JSON came back.
    QJsonObject list(const QString& token) {
        const Reply r = fixture_.api->post("devices", {{"action", "list"}}, token);
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json;
    }
    // Returns the first match, or an empty object when there is none. Names are not unique, since
    // a new sign-in is called TEST-PC, so look up only names that one device has.
    static QJsonObject byName(const QJsonObject& answer, const QString& name) {
        for (const QJsonValue& d : answer["devices"].toArray())
            if (d["name"].toString() == name)
                return d.toObject();
        return {};
    }
    // Comparing with QJsonValue(true) is strict: a missing field or a 1 does not match, so a
    // service that left this_device out would give an empty object here.
    static QJsonObject thisDevice(const QJsonObject& answer) {
        for (const QJsonValue& d : answer["devices"].toArray())
            if (d["this_device"] == QJsonValue(true))
                return d.toObject();
        return {};
    }
    // Gives 0 when the name is not listed, because the id of an empty object reads as 0. Callers
    // test for more than 0 before relying on the row.
    static qint64 rowOf(const QJsonObject& answer, const QString& name) {
        return byName(answer, name)["id"].toInteger();
    }
    // Reads the service's database file directly, for facts the API answers used here do not show,
    // such as leftover peers. A connection is opened for each call, while the service is running.
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) {
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath());
        return dbScalar(db, sql, binds);
    }
    // Changes the database behind the service's back, to restore state between tests. Binds fill
    // the question marks in order. A failure here returns only from this helper, so the calling
    // test is marked failed but runs on.
    void sql(const QString& statement, const QVariantList& binds = {}) {
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(statement));
    }
    // Hands back the whole reply instead of checking it, since callers expect a refusal as often
    // as a success.
    Reply connectVia(const QString& token) {
        return fixture_.api->post("vpn", {{"action", "connect"}, {"server_id", 1}}, token);
    }

private slots:
    void initTestCase() {
        // If this check fails, Qt Test skips every test in the class, so none of them runs with
        // empty tokens.
        QVERIFY2(fixture_.start({"demo", "free", "child"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
        child_ = fixture_.token("child");
    }

    void listShowsTheDevicesAndTheLimit() {
        const QJsonObject demo = list(demo_);
        QCOMPARE(demo["device_limit"].toInt(), 5);
        const QJsonArray devices = demo["devices"].toArray();
        // The three seeded devices looked up below, plus the one the fixture signed in. Four is
        // within the limit of five, so the TV is not marked as over it.
        QCOMPARE(devices.size(), 4);
        // The most recently used first: the one signing in now.
        QCOMPARE(devices.at(0)["this_device"], QJsonValue(true));
        QCOMPARE(devices.at(0)["name"].toString(), QString("TEST-PC"));
        const QJsonObject tv = byName(demo, "TV ya sebuleni");
        QCOMPARE(tv["platform"].toString(), QString("tv"));
        QCOMPARE(tv["os_detail"].toString(), QString("Android TV 11"));
        QCOMPARE(tv["this_device"], QJsonValue(false));
        QCOMPARE(tv["over_limit"], QJsonValue(false));
        // Checks only the form, a date and time down to the minute, as in 2024-01-31 09:05. The
        // anchors refuse seconds or a time zone after it.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$)")
                    .match(tv["last_used_at"].toString())
                    .hasMatch());
        QVERIFY(!byName(demo, "Samsung Galaxy A14").isEmpty());
        QVERIFY(!byName(demo, "NEEMA-LAPTOP").isEmpty());

        // One device allowed: the other two are over the limit.
        const QJsonObject free = list(free_);
        QCOMPARE(free["device_limit"].toInt(), 1);
        QStringList over;
        for (const QJsonValue& d : free["devices"].toArray())
            if (d["over_limit"] == QJsonValue(true))
                over << d["name"].toString();
        // The comparison is ordered, so this fixes the order of the list as well as which devices
        // are over.
        QCOMPARE(over, (QStringList{"Tecno Spark 10", "JUMA-PC"}));
        QCOMPARE(thisDevice(free)["over_limit"], QJsonValue(false));
        QCOMPARE(fixture_.api->post("devices", {{"action", "list"}}).status, 401);
    }

    void deviceOverTheLimitCannotConnect() {
        // The two sign-ins differ in their last argument, and the service must treat them as two
        // devices: below, one is over the limit and the other is not.
        const QString first = fixture_.api->login("free@tavovpn.co.tz", "free12345", "limit-first");
        const QString second =
            fixture_.api->login("free@tavovpn.co.tz", "free12345", "limit-second");
        // Signing in is use: the newest sign-in takes the one place.
        QCOMPARE(thisDevice(list(first))["over_limit"], QJsonValue(true));
        QCOMPARE(thisDevice(list(second))["over_limit"], QJsonValue(false));
        const Reply refused = connectVia(first);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), QString("device_limit"));
        QVERIFY(refused.message().contains("1"));
        // The limit has to hold for creating a peer too, or a device could get round the refused
        // connection. The key is well formed, so the limit is the only reason left to refuse.
        const Reply peer = fixture_.api->post(
            "wg-peer", {{"action", "create"}, {"server_id", 1}, {"public_key", newPublicKey()}},
            first);
        QCOMPARE(peer.code(), QString("device_limit"));
        QVERIFY2(connectVia(second).ok(), "the device within the limit connects");

        // Removing the others frees the place.
        for (const QJsonValue& d : list(first)["devices"].toArray())
            if (d["this_device"] != QJsonValue(true))
                QVERIFY(fixture_.api
                            ->post("devices", {{"action", "remove"}, {"device_id", d["id"]}}, first)
                            .ok());
        QVERIFY2(connectVia(first).ok(), "alone on the account");
        // The loop above also removed the device that free_ was signed in on, which ended that
        // token. Later tests use free_, so it needs a new sign-in.
        free_ = fixture_.api->login("free@tavovpn.co.tz", "free12345");
    }

    // The stored column is read only for rows that expect 200; refused rows leave it empty. The
    // two rows of letters mark the edge: 60 are accepted and 61 are not. An Undefined name means
    // the key is left out of the request.
    void rename_data() {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trimmed") << QJsonValue("  Neema's phone  ") << 200 << "Neema's phone";
        QTest::newRow("markup stays text")
            << QJsonValue("<b>Simu</b> & TV") << 200 << "<b>Simu</b> & TV";
        QTest::newRow("blank") << QJsonValue("   ") << 400 << "";
        QTest::newRow("empty") << QJsonValue("") << 400 << "";
        QTest::newRow("60 letters") << QJsonValue(QString(60, 'a')) << 200 << QString(60, 'a');
        QTest::newRow("61 letters") << QJsonValue(QString(61, 'a')) << 400 << "";
        QTest::newRow("not text") << QJsonValue(7) << 400 << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 400 << "";
    }
    void rename() {
        QFETCH(QJsonValue, name);
        QFETCH(int, status);
        QFETCH(QString, stored);
        const QString token =
            fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "rename-device");
        const qint64 id = thisDevice(list(token))["id"].toInteger();
        QJsonObject body{{"action", "rename"}, {"device_id", id}};
        if (!name.isUndefined())
            body.insert("name", name);
        const Reply r = fixture_.api->post("devices", body, token);
        QCOMPARE(r.status, status);
        const QString now = thisDevice(list(token))["name"].toString();
        if (status == 200)
            QCOMPARE(now, stored);
        else
            QCOMPARE(r.code(), QString("invalid"));
        // A refusal leaves the name (each row signs in afresh, which names the device TEST-PC).
        if (status != 200)
            QCOMPARE(now, QString("TEST-PC"));
    }

    void idsOfOtherAccountsAreNotFound_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("rename") << "rename";
        QTest::newRow("remove") << "remove";
    }
    void idsOfOtherAccountsAreNotFound() {
        QFETCH(QString, action);
        const QJsonObject demo = list(demo_);
        const qint64 tv = rowOf(demo, "TV ya sebuleni");
        // 1073741824, far above any row this small database reaches. A real id of another account
        // and an id that does not exist must get the same answer, so that a caller cannot find out
        // which ids are in use.
        const qint64 unknown = 1 << 30;
        for (const qint64 id : {tv, unknown}) {
            const Reply r = fixture_.api->post(
                "devices", {{"action", action}, {"device_id", id}, {"name", "Mine now"}}, free_);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.code(), QString("not_found"));
        }
        // Neema's TV is as it was: named, and still signed in.
        QCOMPARE(byName(list(demo_), "TV ya sebuleni")["id"].toInteger(), tv);
    }

    // Each row is wrong in one way, and an unknown action has its own code. An id must be a whole
    // JSON number: "1" is not converted, and 1.5 is not rounded to some device's row. The last row
    // has a valid name, so only the id can be at fault.
    void badRequests_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("no action") << QJsonObject{} << "invalid";
        QTest::newRow("unknown action") << QJsonObject{{"action", "wipe"}} << "action";
        QTest::newRow("remove without an id") << QJsonObject{{"action", "remove"}} << "invalid";
        QTest::newRow("id as text")
            << QJsonObject{{"action", "remove"}, {"device_id", "1"}} << "invalid";
        QTest::newRow("id with a fraction")
            << QJsonObject{{"action", "rename"}, {"device_id", 1.5}, {"name", "x"}} << "invalid";
    }
    void badRequests() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const Reply r = fixture_.api->post("devices", body, demo_);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), code);
    }

    void removingAnotherDeviceEndsItsSignInConnectionAndPeers() {
        const QString other =
            fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "removed-device");
        // The device is given a peer and an open connection first; without them the zero counts
        // further down would prove nothing.
        QVERIFY(fixture_.api
                    ->post("wg-peer",
                           {{"action", "create"}, {"server_id", 3}, {"public_key", newPublicKey()}},
                           other)
                    .ok());
        QVERIFY(connectVia(other).ok());
        // Has to be read before the removal, because the device's token stops working with it.
        const qint64 id = thisDevice(list(other))["id"].toInteger();
        const Reply r =
            fixture_.api->post("devices", {{"action", "remove"}, {"device_id", id}}, demo_);
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["signed_out"], QJsonValue(false));
        QCOMPARE(fixture_.api->post("account", {}, other).code(), QString("token"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM peers WHERE device_row = ?", {id}).toInt(), 0);
        // Unlike peers, which must be gone altogether, connection rows may stay as long as
        // ended_at is set, so only open ones are counted.
        QCOMPARE(scalar("SELECT COUNT(*) FROM connections WHERE device_row = ? AND ended_at IS "
                        "NULL",
                        {id})
                     .toInt(),
                 0);
        for (const QJsonValue& d : list(demo_)["devices"].toArray())
            QVERIFY(d["id"].toInteger() != id);
        // Gone from the list, it is not found a second time.
        QCOMPARE(
            fixture_.api->post("devices", {{"action", "remove"}, {"device_id", id}}, demo_).status,
            404);
        // The caller stays signed in.
        QVERIFY(fixture_.api->post("account", {}, demo_).ok());
    }

    void removingThisDeviceSignsItOut() {
        // Uses a sign-in of its own, because the removal ends the caller's token and demo_ is
        // still needed afterwards.
        const QString token =
            fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "self-removed");
        const qint64 id = thisDevice(list(token))["id"].toInteger();
        const Reply r =
            fixture_.api->post("devices", {{"action", "remove"}, {"device_id", id}}, token);
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["signed_out"], QJsonValue(true));
        QCOMPARE(fixture_.api->post("devices", {{"action", "list"}}, token).code(),
                 QString("token"));
    }

    void signedOutDevicesLeaveTheList() {
        const QString token = fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "logged-out");
        // Counted after the extra sign-in, so the new device is included and logging out must
        // bring the number down by exactly one.
        const int before = list(demo_)["devices"].toArray().size();
        QVERIFY(fixture_.api->post("app-logout", {}, token).ok());
        QCOMPARE(list(demo_)["devices"].toArray().size(), before - 1);
    }

    // The refused rows come first because the last one really removes the tablet. The spaces
    // around 2468 must be trimmed before the PIN is compared.
    void removalNeedsTheParentalPin_data() {
        QTest::addColumn<QJsonValue>("pin");
        QTest::addColumn<int>("status");
        QTest::newRow("no PIN") << QJsonValue(QJsonValue::Undefined) << 403;
        QTest::newRow("wrong PIN") << QJsonValue("1111") << 403;
        QTest::newRow("right PIN") << QJsonValue(" 2468 ") << 200;
    }
    void removalNeedsTheParentalPin() {
        QFETCH(QJsonValue, pin);
        QFETCH(int, status);
        const QJsonObject before = list(child_);
        const qint64 tablet = rowOf(before, "Amani's tablet");
        // Without this check a missing tablet would send id 0, and the reply would say nothing
        // about the PIN.
        QVERIFY(tablet > 0);
        QJsonObject body{{"action", "remove"}, {"device_id", tablet}};
        if (!pin.isUndefined())
            body.insert("parental_pin", pin);
        const Reply r = fixture_.api->post("devices", body, child_);
        QCOMPARE(r.status, status);
        if (status != 200) {
            QCOMPARE(r.code(), QString("parental_pin"));
            QCOMPARE(list(child_)["devices"].toArray().size(), before["devices"].toArray().size());
        } else {
            QVERIFY(byName(list(child_), "Amani's tablet").isEmpty());
            // The seeded tablet comes back for the next run of the rows.
            sql("INSERT INTO tokens (token_hash, account_id, device_row, created_at, expires_at) "
                "VALUES ('seed-again', (SELECT account_id FROM devices WHERE id = ?), ?, 0, ?)",
                {tablet, tablet, QDateTime::currentSecsSinceEpoch() + 3600});
        }
    }

    void wrongPinsThroughRemovalLockThePin() {
        const qint64 tablet = rowOf(list(child_), "Amani's tablet");
        QVERIFY(tablet > 0);
        auto remove = [&](const QString& pin) {
            return fixture_.api->post(
                "devices", {{"action", "remove"}, {"device_id", tablet}, {"parental_pin", pin}},
                child_);
        };
        // Four wrong PINs get 403 and the fifth gets 429. That holds only if the failure count
        // starts at zero: one left over from the rows above would bring the lock a try sooner.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(remove("9999").status, 403);
        QCOMPARE(remove("9999").status, 429);
        // Locked: even the right PIN removes nothing now.
        const Reply locked = remove("2468");
        QCOMPARE(locked.status, 429);
        // The code is the same as for a wrong PIN; only the status, 429 against 403, tells the two
        // apart.
        QCOMPARE(locked.code(), QString("parental_pin"));
        QVERIFY(!byName(list(child_), "Amani's tablet").isEmpty());
        // Clears the lock, the number of lockouts and the failures together, so the shared child
        // account is usable again by whatever runs after this.
        sql("UPDATE accounts SET pin_locked_until = 0, pin_lockouts = 0, pin_failures = 0 "
            "WHERE email = 'child@tavovpn.co.tz'");
    }

    // A database from before plans had a device limit (and invitations their rewards) gains
    // the columns, with the demo limits.
    void olderDatabaseGainsTheDeviceLimit() {
        // Declared before the services, so it is destroyed after them and the folder is deleted
        // only once they are gone.
        QTemporaryDir dir;
        const QString path = dir.filePath("old.db");
        {
            // Starting once creates a complete current database, which the next block then takes
            // back to the older form. The service is stopped first so that it does not hold the
            // file meanwhile.
            LocalService first({"--db", path});
            QVERIFY(first.start());
            QVERIFY(first.stop());
        }
        {
            QSqlDatabase db = openServiceDb(path, true);
            QSqlQuery q(db);
            QVERIFY(q.exec("ALTER TABLE plans DROP COLUMN device_limit"));
            QVERIFY(q.exec("ALTER TABLE accounts DROP COLUMN referral_paid_at"));
            QVERIFY(q.exec("ALTER TABLE accounts DROP COLUMN referral_reward_days"));
            // The recorded version has to go back along with the columns, so that the file
            // describes itself as old when the second service opens it.
            QVERIFY(q.exec("UPDATE meta SET value = '2' WHERE key = 'schema_version'"));
            db.close();
        }
        LocalService second({"--db", path});
        QVERIFY(second.start());
        Api api(second.baseUrl());
        const QString token = api.login("free@tavovpn.co.tz", "free12345");
        const Reply r = api.post("devices", {{"action", "list"}}, token);
        QVERIFY2(r.ok(), r.raw);
        // A column merely added with a default of 0 would fail here: the plan's limit of 1 has to
        // be filled in as well.
        QCOMPARE(r.json["device_limit"].toInt(), 1);
        // Covers the two invitation columns, which the device list does not show.
        const Reply rewards = api.post("rewards", {{"action", "overview"}}, token);
        QVERIFY2(rewards.ok(), rewards.raw);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServiceDevices)
#include "tst_service_devices.moc"
