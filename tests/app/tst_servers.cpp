#include "settings/store_keys.h"
#include "state_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

static QJsonObject srv(int id, int latency, int load, bool usable = true, const char* code = "tz") {
    return QJsonObject{{"id", id},
                       {"name", QString("S%1").arg(id)},
                       {"country_code", code},
                       {"latency_ms", latency},
                       {"load_percent", load},
                       {"status", "online"},
                       {"allowed", usable},
                       {"wireguard_ready", true},
                       {"endpoint", QString("10.0.0.%1:51820").arg(id)}};
}

class TestServers : public QObject {
    Q_OBJECT

    StateFixture f;

    // A state whose catalogue holds `list`, as an account answer would leave it.
    AppState* makeState(const QList<QJsonObject>& list) {
        AppState* state = f.make(QUrl("http://127.0.0.1:1/"));
        state->api.timeLimit = std::chrono::milliseconds(2000);
        QJsonArray servers;
        for (const auto& o : list)
            servers.append(o);
        state->servers()->replace(servers, {});
        return state;
    }

private slots:
    void cleanup() { QVERIFY(f.reset()); }

    void getters_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("id drops fraction")
            << QByteArray(R"({"id":3.9,"name":"a"})") << "id" << QVariant(3);
        QTest::newRow("id beyond 32 bits")
            << QByteArray(R"({"id":4294967297,"name":"a"})") << "id" << QVariant(4294967297LL);
        QTest::newRow("code lower-cased")
            << QByteArray(R"({"id":1,"name":"a","country_code":"TZ"})") << "code" << QVariant("tz");
        QTest::newRow("flag tz") << QByteArray(R"({"id":1,"name":"a","country_code":"TZ"})")
                                 << "flag" << QVariant(QString::fromUtf8("\U0001F1F9\U0001F1FF"));
        QTest::newRow("flag three letters")
            << QByteArray(R"({"id":1,"name":"a","country_code":"tza"})") << "flag"
            << QVariant(QString::fromUtf8("\U0001F310"));
        QTest::newRow("flag empty") << QByteArray(R"({"id":1,"name":"a"})") << "flag"
                                    << QVariant(QString::fromUtf8("\U0001F310"));
        QTest::newRow("tier default")
            << QByteArray(R"({"id":1,"name":"a"})") << "tier" << QVariant("free");
        QTest::newRow("Online is not online")
            << QByteArray(
                   R"({"id":1,"name":"a","status":"Online","allowed":true,"wireguard_ready":true})")
            << "usable" << QVariant(false);
        QTest::newRow("usable")
            << QByteArray(
                   R"({"id":1,"name":"a","status":"online","allowed":true,"wireguard_ready":true})")
            << "usable" << QVariant(true);
        QTest::newRow("allowed must be true")
            << QByteArray(
                   R"({"id":1,"name":"a","status":"online","allowed":1,"wireguard_ready":true})")
            << "usable" << QVariant(false);
        QTest::newRow("not ready")
            << QByteArray(
                   R"({"id":1,"name":"a","status":"online","allowed":true,"wireguard_ready":false})")
            << "usable" << QVariant(false);
        QTest::newRow("favorite string") << QByteArray(R"({"id":1,"name":"a","favorite":"true"})")
                                         << "favorite" << QVariant(false);
        QTest::newRow("latency fraction")
            << QByteArray(R"({"id":1,"name":"a","latency_ms":41.7})") << "latency" << QVariant(41);
    }
    void getters() {
        QFETCH(QByteArray, json);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        const Server s(QJsonDocument::fromJson(json).object());
        const QVariant v =
            Server::staticMetaObject
                .property(Server::staticMetaObject.indexOfProperty(getter.toLatin1()))
                .readOnGadget(&s);
        QCOMPARE(v.toString(), expected.toString());
    }

    void wellFormed_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("good") << QByteArray(R"({"id":1,"name":"a"})") << true;
        QTest::newRow("text id") << QByteArray(R"({"id":"1","name":"a"})") << false;
        QTest::newRow("no name") << QByteArray(R"({"id":1})") << false;
        QTest::newRow("numeric name") << QByteArray(R"({"id":1,"name":5})") << false;
        QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id":1e19,"name":"a"})") << false;
        QTest::newRow("id below 64 bits") << QByteArray(R"({"id":-1e19,"name":"a"})") << false;
    }
    void wellFormed() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QCOMPARE(Server::wellFormed(QJsonDocument::fromJson(json).object()), ok);
    }

    void fastest_data() {
        QTest::addColumn<QList<QJsonObject>>("list");
        QTest::addColumn<int>("expected"); // 0: none
        QTest::newRow("score latency+load")
            << QList<QJsonObject>{srv(1, 40, 10), srv(2, 20, 35)} << 1;
        QTest::newRow("tie keeps catalogue order")
            << QList<QJsonObject>{srv(5, 30, 20), srv(6, 20, 30)} << 5;
        QTest::newRow("unusable skipped")
            << QList<QJsonObject>{srv(1, 1, 1, false), srv(2, 90, 90)} << 2;
        QTest::newRow("none usable") << QList<QJsonObject>{srv(1, 1, 1, false)} << 0;
        QTest::newRow("empty") << QList<QJsonObject>{} << 0;
    }
    void fastest() {
        QFETCH(QList<QJsonObject>, list);
        QFETCH(int, expected);
        auto state = makeState(list);
        const auto fastest = state->servers()->fastest();
        QCOMPARE(fastest ? fastest->id() : 0, expected);
        QCOMPARE(state->servers()->target() ? state->servers()->target()->id() : 0, expected);
    }

    void chosenServerWinsEvenWhenUnusable() {
        auto state = makeState({srv(1, 10, 10), srv(2, 1, 1, false)});
        await(state->servers()->choose(2));
        QCOMPARE(state->servers()->target()->id(), 2);
        await(state->servers()->choose(99)); // gone from the catalogue
        QCOMPARE(state->servers()->target()->id(), 1);
    }

    void chooseServer_data() {
        QTest::addColumn<QVariant>("choice"); // invalid: automatic
        QTest::addColumn<int>("connectedId");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("other server while on") << QVariant(2) << 1 << true << true;
        QTest::newRow("same server while on") << QVariant(1) << 1 << true << false;
        QTest::newRow("automatic = fastest in use") << QVariant() << 1 << true << false;
        QTest::newRow("automatic, other in use") << QVariant() << 2 << true << true;
        QTest::newRow("while off") << QVariant(2) << 1 << false << false;
    }
    void chooseServer() {
        QFETCH(QVariant, choice);
        QFETCH(int, connectedId);
        QFETCH(bool, on);
        QFETCH(bool, reconnects);
        AppState* state = makeState({srv(1, 10, 10), srv(2, 50, 50)});
        if (on) {
            // The tunnel to `connectedId` is found running, as after a restart.
            f.shared->values.insert(keys::connectedServer, QString::number(connectedId));
            f.engine->up = true;
            await(state->connection()->adoptRunningTunnel(Connection::Adoption::atStartup));
            QCOMPARE(state->connection()->connectedServer()->id(), connectedId);
        }
        await(state->connection()->chooseServer(
            choice.isValid() ? std::optional<qint64>(choice.toInt()) : std::nullopt));
        QCOMPARE(f.engine->count("prepare") > 0, reconnects);
        if (choice.isValid())
            QCOMPARE(f.shared->values.value("server"), choice.toString());
        else
            QVERIFY(!f.shared->values.contains("server"));
    }

    void automaticChoiceDeletesTheSetting() {
        f.shared->values.insert("server", "4");
        AppState* state = makeState({});
        await(state->servers()->load());
        QCOMPARE(state->servers()->chosenServerId(), std::optional<qint64>(4));
        await(state->connection()->chooseServer(std::nullopt));
        QVERIFY(!state->servers()->chosenServerId());
        QVERIFY(!f.shared->values.contains("server"));
    }
};

QTEST_GUILESS_MAIN(TestServers)
#include "tst_servers.moc"
