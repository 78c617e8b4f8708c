// Benchmark, not a test, between the namespaces of run-tunnel-test:
//   tests/e2e/run-tunnel-test <build>/tests/e2e/bench_tunnel <service> <helper>
//       [--speed-only | --connect-only | --connect-and-stay]
// - the speed test's download (4 workers, 8 s) and upload (3 workers, 7 s) figures, measured by
//   the client's own SpeedTest, beside iperf3 over the same path to the same address (its
//   server started by run-tunnel-test with TAVOVPN_E2E_IPERF=1): as many streams as workers,
//   the first second left out, -R for the download; directly and through the tunnel;
// - time from connect to "on" with a new peer and with a reused configuration.
// --connect-and-stay connects once and leaves the tunnel up (scripts/bench/tunnel-throughput
// measures through it). With TAVOVPN_BENCH_CONFIG_OUT set, the tunnel's configuration is written
// there, so a script can bring up the same tunnel by hand.
#include "app/test_util.h"
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "tools/speed_test.h"
#include "vpn/linux_engine.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
QString env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Mbps that iperf3 measures at the receiving end over the same span as the speed test.
QCoro::Task<double> iperf(QString host, bool download, int streams, int seconds) {
    QStringList args{QStringLiteral("-c"), host,
                     QStringLiteral("-P"), QString::number(streams),
                     QStringLiteral("-t"), QString::number(seconds - 1),
                     QStringLiteral("-O"), QStringLiteral("1"),
                     QStringLiteral("-J")};
    if (download)
        args << QStringLiteral("-R");
    QProcess p;
    p.start(QStringLiteral("iperf3"), args);
    co_await qCoro(p).waitForFinished(std::chrono::seconds(seconds + 30));
    const QJsonObject end = QJsonDocument::fromJson(p.readAllStandardOutput())
                                .object()
                                .value(QLatin1String("end"))
                                .toObject();
    const double bps = end.value(QLatin1String("sum_received"))
                           .toObject()
                           .value(QLatin1String("bits_per_second"))
                           .toDouble();
    if (bps <= 0)
        qFatal("iperf3 gave no figure (is its server running? TAVOVPN_E2E_IPERF=1): %s",
               p.readAllStandardError().constData());
    co_return bps / 1e6;
}

struct Figures {
    QList<double> test, iperf;
};

void report(const char* path, const char* direction, const Figures& f) {
    QStringList rounds;
    for (qsizetype k = 0; k < f.test.size(); ++k)
        rounds << QStringLiteral("%1/%2").arg(f.test[k], 0, 'f', 0).arg(f.iperf[k], 0, 'f', 0);
    const double t = median(f.test), i = median(f.iperf);
    std::printf(
        "%-15s %-8s speed test %8.1f Mbps   iperf3 %8.1f Mbps   ratio %.3f   (rounds: %s)\n", path,
        direction, t, i, t / i, qPrintable(rounds.join(QLatin1Char(' '))));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LinuxEngine::Options options;
    options.helperPath = env("TAVOVPN_E2E_HELPER");
    auto engine = std::make_shared<LinuxEngine>(options);
    auto store = std::make_shared<MemoryPlatformStore::Shared>();
    AppState state(std::make_unique<MemoryPlatformStore>(store), engine,
                   QUrl(env("TAVOVPN_E2E_URL")));
    await(state.init());
    await(
        state.account()->signIn(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345")));
    await(state.connection()->chooseServer(3));

    const QUrl base(env("TAVOVPN_E2E_URL"));
    const QByteArray token = state.api.token.value_or(QString()).toUtf8();
    const int rounds = qMax(1, env("TAVOVPN_BENCH_ROUNDS").toInt());
    // Rounds alternate the two tools so that a drift of the machine touches both alike.
    auto speeds = [&](const char* path) {
        SpeedTest test(base, [token] { return token; });
        Figures down, up;
        for (int i = 0; i < rounds; ++i) {
            down.test << await(test.measure(SpeedTest::downloadWorkers, test.timings().download,
                                            SpeedTest::Direction::Download));
            down.iperf << await(iperf(base.host(), true, SpeedTest::downloadWorkers, 8));
            up.test << await(test.measure(SpeedTest::uploadWorkers, test.timings().upload,
                                          SpeedTest::Direction::Upload));
            up.iperf << await(iperf(base.host(), false, SpeedTest::uploadWorkers, 7));
        }
        const PingFigures ping = await(test.ping(10));
        report(path, "download", down);
        report(path, "upload", up);
        std::printf("%-15s ping     %.2f ms, jitter %.2f ms\n", path, ping.ping, ping.jitter);
        std::fflush(stdout);
    };
    auto connect = [&] {
        await(state.connection()->connect());
        if (state.connection()->status() != VpnStatus::On)
            qFatal("not connected: %s",
                   qPrintable(state.connection()->lastError().value_or(QString())));
    };
    // The configuration the client keeps for server 3.
    auto saveConfig = [&] {
        const QString out = env("TAVOVPN_BENCH_CONFIG_OUT");
        if (out.isEmpty())
            return;
        const QJsonObject tunnels =
            QJsonDocument::fromJson(store->values.value(QStringLiteral("tunnels")).toUtf8())
                .object();
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(out));
        file.write(tunnels.value(QStringLiteral("3"))
                       .toObject()
                       .value(QLatin1String("config"))
                       .toString()
                       .toUtf8());
    };
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--connect-and-stay"))) {
        connect();
        saveConfig();
        return 0;
    }
    if (!arguments.contains(QStringLiteral("--connect-only"))) {
        speeds("direct:");
        connect();
        speeds("through tunnel:");
        await(state.connection()->disconnect());
        if (arguments.contains(QStringLiteral("--speed-only")))
            return 0;
    }

    // Idle connections expire (3 s) before every tunnel change: none is carried across one.
    auto settle = [&] {
        QTest::qWait(3500);
        state.api.client().clearConnectionCache();
    };
    auto round = [&](bool fresh) {
        if (fresh)
            await(state.connection()->resetTunnels());
        settle();
        QElapsedTimer t;
        t.start();
        await(state.connection()->connect());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (state.connection()->status() != VpnStatus::On)
            qFatal("not connected: %s",
                   qPrintable(state.connection()->lastError().value_or(QString())));
        saveConfig();
        settle();
        await(state.connection()->disconnect());
        return ms;
    };
    QList<double> fresh, reused;
    const int connects = env("TAVOVPN_BENCH_CONNECTS").isEmpty()
                             ? 10
                             : qMax(1, env("TAVOVPN_BENCH_CONNECTS").toInt());
    for (int i = 0; i < connects; ++i)
        fresh.append(round(true));
    for (int i = 0; i < connects; ++i)
        reused.append(round(false));
    std::printf("connect to on, new peer:      median %.0f ms (min %.0f, max %.0f)\n",
                median(fresh), *std::min_element(fresh.begin(), fresh.end()),
                *std::max_element(fresh.begin(), fresh.end()));
    std::printf("connect to on, reused config: median %.0f ms (min %.0f, max %.0f)\n",
                median(reused), *std::min_element(reused.begin(), reused.end()),
                *std::max_element(reused.begin(), reused.end()));
    return 0;
}
