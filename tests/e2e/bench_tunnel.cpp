// Benchmark, not a test, between the namespaces of run-tunnel-test:
//   tests/e2e/run-tunnel-test <build>/tests/e2e/bench_tunnel <service> <helper>
// - time from connect to "on" with a new peer and with a reused configuration;
// - speed-test throughput (download: 4 workers for 8 s, upload: 3 for 7 s, the first second not
//   counted), directly and through the tunnel.
#include "app/test_util.h"
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "vpn/linux_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
QString env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Mbps in one direction, measured the way the speed-test page does it.
double throughput(const QUrl& base, const QByteArray& token, bool upload, int workers,
                  int seconds) {
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    const qint64 warmUpEnd = 1000, end = qint64(seconds) * 1000;
    QByteArray payload(2097152, '\0');
    for (qsizetype i = 0; i < payload.size(); i += 4096)
        payload[i] = char(QRandomGenerator::global()->bounded(256));
    qint64 counted = 0;
    int running = workers;
    QEventLoop loop;
    std::function<void()> work = [&] {
        if (clock.elapsed() >= end) {
            if (--running == 0)
                loop.quit();
            return;
        }
        QNetworkRequest request(base.resolved(
            QUrl(upload ? QStringLiteral("api/speedtest?mode=upload")
                        : QStringLiteral("api/speedtest?mode=download&bytes=5242880"))));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("X-TavoVPN-Token", token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply* reply = upload ? nam.post(request, payload) : nam.get(request);
        if (!upload)
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
                const qint64 n = reply->readAll().size();
                if (clock.elapsed() > warmUpEnd)
                    counted += n;
                if (clock.elapsed() > end)
                    reply->abort();
            });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            if (reply->error() != QNetworkReply::NoError &&
                reply->error() != QNetworkReply::OperationCanceledError)
                qFatal("speed test: %s", qPrintable(reply->errorString()));
            if (upload && clock.elapsed() > warmUpEnd)
                counted += payload.size();
            reply->deleteLater();
            QTimer::singleShot(0, &loop, work);
        });
    };
    for (int i = 0; i < workers; ++i)
        work();
    loop.exec();
    const double elapsed = double(clock.elapsed() - warmUpEnd) / 1000;
    return elapsed > 0 ? double(counted) * 8 / elapsed / 1e6 : 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LinuxEngine::Options options;
    options.helperPath = env("TAVOVPN_E2E_HELPER");
    auto engine = std::make_shared<LinuxEngine>(options);
    AppState state(std::make_unique<MemoryPlatformStore>(), engine, QUrl(env("TAVOVPN_E2E_URL")));
    await(state.init());
    await(
        state.account()->signIn(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345")));
    await(state.connection()->chooseServer(3));

    const QUrl base(env("TAVOVPN_E2E_URL"));
    const QByteArray token = state.api.token.value_or(QString()).toUtf8();
    auto speeds = [&](const char* path) {
        const double down = throughput(base, token, false, 4, 8);
        const double up = throughput(base, token, true, 3, 7);
        std::printf("speed test %-15s download %7.1f Mbps, upload %7.1f Mbps\n", path, down, up);
    };
    speeds("direct:");
    await(state.connection()->connect());
    if (state.connection()->status() != VpnStatus::On)
        qFatal("not connected: %s",
               qPrintable(state.connection()->lastError().value_or(QString())));
    speeds("through tunnel:");
    await(state.connection()->disconnect());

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
        settle();
        await(state.connection()->disconnect());
        return ms;
    };
    QList<double> fresh, reused;
    for (int i = 0; i < 10; ++i)
        fresh.append(round(true));
    for (int i = 0; i < 10; ++i)
        reused.append(round(false));
    std::printf("connect to on, new peer:      median %.0f ms (min %.0f, max %.0f)\n",
                median(fresh), *std::min_element(fresh.begin(), fresh.end()),
                *std::max_element(fresh.begin(), fresh.end()));
    std::printf("connect to on, reused config: median %.0f ms (min %.0f, max %.0f)\n",
                median(reused), *std::min_element(reused.begin(), reused.end()),
                *std::max_element(reused.begin(), reused.end()));
    return 0;
}
