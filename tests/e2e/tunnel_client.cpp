// The client half of the tunnel test, run on the client host by run-tunnel-test: the real
// AppState with LinuxEngine and the real helper, against the real service on the server host.
// The steps build on each other, so they run in this order as one story.
#include "app/test_util.h"
#include "core/log.h"
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "vpn/linux_engine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

const QString kTunnelDir = QStringLiteral("/sys/class/net/TavoVPN");

QString env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

bool tunnelExists() {
    return QFileInfo::exists(kTunnelDir);
}

QString wgShow(const QString& what) {
    QProcess p;
    p.start(QStringLiteral("wg"), {QStringLiteral("show"), QStringLiteral("TavoVPN"), what});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TunnelTest : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPlatformStore::Shared> store;
    std::shared_ptr<LinuxEngine> engine;
    std::unique_ptr<AppState> state;

    // A tunnel change moves the client's traffic to another path, and a connection opened
    // before it cannot carry on: the client's own calls around a change (such as "vpn"
    // "disconnect") would wait out their time limit on one. So the test lets the client's idle
    // connections expire (3 s) before a change and drops the pool after it.
    void settle() { QTest::qWait(3500); }
    void freshConnections() { state->api.client().clearConnectionCache(); }

    QJsonObject ipCheck() {
        freshConnections();
        return await(state->connection()->ipCheck());
    }

    QString storedConfig(qint64 serverId) {
        const QJsonObject tunnels =
            QJsonDocument::fromJson(store->values.value(QStringLiteral("tunnels")).toUtf8())
                .object();
        return tunnels.value(QString::number(serverId)).toObject().value("config").toString();
    }

    void connectTo(qint64 serverId) {
        await(state->connection()->chooseServer(serverId));
        settle();
        await(state->connection()->connect());
        QCOMPARE(state->connection()->lastError().value_or(QString()), QString());
        QCOMPARE(state->connection()->status(), VpnStatus::On);
        QVERIFY(state->connection()->connectedServer());
        QCOMPARE(qint64(state->connection()->connectedServer()->id()), serverId);
        QVERIFY(await(engine->isUp()));
        freshConnections();
    }

private slots:
    void initTestCase() {
        QVERIFY2(!env("TAVOVPN_E2E_URL").isEmpty(), "run this through run-tunnel-test");
        QVERIFY(!tunnelExists());
        store = std::make_shared<MemoryPlatformStore::Shared>();
        LinuxEngine::Options options;
        options.helperPath = env("TAVOVPN_E2E_HELPER");
        engine = std::make_shared<LinuxEngine>(options);
        state = std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(store), engine,
                                           QUrl(env("TAVOVPN_E2E_URL")));
        await(state->init());
        QVERIFY(engine->elevated());
        QVERIFY(await(engine->prepare()));
    }

    void signInWithoutTunnel() {
        await(state->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                       QStringLiteral("demo12345")));
        QVERIFY(state->account()->signedIn());
        const QJsonObject check = ipCheck();
        QCOMPARE(check.value("status").toString(), QStringLiteral("leaking"));
        QCOMPARE(check.value("ip").toString(), QStringLiteral("10.200.0.2"));
    }

    void connectWithNewPeer() {
        QVERIFY(storedConfig(3).isEmpty());
        connectTo(3);
        const QString config = storedConfig(3);
        QVERIFY(config.contains(QStringLiteral("Endpoint = 10.200.0.1:51823")));
        QVERIFY(wgShow(QStringLiteral("endpoints")).contains(QStringLiteral("10.200.0.1:51823")));
    }

    void ipCheckSeesTheTunnel() {
        const QJsonObject check = ipCheck();
        QCOMPARE(check.value("status").toString(), QStringLiteral("protected"));
        QCOMPARE(check.value("server").toObject().value("id").toInteger(), qint64(3));
    }

    void statsGrowWithTraffic() {
        // A first reading of the counters: the answers of the earlier steps came back through.
        QTRY_VERIFY_WITH_TIMEOUT(state->connection()->stats().rx > 0, 5000);
        const TunnelStats before = state->connection()->stats();
        // Datagrams to a closed port: they go out through the tunnel and the server's
        // "port unreachable" answers come back through it.
        QUdpSocket udp;
        const QByteArray payload(1000, 'x');
        for (int i = 0; i < 300; ++i)
            udp.writeDatagram(payload, QHostAddress(QStringLiteral("10.201.0.1")), 9);
        for (int i = 0; i < 3; ++i)
            ipCheck();
        QTRY_VERIFY_WITH_TIMEOUT(state->connection()->stats().tx >= before.tx + 300 * 1000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(state->connection()->stats().rx > before.rx + 3 * 200, 10000);
    }

    void reconnectReusesTheConfiguration() {
        const QString config = storedConfig(3);
        settle();
        await(state->connection()->disconnect());
        QCOMPARE(state->connection()->status(), VpnStatus::Off);
        QVERIFY(!tunnelExists());
        freshConnections();
        QCOMPARE(ipCheck().value("status").toString(), QStringLiteral("leaking"));
        connectTo(3);
        QCOMPARE(storedConfig(3), config);
        QCOMPARE(ipCheck().value("status").toString(), QStringLiteral("protected"));
    }

    void switchServers() {
        connectTo(1);
        QVERIFY(wgShow(QStringLiteral("endpoints")).contains(QStringLiteral("10.200.0.1:51821")));
        const QJsonObject check = ipCheck();
        QCOMPARE(check.value("status").toString(), QStringLiteral("protected"));
        QCOMPARE(check.value("server").toObject().value("id").toInteger(), qint64(1));
    }

    void healthFollowsACutLink() {
        // The server host's end of the link goes down and comes back, as a stalled network
        // would, while the user keeps trying to reach something through the tunnel.
        const QString pid = env("TAVOVPN_E2E_SERVER_PID"), link = env("TAVOVPN_E2E_SERVER_LINK");
        QVERIFY(!pid.isEmpty() && !link.isEmpty());
        auto setLink = [&](const char* state) {
            QProcess p;
            p.start(QStringLiteral("nsenter"),
                    {QStringLiteral("-t"), pid, QStringLiteral("-n"), QStringLiteral("ip"),
                     QStringLiteral("link"), QStringLiteral("set"), link,
                     QString::fromLatin1(state)});
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };
        Connection* c = state->connection();
        QCOMPARE(c->health(), Connection::Health::Good);
        QUdpSocket udp;
        QTimer traffic;
        QObject::connect(&traffic, &QTimer::timeout, [&udp] {
            udp.writeDatagram(QByteArray(400, 'x'), QHostAddress(QStringLiteral("10.201.0.1")), 9);
        });
        traffic.start(250);
        QVERIFY(setLink("down"));
        QElapsedTimer cut;
        cut.start();
        QTRY_VERIFY_WITH_TIMEOUT(c->health() == Connection::Health::Down, 30000);
        qInfo("no connection shown %lld ms after the cut", cut.elapsed());
        QCOMPARE(c->status(), VpnStatus::On); // the tunnel stays up
        // A call made now ends within the client's limit (shortened here) with an error.
        state->api.timeLimit = std::chrono::seconds(6);
        QElapsedTimer call;
        call.start();
        bool failed = false;
        try {
            ipCheck();
        } catch (const ApiException&) {
            failed = true;
        }
        state->api.timeLimit = std::chrono::seconds(25);
        QVERIFY(failed);
        QVERIFY2(call.elapsed() < 9000, qPrintable(QString::number(call.elapsed())));
        QVERIFY(setLink("up"));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(c->health() == Connection::Health::Good, 10000);
        qInfo("cleared %lld ms after the link came back", back.elapsed());
    }

    void disconnectEndsTheTunnel() {
        settle();
        await(state->connection()->disconnect());
        QCOMPARE(state->connection()->status(), VpnStatus::Off);
        QVERIFY(!tunnelExists());
        QCOMPARE(ipCheck().value("status").toString(), QStringLiteral("leaking"));
    }

    void freeSessionEndsOnTimeWithTheClientClosed() {
        {
            // A one-minute free session, the shortest the service gives.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "e2e");
            db.setDatabaseName(env("TAVOVPN_E2E_DB"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("UPDATE meta SET value = '1' WHERE key = 'free_session_minutes'"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("e2e"));
        settle();
        await(state->signOut());
        await(state->account()->signIn(QStringLiteral("free@tavovpn.co.tz"),
                                       QStringLiteral("free12345")));
        connectTo(1);
        QElapsedTimer up;
        up.start();
        QVERIFY(state->connection()->sessionEnd().has_value());
        // The client goes away; the helper's own timer must still end the session.
        state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!tunnelExists(), 90000);
        const qint64 seconds = up.elapsed() / 1000;
        qInfo() << "free session ended after" << seconds << "s";
        QVERIFY2(seconds >= 55 && seconds <= 70, qPrintable(QString::number(seconds)));
    }

    void cleanupTestCase() {
        state.reset();
        if (tunnelExists())
            QProcess::execute(env("TAVOVPN_E2E_HELPER"), {QStringLiteral("remove")});
    }
};

QTEST_GUILESS_MAIN(TunnelTest)
#include "tunnel_client.moc"
