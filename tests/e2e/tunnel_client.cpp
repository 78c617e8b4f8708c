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
#include <QRegularExpression>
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

QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, arguments);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a tunnel changes in this namespace's routing and firewall, to see that nothing stays.
QString routingState() {
    return run(QStringLiteral("ip"), {QStringLiteral("rule")}) +
           run(QStringLiteral("ip"), {QStringLiteral("-6"), QStringLiteral("rule")}) +
           run(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show"),
                                      QStringLiteral("table"), QStringLiteral("all")}) +
           run(QStringLiteral("ip"),
               {QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show"),
                QStringLiteral("table"), QStringLiteral("all")}) +
           run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("ruleset")});
}

// The lines that differ from `before`, marked "+" (new) or "-" (gone); empty when none do.
QString changedLines(const QString& before, const QString& now) {
    const QStringList a = before.split(QLatin1Char('\n')), b = now.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : b)
        if (!a.contains(line))
            out << QStringLiteral("+ ") + line;
    for (const QString& line : a)
        if (!b.contains(line))
            out << QStringLiteral("- ") + line;
    return out.join(QLatin1Char('\n'));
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
    QString routingBefore;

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
        // The link's IPv6 addresses settle first: their local routes appear once they have.
        QTRY_VERIFY_WITH_TIMEOUT(
            run(QStringLiteral("ip"), {QStringLiteral("-6"), QStringLiteral("address"),
                                       QStringLiteral("show"), QStringLiteral("tentative")})
                .isEmpty(),
            10000);
        routingBefore = routingState();
        QVERIFY(routingBefore.contains(QStringLiteral("default via 10.200.0.1")));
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

    void nothingLeaksAndNothingLoops() {
        // Counted as packets leave: the service's address outside the tunnel would be a leak,
        // the endpoint inside it a loop; WireGuard's own packets must leave on the link.
        QVERIFY(run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")},
                    "table inet tavo_e2e_watch {\n"
                    "  chain out {\n"
                    "    type filter hook postrouting priority 0; policy accept;\n"
                    "    oifname != \"TavoVPN\" ip daddr 10.201.0.1 counter comment \"leak\"\n"
                    "    oifname \"TavoVPN\" ip daddr 10.200.0.1 counter comment \"loop\"\n"
                    "    oifname != \"TavoVPN\" ip daddr 10.200.0.1 udp dport 51823 counter "
                    "comment \"wireguard\"\n"
                    "  }\n"
                    "}\n")
                    .isEmpty());
        QUdpSocket udp;
        for (int i = 0; i < 200; ++i)
            udp.writeDatagram(QByteArray(500, 'x'), QHostAddress(QStringLiteral("10.201.0.1")), 9);
        QCOMPARE(ipCheck().value("status").toString(), QStringLiteral("protected"));
        const QString watch =
            run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"),
                                        QStringLiteral("inet"), QStringLiteral("tavo_e2e_watch")});
        run(QStringLiteral("nft"), {QStringLiteral("delete"), QStringLiteral("table"),
                                    QStringLiteral("inet"), QStringLiteral("tavo_e2e_watch")});
        auto packets = [&](const char* name) {
            const QRegularExpression counter(QStringLiteral("counter packets (\\d+) bytes \\d+ "
                                                            "comment \"%1\"")
                                                 .arg(QLatin1String(name)));
            const auto match = counter.match(watch);
            return match.hasMatch() ? match.captured(1).toLongLong() : -1;
        };
        QCOMPARE(packets("leak"), 0);
        QCOMPARE(packets("loop"), 0);
        QVERIFY2(packets("wireguard") >= 200, qPrintable(watch));
        // Here the endpoint is on the link; one beyond it is reached by the default route, which
        // the tunnel takes over for everything but WireGuard's own, marked packets.
        const QString mark = wgShow(QStringLiteral("fwmark")).trimmed();
        QVERIFY2(mark.startsWith(QStringLiteral("0x")), qPrintable(mark));
        const QStringList beyond{QStringLiteral("route"), QStringLiteral("get"),
                                 QStringLiteral("10.201.0.1")};
        QVERIFY(run(QStringLiteral("ip"), beyond).contains(QStringLiteral(" dev TavoVPN ")));
        const QString marked =
            run(QStringLiteral("ip"), beyond + QStringList{QStringLiteral("mark"), mark});
        QVERIFY2(marked.contains(QStringLiteral(" via 10.200.0.1 dev tvc")), qPrintable(marked));
    }

    void theTunnelAddressCannotBeReachedFromTheLink() {
        // Someone on the local network sends to the tunnel's address: dropped, while the same
        // datagram to the link's own address arrives.
        const QRegularExpression addressLine(QStringLiteral("Address = ([0-9.]+)"));
        const QString tunnelAddress = addressLine.match(storedConfig(3)).captured(1);
        QVERIFY(!tunnelAddress.isEmpty());
        const QString pid = env("TAVOVPN_E2E_SERVER_PID");
        auto onServer = [&](const QStringList& command) {
            QProcess p;
            p.start(QStringLiteral("nsenter"),
                    QStringList{QStringLiteral("-t"), pid, QStringLiteral("-n")} + command);
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };
        auto send = [&](const QString& to, quint16 port) {
            return onServer({QStringLiteral("bash"), QStringLiteral("-c"),
                             QStringLiteral("echo spoof > /dev/udp/%1/%2").arg(to).arg(port)});
        };
        QUdpSocket onTunnel, onLink;
        QVERIFY(onTunnel.bind(QHostAddress(tunnelAddress), 40001));
        QVERIFY(onLink.bind(QHostAddress(QStringLiteral("10.200.0.2")), 40002));
        const QStringList route{QStringLiteral("ip"),  QStringLiteral("route"),
                                QStringLiteral("add"), tunnelAddress + QStringLiteral("/32"),
                                QStringLiteral("via"), QStringLiteral("10.200.0.2")};
        QVERIFY(onServer(route));
        QVERIFY(send(tunnelAddress, 40001));
        QVERIFY(send(QStringLiteral("10.200.0.2"), 40002));
        QTRY_VERIFY_WITH_TIMEOUT(onLink.hasPendingDatagrams(), 5000);
        QTest::qWait(500);
        QVERIFY(!onTunnel.hasPendingDatagrams());
        QVERIFY(onServer({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("del"),
                          tunnelAddress + QStringLiteral("/32"), QStringLiteral("via"),
                          QStringLiteral("10.200.0.2")}));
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
        QCOMPARE(changedLines(routingBefore, routingState()), QString());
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
        QCOMPARE(changedLines(routingBefore, routingState()), QString());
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
        QTRY_COMPARE_WITH_TIMEOUT(changedLines(routingBefore, routingState()), QString(), 5000);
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
