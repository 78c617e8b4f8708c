// Connections (free sessions, Dharura, paid plans) and WireGuard peers.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>
#include <sodium.h>

namespace {
// Makes an X25519 key pair and returns the public half in base64; the private half goes out only
// if the caller passes a pointer. Any 32 random bytes will do as a private key, since libsodium
// sets the required bits itself. sodium_init() must have run before.
QString newPublicKey(QString* privateKey = nullptr) {
    unsigned char priv[32], pub[32];
    randombytes_buf(priv, sizeof priv);
    crypto_scalarmult_base(pub, priv);
    if (privateKey)
        *privateKey = QByteArray(reinterpret_cast<char*>(priv), 32).toBase64();
    // The length is given explicitly because a key may contain zero bytes, which would cut off a
    // text conversion.
    return QByteArray(reinterpret_cast<char*>(pub), 32).toBase64();
}

// 32 bytes in base64 are 43 characters and one "=". This checks only the form and decodes nothing.
bool isKeyForm(const QString& v) {
    static const QRegularExpression re("^[A-Za-z0-9+/]{43}=$");
    return re.match(v).hasMatch();
}

// True if each character is in allowed or belongs to a class switched on by the flags; letters are
// limited to ASCII. An empty text passes, so acceptedConfig turns away empty values before it gets
// here.
bool onlyChars(const QString& v, const QString& allowed, bool letters, bool digits) {
    for (QChar c : v) {
        const bool ok = allowed.contains(c) || (letters && c.isLetter() && c.unicode() < 128) ||
                        (digits && c.isDigit());
        if (!ok)
            return false;
    }
    return true;
}

// The client's and helper's acceptance rules for a tunnel configuration text.
bool acceptedConfig(const QString& text, QString* why) {
    // Stores the reason and returns false, so a refusal is a single return statement. The caller's
    // why must point to a string and is left untouched on success.
    auto no = [&](const QString& reason) {
        *why = reason;
        return false;
    };
    // The limit is on UTF-8 bytes, not on QString's UTF-16 units, so non-ASCII text reaches it
    // sooner than its length suggests.
    if (text.isEmpty() || text.toUtf8().size() > 16384)
        return no("size");
    int interfaces = 0, peers = 0;
    enum { None, Interface, Peer } section = None;
    bool privateKey = false, peerKey = false;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line == "[Interface]") {
            // The increment comes after the test: the first header sees 0 and passes, a second
            // sees 1 and is refused. A header after any peer is refused too.
            if (interfaces++ || peers)
                return no("interface");
            section = Interface;
            continue;
        }
        if (line == "[Peer]") {
            // A peer needs an interface before it, and the previous peer must have given its key
            // before a new one starts. The eighth peer raises the count to 8 and passes; the ninth
            // makes it 9 and fails.
            if (!interfaces || (peers && !peerKey) || ++peers > 8)
                return no("peer");
            section = Peer;
            // Cleared so that the key of the previous peer does not count for this one. The last
            // peer has no header after it, so the final check covers that one.
            peerKey = false;
            continue;
        }
        // Splits at the first "=" only. A base64 key ends in "=" itself, and that one has to stay
        // in the value.
        const int eq = line.indexOf('=');
        if (section == None || eq < 0)
            return no("line " + line);
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (value.isEmpty() || value.size() > 512)
            return no("value " + key);
        // Starts as false, so an unknown setting, or a known one in the wrong section, falls
        // through the chain and is refused.
        bool ok = false;
        if (section == Interface && key == "PrivateKey")
            ok = privateKey = isKeyForm(value);
        else if (section == Interface && key == "Address")
            ok = onlyChars(value, "abcdefABCDEF.:/, ", false, true);
        else if (section == Interface && key == "DNS")
            ok = onlyChars(value, ".:-, ", true, true);
        else if (section == Interface && key == "MTU")
            ok = value.size() <= 6 && onlyChars(value, "", false, true) && value.toInt() >= 576 &&
                 value.toInt() <= 9000;
        else if (section == Peer && key == "PublicKey")
            ok = peerKey = isKeyForm(value);
        else if (section == Peer && key == "PresharedKey")
            ok = isKeyForm(value);
        else if (section == Peer && key == "AllowedIPs")
            ok = onlyChars(value, "abcdefABCDEF.:/, ", false, true);
        else if (section == Peer && key == "Endpoint")
            ok = onlyChars(value, ".:-[]", true, true) && value.contains(':');
        else if (section == Peer && key == "PersistentKeepalive")
            ok = value.size() <= 6 && onlyChars(value, "", false, true) && value.toInt() <= 65535;
        if (!ok)
            return no("setting " + key);
    }
    // Second headers were refused on the way, so the interface count can only be 0 or 1 here.
    // peerKey speaks for the last peer; earlier ones were checked when the next header came.
    if (interfaces != 1 || !peers || !privateKey || !peerKey)
        return no("incomplete");
    return true;
}
} // namespace

// Drives one running service as three accounts and reads or edits its database where the replies
// are not enough. The slots run in declaration order and leave state behind: the emergency session
// is used up once, and peers stay stored. Tests that open a connection on the paid account close
// it again, so the next one starts disconnected.
class TestServiceVpn : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Tokens for a paid plan, a free plan with data left and a free plan whose data is used up, in
    // that order.
    QString demo_, free_, empty_;

    // Fetches the account afresh on each call. The const return type makes indexing the result use
    // the read-only operator[]; on a non-const object a missing key would be inserted.
    const QJsonObject account(const QString& token) {
        const Reply r = fixture_.api->post("account", {}, token);
        // QVERIFY2 contains a plain return, which does not compile in a function that returns a
        // value. Inside the lambda it does, and a failure is recorded while the helper goes on to
        // return the reply.
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json;
    }

    // The list entry as this account sees it, which matters for denied_reason. An unknown id gives
    // an empty object, so fields read from it are empty as well.
    QJsonObject server(const QString& token, int id) {
        for (const QJsonValue& s : account(token)["servers"].toArray())
            if (s["id"].toInt() == id)
                return s.toObject();
        return {};
    }

    // Sends the emergency key only when asked for, so ordinary calls test the request without it.
    const Reply connect(const QString& token, int serverId, bool emergency = false) {
        QJsonObject body{{"action", "connect"}, {"server_id", serverId}};
        if (emergency)
            body["emergency"] = true;
        return fixture_.api->post("vpn", body, token);
    }

    // Builds a valid request for a peer and then lets extra overwrite single fields, so a test can
    // spoil one of them and keep the rest correct.
    const Reply peer(const QString& token, int serverId, const QString& publicKey,
                     const QJsonObject& extra = {}) {
        QJsonObject body{{"action", "create"},
                         {"server_id", serverId},
                         {"public_key", publicKey},
                         {"tunnel_mode", "full"},
                         {"protocol", "wireguard"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body[it.key()] = it.value();
        return fixture_.api->post("wg-peer", body, token);
    }

    // Changes the service's database behind its back, mostly to move a session in time instead of
    // waiting for it. The binds fill the question marks in order.
    void sql(const QString& statement, const QVariantList& binds = {}) {
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(statement));
    }

private slots:
    void initTestCase() {
        // Must come before newPublicKey(). It returns 1 if the library was already set up, so only
        // a negative value is a failure.
        QVERIFY(sodium_init() >= 0);
        QVERIFY2(fixture_.start({"demo", "free", "empty"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
        empty_ = fixture_.token("empty");
    }

    void paidPlanHasNoSessionLimit() {
        const Reply r = connect(demo_, 2);
        QVERIFY2(r.ok(), r.raw);
        QVERIFY(r.json["connection"].isObject());
        // isNull() is false for a missing key, so this demands that ends_in is present and null,
        // which stands for no time limit.
        QVERIFY(r.json["connection"]["ends_in"].isNull());
        QVERIFY(!r.json.contains("free"));

        const Reply status = fixture_.api->post("vpn", {{"action", "status"}}, demo_);
        QCOMPARE(status.json["connection"]["server_id"].toInt(), 2);
        QVERIFY(status.json["connection"]["ends_in"].isNull());

        // The same check is made while connected and again after disconnecting, so the change from
        // "protected" to "leaking" can only come from the connection.
        const Reply ip = fixture_.api->post("ip-check", {}, demo_);
        QCOMPARE(ip.json["status"].toString(), QString("protected"));
        QCOMPARE(ip.json["protected"], QJsonValue(true));
        QCOMPARE(ip.json["server"]["id"].toInt(), 2);
        QVERIFY(ip.json["ip"].toString() != "127.0.0.1");

        QVERIFY(fixture_.api->post("vpn", {{"action", "disconnect"}}, demo_).ok());
        QVERIFY(
            fixture_.api->post("vpn", {{"action", "status"}}, demo_).json["connection"].isNull());
        QCOMPARE(fixture_.api->post("ip-check", {}, demo_).json["status"].toString(),
                 QString("leaking"));
        // The server just used comes first in the list, although the connection has already ended.
        QCOMPARE(account(demo_)["recent_server_ids"].toArray().first().toInt(), 2);
    }

    void refusedServers_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("serverId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("premium on the free plan") << "free" << 6 << 403 << "server_denied";
        QTest::newRow("not ready") << "demo" << 9 << 409 << "server_not_ready";
        QTest::newRow("offline") << "demo" << 11 << 409 << "server_offline";
        QTest::newRow("unknown") << "demo" << 999 << 404 << "server_not_found";
    }

    void refusedServers() {
        QFETCH(QString, who);
        QFETCH(int, serverId);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString token = who == "free" ? free_ : demo_;
        // Connecting and creating a peer must refuse a server with the same status and code,
        // otherwise a client could get a tunnel to a server it may not connect to.
        for (const Reply& r : {connect(token, serverId), peer(token, serverId, newPublicKey())}) {
            QCOMPARE(r.status, status);
            QCOMPARE(r.code(), code);
            QVERIFY(!r.message().isEmpty());
        }
        // The refusal and the server list must give the same explanation, in the same words.
        if (code == "server_denied")
            QCOMPARE(connect(token, serverId).message(),
                     server(token, serverId)["denied_reason"].toString());
    }

    void freeSessionEndsAndUsesTheBundle() {
        const Reply r = connect(free_, 1);
        QVERIFY2(r.ok(), r.raw);
        const int minutes = r.json["free"]["session_minutes"].toInt();
        QVERIFY(minutes > 0);
        QCOMPARE(r.json["connection"]["ends_in"].toInt(), minutes * 60);
        const double usedAtStart = r.json["free"]["used_mb"].toDouble();

        // Ten minutes into the session the bundle has shrunk.
        sql("UPDATE connections SET started_at = started_at - 600, ends_at = ends_at - 600 "
            "WHERE ended_at IS NULL AND account_id = (SELECT id FROM accounts WHERE email = "
            "'free@tavovpn.co.tz')");
        const Reply mid = fixture_.api->post("vpn", {{"action", "status"}}, free_);
        const int left = mid.json["connection"]["ends_in"].toInt();
        // Start and end were both moved back by 600 seconds, so the length is unchanged and 600
        // seconds are gone. For a 30-minute session the end is at most 1200 seconds away; the
        // lower bound of 1180 leaves 20 seconds for a slow machine.
        QVERIFY2(left <= minutes * 60 - 600 && left > minutes * 60 - 620, mid.raw);
        QVERIFY(mid.json["free"]["used_mb"].toDouble() > usedAtStart + 5);

        // Once its time is up the session is over.
        sql("UPDATE connections SET ends_at = ? WHERE ended_at IS NULL AND account_id = "
            "(SELECT id FROM accounts WHERE email = 'free@tavovpn.co.tz')",
            {QDateTime::currentSecsSinceEpoch() - 1});
        const Reply after = fixture_.api->post("vpn", {{"action", "status"}}, free_);
        QVERIFY2(after.json["connection"].isNull(), after.raw);
        // With data still left, the session must have ended because of its time and not because of
        // an empty bundle.
        QVERIFY(after.json["free"]["remaining_mb"].toDouble() > 0);
    }

    // Has to run before dharuraOnceADay, since it expects the emergency session to be still
    // available. The refusal carries the free and trial details a client needs to offer a way on.
    void usedUpBundleRefusesWithFreeLimit() {
        const Reply r = connect(empty_, 1);
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QString("free_limit"));
        QCOMPARE(r.json["free"]["remaining_mb"].toDouble(), 0.0);
        QCOMPARE(r.json["free"]["emergency_available"], QJsonValue(true));
        QCOMPARE(r.json["trial"]["plan_name"].toString(), QString("Pro"));
        QVERIFY(
            fixture_.api->post("vpn", {{"action", "status"}}, empty_).json["connection"].isNull());
    }

    void dharuraOnceADay() {
        // The same account was refused an ordinary connection; the emergency flag gets it through
        // in spite of the empty bundle.
        const Reply first = connect(empty_, 3, true);
        QVERIFY2(first.ok(), first.raw);
        QCOMPARE(first.json["connection"]["ends_in"].toInt(),
                 first.json["free"]["emergency_minutes"].toInt() * 60);
        QCOMPARE(first.json["connection"]["emergency"], QJsonValue(true));
        QCOMPARE(first.json["free"]["emergency_available"], QJsonValue(false));
        // Closed early so that the refusal below cannot be blamed on an open connection. It also
        // shows that ending the session ahead of time does not give the day's turn back.
        QVERIFY(fixture_.api->post("vpn", {{"action", "disconnect"}}, empty_).ok());

        const Reply second = connect(empty_, 3, true);
        QCOMPARE(second.status, 403);
        QCOMPARE(second.code(), QString("free_limit"));
        QCOMPARE(second.json["free"]["emergency_available"], QJsonValue(false));
        QVERIFY(second.json.contains("trial"));
        QCOMPARE(account(empty_)["free"]["emergency_available"], QJsonValue(false));
    }

    // The second connect comes without a disconnect in between and has to replace the first
    // connection, not fail because of it.
    void switchingServersKeepsOneConnection() {
        QVERIFY(connect(demo_, 1).ok());
        QVERIFY(connect(demo_, 3).ok());
        QCOMPARE(fixture_.api->post("vpn", {{"action", "status"}}, demo_)
                     .json["connection"]["server_id"]
                     .toInt(),
                 3);
        QVERIFY(fixture_.api->post("vpn", {{"action", "disconnect"}}, demo_).ok());
    }

    void peerConfiguration() {
        QString privateKey;
        const QString publicKey = newPublicKey(&privateKey);
        const Reply r = peer(demo_, 1, publicKey);
        QVERIFY2(r.ok(), r.raw);
        const QString config = r.json["tunnel"]["config"].toString();
        // The service receives only the public key, so the text has a placeholder where the
        // private key goes. It must occur exactly once for a simple replacement to give a complete
        // configuration.
        QCOMPARE(config.count("__PRIVATE_KEY__"), 1);
        QString why;
        // replace() changes the string it is called on, so it works on a copy; config keeps the
        // placeholder for the checks below.
        QVERIFY2(acceptedConfig(QString(config).replace("__PRIVATE_KEY__", privateKey), &why),
                 qPrintable(why + "\n" + config));

        // Returns the first value of a setting, or an empty string if the line is missing. The
        // multiline option lets ^ and $ match at each line, so "Address" must begin its line.
        auto setting = [&](const QString& key) {
            const QRegularExpression re("^" + key + " = (.+)$",
                                        QRegularExpression::MultilineOption);
            return re.match(config).captured(1);
        };
        const QJsonObject dar = server(demo_, 1);
        QCOMPARE(setting("Endpoint"), dar["endpoint"].toString());
        QCOMPARE(setting("AllowedIPs"), QString("0.0.0.0/0, ::/0"));
        QVERIFY(!setting("DNS").isEmpty());
        QVERIFY(setting("Address").contains("/32"));
        QVERIFY2(!setting("Address").startsWith(setting("DNS") + "/"), qPrintable(config));

        // The server's own public key, from the key pair the service keeps.
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath());
        const QByteArray serverPrivate = QByteArray::fromBase64(
            dbScalar(db, "SELECT private_key FROM servers WHERE id = 1").toByteArray());
        // libsodium reads 32 bytes from the pointer whatever the array holds, so a shorter key has
        // to stop the test here.
        QCOMPARE(serverPrivate.size(), 32);
        unsigned char pub[32];
        QCOMPARE(crypto_scalarmult_base(
                     pub, reinterpret_cast<const unsigned char*>(serverPrivate.constData())),
                 0);
        // Deriving the public key from the stored private key proves that the two belong together;
        // comparing only with the server list would miss a mismatch common to both.
        QCOMPARE(setting("PublicKey"),
                 QString(QByteArray(reinterpret_cast<char*>(pub), 32).toBase64()));
        QCOMPARE(setting("PublicKey"), dar["public_key"].toString());

        // The peer's key is kept for the account, device and server.
        QCOMPARE(dbScalar(db,
                          "SELECT p.public_key FROM peers p JOIN devices d ON d.id = p.device_row "
                          "JOIN accounts a ON a.id = p.account_id WHERE a.email = ? AND "
                          "d.device_id = 'test-device' AND p.server_id = 1",
                          {"demo@tavovpn.co.tz"})
                     .toString(),
                 publicKey);

        // A new key for the same server replaces the old one and keeps the address.
        const Reply again = peer(demo_, 1, newPublicKey());
        QVERIFY(again.ok());
        QCOMPARE(again.json["tunnel"]["address"], r.json["tunnel"]["address"]);
        // One row for the server shows that the new key replaced the old one. The count covers all
        // accounts and devices, so no earlier test may leave a peer on server 1.
        QCOMPARE(dbScalar(db, "SELECT COUNT(*) FROM peers WHERE server_id = 1").toInt(), 1);
    }

    // Signs the same account in on a second device. A key already used by the first is refused
    // with 409, and a fresh key gets an address of its own, so two devices never share one on this
    // server.
    void peersOfOtherDevicesGetTheirOwnAddress() {
        const QString key = newPublicKey();
        const Reply mine = peer(demo_, 3, key);
        QVERIFY(mine.ok());
        const QString laptop =
            fixture_.api->login("demo@tavovpn.co.tz", "demo12345", "second-device");
        const Reply taken = peer(laptop, 3, key);
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.code(), QString("key_in_use"));
        const Reply other = peer(laptop, 3, newPublicKey());
        QVERIFY(other.ok());
        QVERIFY(other.json["tunnel"]["address"] != mine.json["tunnel"]["address"]);
    }

    void dnsFollowsTheThreatLevel() {
        // Asks for a peer with a new key each time, because the DNS address is set when the
        // configuration is created. A failed request gives an empty string, which the check on off
        // catches.
        auto dns = [&]() {
            const Reply r = peer(demo_, 4, newPublicKey());
            return r.json["tunnel"]["dns"].toString();
        };
        const QString before = dns();
        QVERIFY(
            fixture_.api->post("settings", {{"action", "threat"}, {"level", "off"}}, demo_).ok());
        const QString off = dns();
        QVERIFY(!off.isEmpty() && off != before);
        QVERIFY(fixture_.api->post("settings", {{"action", "threat"}, {"level", "malware"}}, demo_)
                    .ok());
        // Going back to "malware" must restore the first address, so the choice depends on the
        // level alone. It also leaves the account as it was found.
        QCOMPARE(dns(), before);
    }

    void badPeerRequests_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("short key") << QJsonObject{{"public_key", "abc="}} << "public_key";
        // 31 bytes also give 44 base64 characters, but with two "=" at the end. A check of the
        // text length alone would let this through.
        QTest::newRow("key of 31 bytes")
            << QJsonObject{{"public_key", QString(QByteArray(31, 'k').toBase64())}} << "public_key";
        // Again 44 characters, with a line break where the "=" belongs. If accepted, the break
        // could start a new line in a configuration text.
        QTest::newRow("key with a line break")
            << QJsonObject{{"public_key", newPublicKey().left(43) + "\n"}} << "public_key";
        QTest::newRow("key of wrong type") << QJsonObject{{"public_key", 42}} << "public_key";
        QTest::newRow("split tunnel") << QJsonObject{{"tunnel_mode", "split"}} << "split";
        QTest::newRow("other protocol") << QJsonObject{{"protocol", "openvpn"}} << "openvpn";
    }

    void badPeerRequests() {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, mentions);
        const Reply r = peer(demo_, 1, newPublicKey(), extra);
        QCOMPARE(r.status, 400);
        // The message must name the field or the rejected value, so a client can tell which part
        // of the request was wrong.
        QVERIFY2(r.message().contains(mentions), qPrintable(r.message()));
    }
};

// Needs only a QCoreApplication, as the class works through requests and the database.
QTEST_GUILESS_MAIN(TestServiceVpn)
#include "tst_service_vpn.moc"
