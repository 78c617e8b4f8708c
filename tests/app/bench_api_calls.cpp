// 200 sequential service calls on loopback: calls per second and TCP connections opened.
#include "api/api.h"
#include "support/local_service.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>

#include <cstdio>

static QCoro::Task<int> acceptedConnections(QNetworkAccessManager& nam, QUrl base) {
    std::unique_ptr<QNetworkReply> reply(
        nam.get(QNetworkRequest(base.resolved(QUrl("debug/connections")))));
    co_await reply.get();
    co_return QJsonDocument::fromJson(reply->readAll()).object().value("connections").toInt();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    LocalService service({"--quiet"});
    if (!service.start()) {
        std::fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    QNetworkAccessManager probe;
    const int before = await(acceptedConnections(probe, service.baseUrl()));
    TavoVpnApi api(service.baseUrl());
    api.language = "en";
    const QJsonObject login =
        await(api.call("app-login", QJsonObject{{"email", "demo@tavovpn.co.tz"},
                                                {"password", "demo12345"},
                                                {"platform", "windows"},
                                                {"device_id", "0123456789abcdef0123456789abcdef"},
                                                {"device_name", "bench"},
                                                {"os_version", "Windows 11"},
                                                {"app_version", "1.0.2"}}));
    api.token = login.value("token").toString();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        await(api.call("account"));
    const qint64 ms = timer.elapsed();
    // The probe keeps its own connection, counted before the client's first call.
    const int after = await(acceptedConnections(probe, service.baseUrl()));
    std::printf("%d sequential account calls in %lld ms: %.1f calls/s; TCP connections opened by "
                "the client (sign-in and calls): %d\n",
                calls, static_cast<long long>(ms), calls * 1000.0 / double(ms), after - before);
    return 0;
}
