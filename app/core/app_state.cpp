#include "core/app_state.h"

#include "core/i18n.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <sodium.h>

namespace {

// An eager coroutine that owns itself; it ends when the task it awaits ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
};

int runningDetached = 0;

Detached runDetached(QCoro::Task<> task) {
    ++runningDetached;
    try {
        co_await std::move(task);
    } catch (...) {
        // Background work ignores its failures.
    }
    --runningDetached;
}

QString newDeviceId() {
    unsigned char bytes[16];
    if (sodium_init() < 0)
        QRandomGenerator::system()->generate(std::begin(bytes), std::end(bytes));
    else
        randombytes_buf(bytes, sizeof bytes);
    QString id;
    for (unsigned char b : bytes)
        id += QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0'));
    return id;
}

} // namespace

void startDetached(QCoro::Task<> task) {
    runDetached(std::move(task));
}

int detachedTasksRunning() {
    return runningDetached;
}

AppState::AppState(std::unique_ptr<PlatformStore> storage, std::shared_ptr<VpnEngine> engine,
                   QUrl baseUrl, QObject* parent)
    : QObject(parent), api(std::move(baseUrl)), store(std::move(storage)),
      engine(std::move(engine)) {
    executablePath = QCoreApplication::applicationFilePath();
}

AppState::~AppState() = default;

QCoro::Task<> AppState::init() {
    // 1. The engine decides whether we run elevated; it never fails.
    try {
        co_await engine->init();
    } catch (...) {
    }
    // 2.
    co_await loadAppVersion(engine.get());
    // 3.-6.
    api.language = (co_await read(QStringLiteral("lang"))).value_or(QStringLiteral("sw"));
    m_themeMode = (co_await read(QStringLiteral("theme"))).value_or(QStringLiteral("system"));
    m_autoConnect = (co_await read(QStringLiteral("auto_connect"))) == QStringLiteral("1");
    api.token = co_await read(QStringLiteral("token"));
    // 7. A device id lives for the installation.
    if (auto id = co_await read(QStringLiteral("device_id"))) {
        m_deviceId = *id;
    } else {
        m_deviceId = newDeviceId();
        co_await store.write(QStringLiteral("device_id"), m_deviceId);
    }
    // 8.
    chosenServerId.reset();
    if (auto stored = co_await read(QStringLiteral("server"))) {
        bool ok = false;
        const qint64 id = stored->toLongLong(&ok, 10);
        if (ok)
            chosenServerId = id;
    }
    // 9. A rejected token has already signed us out inside refresh.
    if (api.token) {
        try {
            co_await refresh();
        } catch (...) {
        }
    }
    // 10. A failing query counts as a tunnel that is down.
    bool up = false;
    try {
        up = co_await engine->isUp();
    } catch (...) {
        up = false;
    }
    if (up) {
        status = VpnStatus::on;
        connectedServer.reset();
        if (auto stored = co_await read(QStringLiteral("connected_server"))) {
            bool ok = false;
            const qint64 id = stored->toLongLong(&ok, 10);
            if (ok)
                connectedServer = server(id);
        }
        connectedAt = QDateTime::currentDateTime();
        if (auto since = co_await read(QStringLiteral("connected_since"))) {
            bool ok = false;
            const qint64 ms = since->toLongLong(&ok, 10);
            if (ok)
                connectedAt = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
        }
        startTicker();
        startDetached(restoreSessionEnd());
    }
    // 11.
    if (!api.token)
        startDetached(loadGoogleConfig());
    // 12.
    m_ready = true;
    notifyListeners();
    // 13. Without administrator rights connecting would raise a permission prompt.
    if (m_autoConnect && api.token && status == VpnStatus::off && elevated())
        startDetached(connect());
}

void AppState::onResumed() {
    if (!api.token)
        return;
    startDetached(refresh());
    startDetached(syncEngine());
}

QCoro::Task<QJsonObject> AppState::call(QString endpoint, QJsonObject body) {
    std::optional<ApiException> failure;
    try {
        co_return co_await api.call(std::move(endpoint), std::move(body));
    } catch (const ApiException& e) {
        if (!e.signedOut())
            throw;
        failure = e;
    }
    co_await forgetSignIn();
    throw *failure;
}

QString AppState::t(const QString& text) const {
    return i18n::tr(text, api.language);
}

QString AppState::firstScreen() const {
    if (!m_ready)
        return QStringLiteral("splash");
    return api.token ? QStringLiteral("shell") : QStringLiteral("signIn");
}

QString AppState::appVersionText() const {
    return ::appVersion();
}

std::optional<QJsonObject> AppState::appUpdate() const {
    return updateNotice(updateInfo, ::appVersion(), executablePath);
}

QVariant AppState::appUpdateValue() const {
    if (auto notice = appUpdate())
        return notice->toVariantMap();
    return {};
}

static QVariant optionalMap(const std::optional<QJsonObject>& o) {
    return o ? QVariant(o->toVariantMap()) : QVariant();
}

QVariant AppState::trialValue() const {
    return optionalMap(trial);
}
QVariant AppState::freeValue() const {
    return optionalMap(free);
}
QVariant AppState::streakValue() const {
    return optionalMap(streak);
}

QVariantList AppState::serverList() const {
    QVariantList list;
    for (const Server& s : servers)
        list.append(QVariant::fromValue(s));
    return list;
}

QVariantList AppState::recentServerIdList() const {
    QVariantList list;
    for (qint64 id : recentServerIds)
        list.append(id);
    return list;
}

QVariant AppState::chosenServerIdValue() const {
    return chosenServerId ? QVariant(*chosenServerId) : QVariant();
}

QString AppState::statusName() const {
    return vpnStatusText(status).mid(int(qstrlen("VpnStatus.")));
}

static QVariant optionalServer(const std::optional<Server>& s) {
    return s ? QVariant::fromValue(*s) : QVariant();
}

QVariant AppState::connectedServerValue() const {
    return optionalServer(connectedServer);
}
QVariant AppState::fastestValue() const {
    return optionalServer(fastest());
}
QVariant AppState::chosenServerValue() const {
    return optionalServer(chosenServer());
}
QVariant AppState::targetValue() const {
    return optionalServer(target());
}

QVariantList AppState::parentalRequestList() const {
    QVariantList list;
    for (const QJsonObject& r : parentalRequests())
        list.append(r.toVariantMap());
    return list;
}

void AppState::clearNotice() {
    notice.reset();
}
void AppState::clearError() {
    error.reset();
}

// QML gets tasks that never fail: the state's `error` and toasts carry failures.
static QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}

QCoro::QmlTask AppState::qmlConnect(bool emergency) {
    return quietly(connect(emergency));
}
QCoro::QmlTask AppState::qmlDisconnect() {
    return quietly(disconnect());
}
QCoro::QmlTask AppState::qmlChooseServer(const QVariant& id) {
    if (!id.isValid() || id.isNull())
        return quietly(chooseServer(std::nullopt));
    return quietly(chooseServer(id.toLongLong()));
}
QCoro::QmlTask AppState::qmlToggleFavorite(int serverId) {
    if (auto s = server(serverId))
        return quietly(toggleFavorite(*s));
    return []() -> QCoro::Task<> { co_return; }();
}
QCoro::QmlTask AppState::qmlRefresh() {
    return quietly(refresh());
}
QCoro::QmlTask AppState::qmlSetTheme(const QString& mode) {
    return quietly(setTheme(mode));
}
QCoro::QmlTask AppState::qmlSetLanguage(const QString& code) {
    return quietly(setLanguage(code));
}
QCoro::QmlTask AppState::qmlSetAutoConnect(bool on) {
    return quietly(setAutoConnect(on));
}
