// What an idle window costs: CPU time of the whole process over a quiet stretch, as a share of
// one core. Modes:
//   floor      a bare window of the same size that redraws one label each second
//   connected  the client, signed in and connected, on the home screen at its default size with
//              two banners (update, unconfirmed e-mail); the ticker runs
//   hidden     the same, with the window hidden once it has started
//   signedin   signed in as in `connected`, the tunnel down
//   signin     nobody signed in: the sign-in page
// Prints one line of key=value pairs: the CPU share, frames drawn, the time from loading the
// QML to the first frame that shows the mode's screen with its data (first_frame_ms) and the
// peak resident memory (peak_rss_mib). scripts/bench/idle-cpu and scripts/bench/startup run
// the modes and compare them with the floor.
// Run under qmlprofiler (it adds -qmljsdebugger=...), it marks the measured stretch in the
// trace, so the binding evaluations of just those seconds can be counted.
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "support/local_service.h"
#include "ui/renderer.h"
#include "window_origin.h"

#include <QCoroTimer>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlDebuggingEnabler>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

using namespace std::chrono_literals;

namespace {

// The client window's size; offscreen there is no frame, so the content has all of it.
constexpr int windowWidth = tavovpn::host::kWindowWidth;
constexpr int windowHeight = tavovpn::host::kWindowHeight;
const QString demoEmail = QStringLiteral("demo@tavovpn.co.tz");
const QString demoPassword = QStringLiteral("demo12345");
const QString deviceId = QStringLiteral("be7c0de0be7c0de0be7c0de0be7c0de0");

// The floor: Material like the client, one label redrawn once a second.
const QByteArray floorQml = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    Label {
        id: label
        anchors.centerIn: parent
        property int seconds: 0
        text: "idle " + seconds + " s"
    }
    Timer {
        interval: 1000
        running: true
        repeat: true
        onTriggered: ++label.seconds
    }
}
)";

struct Options {
    QString mode;
    int seconds = 60;
    int warmup = 5;
    bool profiled = false; // started by qmlprofiler
};

std::optional<Options> parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--seconds") || a == QLatin1String("--warmup")) {
            bool ok = false;
            const int value = i + 1 < args.size() ? args.at(++i).toInt(&ok) : 0;
            if (!ok || value < 1)
                return std::nullopt;
            (a == QLatin1String("--seconds") ? o.seconds : o.warmup) = value;
        } else if (a == QLatin1String("floor") || a == QLatin1String("connected") ||
                   a == QLatin1String("hidden") || a == QLatin1String("signedin") ||
                   a == QLatin1String("signin")) {
            o.mode = a;
        } else {
            return std::nullopt;
        }
    }
    if (o.mode.isEmpty())
        return std::nullopt;
    return o;
}

// CPU seconds of every thread of this process so far (user and system).
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The most memory this process has held, in MiB.
double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Notes the time from `since` to the first frame drawn once `ready` holds.
class FirstFrame {
public:
    FirstFrame(QQuickWindow* window, const QElapsedTimer& since, std::function<bool()> ready)
        : ready_(std::move(ready)), since_(since) {
        connection_ = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (ms_ < 0 && ready_()) {
                ms_ = double(since_.nsecsElapsed()) / 1e6;
                QObject::disconnect(connection_);
            }
        });
    }
    ~FirstFrame() { QObject::disconnect(connection_); }
    double ms() const { return ms_; }

private:
    std::function<bool()> ready_;
    QElapsedTimer since_;
    QMetaObject::Connection connection_;
    double ms_ = -1;
};

// One call to the local service, waited for here: the bench signs in and connects on the
// service's side itself, so the client only has to adopt what is already there.
QJsonObject post(QNetworkAccessManager& nam, const QUrl& base, const QString& endpoint,
                 const QJsonObject& body, const QString& token = {}) {
    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("api/") + endpoint)));
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(
        nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (status != 200) {
        std::fprintf(stderr, "bench_idle: %s answered %d: %s\n", qPrintable(endpoint), status,
                     data.constData());
        return {};
    }
    return QJsonDocument::fromJson(data).object();
}

// Signs the demo account in, connects it to the first server it may use (when asked), leaves
// its e-mail unconfirmed and what the client would have saved in `store`. False when the
// service refused any step.
bool prepareAccount(const QUrl& base, const QString& databasePath, bool connect,
                    MemoryPlatformStore::Shared& store) {
    QNetworkAccessManager nam;
    const QJsonObject login = post(nam, base, QStringLiteral("app-login"),
                                   {{"email", demoEmail},
                                    {"password", demoPassword},
                                    {"platform", "windows"},
                                    {"device_id", deviceId},
                                    {"device_name", "bench"},
                                    {"os_version", "Windows 11"},
                                    {"app_version", "1.0.2"}});
    const QString token = login.value(QLatin1String("token")).toString();
    if (token.isEmpty())
        return false;
    const QJsonArray servers = post(nam, base, QStringLiteral("account"), {}, token)
                                   .value(QLatin1String("servers"))
                                   .toArray();
    qint64 connected = 0;
    for (const QJsonValue& s : connect ? servers : QJsonArray()) {
        const QJsonObject server = s.toObject();
        if (!server.value(QLatin1String("allowed")).toBool() ||
            server.value(QLatin1String("status")).toString() != QLatin1String("online") ||
            !server.value(QLatin1String("wireguard_ready")).toBool())
            continue;
        const qint64 id = server.value(QLatin1String("id")).toInteger();
        const QJsonObject answer = post(nam, base, QStringLiteral("vpn"),
                                        {{"action", "connect"}, {"server_id", id}}, token);
        if (answer.value(QLatin1String("connection")).isObject()) {
            connected = id;
            break;
        }
    }
    if (connect && connected == 0) {
        std::fprintf(stderr, "bench_idle: no server accepted the connection\n");
        return false;
    }
    // Two banners, as a newcomer sees home: the update on offer (the service's default) and
    // the unconfirmed e-mail.
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(databasePath);
        QSqlQuery q(db);
        const bool unconfirmed =
            db.open() && q.exec(QStringLiteral("UPDATE accounts SET email_verified = 0 WHERE "
                                               "email = 'demo@tavovpn.co.tz'"));
        db.close();
        if (!unconfirmed) {
            std::fprintf(stderr, "bench_idle: the demo account's e-mail stayed confirmed\n");
            return false;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    store.values.insert(QStringLiteral("token"), token);
    store.values.insert(QStringLiteral("device_id"), deviceId);
    if (connect) {
        store.values.insert(QStringLiteral("server"), QString::number(connected));
        store.values.insert(QStringLiteral("connected_server"), QString::number(connected));
        const qint64 since = QDateTime::currentMSecsSinceEpoch() - 12 * 60 * 1000;
        store.values.insert(QStringLiteral("connected_since"), QString::number(since));
    }
    // English needs no translator, so leaving the language hook of the host out changes nothing.
    store.values.insert(QStringLiteral("lang"), QStringLiteral("en"));
    return true;
}

QQuickWindow* firstWindow(QQmlApplicationEngine& qml) {
    return qml.rootObjects().isEmpty()
               ? nullptr
               : qobject_cast<QQuickWindow*>(qml.rootObjects().constFirst());
}

struct Measurement {
    double cpuPercent = 0;
    double seconds = 0;
    int frames = 0; // frames drawn; more than one a second means something animates
};

// Coarse timers may run 5 % late; a measured stretch should be the length asked for.
QCoro::Task<> sleepFor(std::chrono::milliseconds time) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(time);
    co_await timer;
}

// Measures `seconds` of the process. Under the profiler, which records from the start until the
// engine goes, calls of two named QML functions mark the stretch in the trace.
QCoro::Task<Measurement> measure(const Options& o, QQmlApplicationEngine& qml,
                                 QQuickWindow* window) {
    int frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    QObject* marks = nullptr;
    if (o.profiled) {
        QQmlComponent component(&qml);
        component.setData("import QtQml\nQtObject { function benchIdleMeasuring() {}\n"
                          "function benchIdleMeasured() {} }",
                          QUrl(QStringLiteral("bench-idle-marks.qml")));
        marks = component.create();
        if (!marks)
            throw std::runtime_error(qPrintable(component.errorString()));
        marks->setParent(&qml);
        QMetaObject::invokeMethod(marks, "benchIdleMeasuring");
    }
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    co_await sleepFor(std::chrono::seconds(o.seconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    if (marks)
        QMetaObject::invokeMethod(marks, "benchIdleMeasured");
    QObject::disconnect(counting);
    co_return Measurement{100.0 * cpu / elapsed, elapsed, frames};
}

QCoro::Task<int> runFloor(const Options& o) {
    QQmlApplicationEngine qml;
    QElapsedTimer loading;
    loading.start();
    qml.loadData(floorQml);
    QQuickWindow* window = firstWindow(qml);
    if (!window)
        co_return 1;
    const FirstFrame first(window, loading, [] { return true; });
    window->resize(windowWidth, windowHeight);
    window->show();
    co_await sleepFor(std::chrono::seconds(o.warmup));
    const Measurement m = co_await measure(o, qml, window);
    std::printf("mode=floor cpu_percent=%.3f seconds=%.1f frames=%d first_frame_ms=%.0f "
                "peak_rss_mib=%.1f\n",
                m.cpuPercent, m.seconds, m.frames, first.ms(), peakResidentMiB());
    co_return 0;
}

QCoro::Task<int> runClient(const Options& o) {
    LocalService service({QStringLiteral("--quiet")});
    if (!service.start()) {
        std::fprintf(stderr, "bench_idle: the local service did not start\n%s",
                     service.output().constData());
        co_return 1;
    }
    auto stored = std::make_shared<MemoryPlatformStore::Shared>();
    const bool signIn = o.mode == QLatin1String("signin");
    const bool connect = !signIn && o.mode != QLatin1String("signedin");
    if (!signIn && !prepareAccount(service.baseUrl(), service.databasePath(), connect, *stored))
        co_return 1;

    // The tunnel is up before the client starts; its counters grow slowly, as on a quiet line.
    auto engine = std::make_shared<ScriptedEngine>();
    engine->up = connect;
    engine->current = TunnelStats{48'000'000, 3'500'000, QDateTime::currentMSecsSinceEpoch()};
    QTimer traffic;
    QObject::connect(&traffic, &QTimer::timeout, [&engine] {
        engine->current.rx += 21'000;
        engine->current.tx += 4'000;
        engine->current.handshake = QDateTime::currentMSecsSinceEpoch();
    });
    traffic.start(1000);

    QElapsedTimer loading;
    loading.start();
    AppState state(std::make_unique<MemoryPlatformStore>(stored), engine, service.baseUrl());
    QQmlApplicationEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/")); // the module's qmldir lives in the resources
    qml.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&state)}});
    qml.load(QUrl(QStringLiteral("qrc:/TavoVPN/ui/Main.qml")));
    QQuickWindow* window = firstWindow(qml);
    if (!window)
        co_return 1;
    // The screen the mode is about, loaded, with the account's data when signed in.
    const FirstFrame first(window, loading, [&] {
        const QObject* screen = window->findChild<QObject*>(QStringLiteral("rootScreen"));
        if (!screen || !screen->property("item").value<QObject*>())
            return false;
        if (signIn)
            return state.firstScreen() == AppState::Screen::SignIn;
        return state.firstScreen() == AppState::Screen::Shell && state.account()->user().present &&
               (!connect || state.connection()->status() == VpnStatus::On);
    });
    window->resize(windowWidth, windowHeight);
    window->show();
    // Kept until the end: the start-up runs on while this waits.
    auto started = state.init();
    co_await sleepFor(3s); // the account loads and the first frames are drawn
    if (o.mode == QLatin1String("hidden"))
        window->hide();
    co_await sleepFor(std::chrono::seconds(o.warmup));

    const int ticksBefore = engine->count(QStringLiteral("stats"));
    const Measurement m = co_await measure(o, qml, window);
    const int ticks = engine->count(QStringLiteral("stats")) - ticksBefore;

    // The figures mean something only for a client in the planned state: signed in with two
    // banners (or on the sign-in page), connected with its ticker running while shown (hidden,
    // it leaves the engine alone), and its screen drawn.
    const bool signedIn = state.account()->signedIn();
    const bool on = state.connection()->status() == VpnStatus::On;
    const bool shown = o.mode != QLatin1String("hidden");
    const bool banners = !state.account()->emailVerified() && state.appUpdate().has_value();
    const bool planned = signIn ? !signedIn
                                : signedIn && banners && on == connect &&
                                      (!connect || !shown || ticks >= m.seconds / 2);
    if (!planned || first.ms() < 0) {
        std::fprintf(stderr,
                     "bench_idle: the client was not in the planned state (signed in: %d, "
                     "on: %d, two banners: %d, ticks: %d, screen drawn: %d)\n",
                     int(signedIn), int(on), int(banners), ticks, int(first.ms() >= 0));
        co_return 1;
    }
    std::printf(
        "mode=%s cpu_percent=%.3f seconds=%.1f frames=%d ticks=%d first_frame_ms=%.0f "
        "peak_rss_mib=%.1f scene_graph=%s\n",
        qPrintable(o.mode), m.cpuPercent, m.seconds, m.frames, ticks, first.ms(), peakResidentMiB(),
        window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                                     : "opengl");
    co_return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Only the profiler's runs open the debugging port; the measured runs are plain. The
    // application would take the option out of its arguments, so look before it is made.
    QStringList args;
    bool profiled = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "-qmljsdebugger", 14) == 0)
            profiled = true;
        else
            args.append(QString::fromLocal8Bit(argv[i]));
    }
    std::optional<Options> options = parse(args);
    if (!options) {
        std::fprintf(stderr,
                     "usage: bench_idle floor|connected|hidden|signedin|signin [--seconds N (60)] "
                     "[--warmup N (5)]\n");
        return 2;
    }
    options->profiled = profiled;
    if (profiled)
        QQmlDebuggingEnabler::enableDebugging(false);

    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The client draws as it does for users; the floor stays a plain window with Qt's default.
    if (options->mode != QLatin1String("floor"))
        tavovpn::ui::useSoftwareRenderer();

    int code = 1;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            code = options->mode == QLatin1String("floor") ? co_await runFloor(*options)
                                                           : co_await runClient(*options);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_idle: %s\n", e.what());
            code = 1;
        }
        std::fflush(stdout);
        application.exit(code);
    };
    // The coroutine refers to `runner`, which must outlive it: both live in main.
    std::optional<QCoro::Task<>> running;
    QTimer::singleShot(0, &application, [&] { running.emplace(runner()); });
    return application.exec() == 0 ? code : 1;
}
