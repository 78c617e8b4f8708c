// Plan, free bundle, parental state and the local settings setters.
#include "core/app_state.h"

#include <QJsonArray>

// A plan object without the member, an empty one included, reads as "Free".
QString AppState::planName() const {
    const QJsonValue name = plan.value(QLatin1String("name"));
    return name.isUndefined() ? QStringLiteral("Free") : json::text(name);
}

// toArray() gives an empty array for a missing member or one of another type, so such a plan
// answers false.
bool AppState::canBlockAds() const {
    return plan.value(QLatin1String("capabilities"))
        .toArray()
        .contains(QStringLiteral("threat_pro"));
}

// 0 can mean a spent bundle, no free state at all or a figure that is not a number; the result
// does not tell them apart.
double AppState::freeRemainingMb() const {
    if (!free)
        return 0;
    const QJsonValue v = free->value(QLatin1String("remaining_mb"));
    return v.isDouble() ? v.toDouble() : 0;
}

bool AppState::emergencyAvailable() const {
    return free && json::isTrue(free->value(QLatin1String("emergency_available")));
}

bool AppState::parentalManaged() const {
    return json::isTrue(parental.value(QLatin1String("managed")));
}

bool AppState::pinRequired() const {
    return json::isTrue(parental.value(QLatin1String("pin_required")));
}

// Needs an object holding internet_off as the JSON value true; null or a bare boolean in
// blocked_now gives false.
bool AppState::internetOffNow() const {
    const QJsonValue blocked = parental.value(QLatin1String("blocked_now"));
    return blocked.isObject() &&
           json::isTrue(blocked.toObject().value(QLatin1String("internet_off")));
}

// Entries that are not objects are dropped, so callers can read members without a type check.
QList<QJsonObject> AppState::parentalRequests() const {
    QList<QJsonObject> list;
    for (const QJsonValue& v : parental.value(QLatin1String("requests")).toArray()) {
        if (v.isObject())
            list.append(v.toObject());
    }
    return list;
}

// The refresh is awaited, so the caller gets the message after it has run. A refusal is thrown by
// the call and skips both.
QCoro::Task<QString> AppState::startTrial() {
    const QJsonObject answer =
        co_await api.call(QStringLiteral("rewards"), json::action(QStringLiteral("start_trial")));
    co_await refresh();
    co_return answer.contains(QLatin1String("message"))
        ? json::text(answer.value(QLatin1String("message")))
        : QString();
}

// There is no result to test: a normal return means the service accepted the PIN, and a refusal
// reaches the caller as an exception.
QCoro::Task<> AppState::checkParentalPin(QString pin) {
    QJsonObject body;
    body.insert(QStringLiteral("pin"), pin);
    co_await api.call(QStringLiteral("parental-pin"), body);
}

// The service is asked first, so a refusal leaves the level and the stored tunnels as they were.
QCoro::Task<> AppState::setThreat(QString level, std::optional<QString> pin) {
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("threat")},
                     {QStringLiteral("level"), level}};
    if (pin)
        body.insert(QStringLiteral("parental_pin"), *pin);
    const QJsonObject answer = co_await call(QStringLiteral("settings"), body);
    const QJsonValue answered =
        answer.value(QLatin1String("threat_protection")).toObject().value(QLatin1String("level"));
    // The level the service answers with wins over the one asked for, which is used when the
    // answer names none.
    m_threatLevel = answered.isUndefined() ? level : json::text(answered);
    // The stored tunnels go before the reconnect; the other way round, connect() would run with
    // the old ones still in the store.
    co_await resetTunnels();
    notifyListeners();
    if (status == VpnStatus::on)
        co_await connect();
}

// The field changes before the write is awaited, so code that runs meanwhile already sees the new
// value.
QCoro::Task<> AppState::setAutoConnect(bool on) {
    m_autoConnect = on;
    co_await store.write(QStringLiteral("auto_connect"),
                         on ? QStringLiteral("1") : QStringLiteral("0"));
    notifyListeners();
}

QCoro::Task<> AppState::setTheme(QString mode) {
    // Any other word becomes "system", so one of three values reaches the store.
    if (mode != QLatin1String("light") && mode != QLatin1String("dark"))
        mode = QStringLiteral("system");
    m_themeMode = mode;
    co_await store.write(QStringLiteral("theme"), mode);
    notifyListeners();
}

QCoro::Task<> AppState::setLanguage(QString code) {
    // The match is exact: "EN" gives "sw" as well.
    api.language = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("sw");
    co_await store.write(QStringLiteral("lang"), api.language);
    notifyListeners();
    // Texts from the service (plan names, reasons) come in the language of the call.
    if (api.token)
        startDetached(refresh());
}

QCoro::Task<> AppState::resetTunnels() {
    co_await store.remove(QStringLiteral("tunnels"));
}

QCoro::Task<QJsonObject> AppState::ipCheck() {
    co_return co_await api.call(QStringLiteral("ip-check"));
}
