// Benchmark, not a test: time from connect to "on" with a new peer and with a reused
// configuration, through a real tunnel between the namespaces of run-tunnel-test:
//   tests/e2e/run-tunnel-test <build>/tests/e2e/bench_tunnel <service> <helper>
#include "app/test_util.h"
#include "core/app_state.h"
#include "fakes/scripted_engine.h"
#include "vpn/linux_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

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
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LinuxEngine::Options options;
    options.helperPath = env("TAVOVPN_E2E_HELPER");
    auto engine = std::make_shared<LinuxEngine>(options);
    AppState state(std::make_unique<MemoryPlatformStore>(), engine, QUrl(env("TAVOVPN_E2E_URL")));
    await(state.init());
    await(state.signIn(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345")));
    await(state.chooseServer(3));
    // Idle connections expire (3 s) before every tunnel change: none is carried across one.
    auto settle = [&] {
        QTest::qWait(3500);
        state.api.client().clearConnectionCache();
    };
    auto round = [&](bool fresh) {
        if (fresh)
            await(state.resetTunnels());
        settle();
        QElapsedTimer t;
        t.start();
        await(state.connect());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (state.status != VpnStatus::on)
            qFatal("not connected: %s", qPrintable(state.errorValue()));
        settle();
        await(state.disconnect());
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
