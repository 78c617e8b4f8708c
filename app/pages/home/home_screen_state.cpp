#include "home_screen_state.h"

#include "core/log.h"

void HomeScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    for (const auto& c : std::as_const(m_listeners))
        QObject::disconnect(c);
    m_listeners.clear();
    m_app = app;
    m_guard.setApp(app);
    if (app) {
        m_listeners << QObject::connect(app->connection(), &Connection::failed, this,
                                        [this](const QString& text) { emit toast(text, true); });
        m_listeners << QObject::connect(app->account(), &Account::notice, this,
                                        [this](const QString& text) { emit toast(text, false); });
        m_listeners << QObject::connect(app->connection(), &Connection::freeChoicesRequested, this,
                                        &HomeScreenState::freeChoicesRequested);
    }
    emit appChanged();
}

QCoro::Task<> HomeScreenState::press() {
    QPointer<HomeScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    // The connection reports its failures as events, which become toasts here.
    switch (app->connection()->status()) {
    case VpnStatus::On:
    case VpnStatus::Connecting: {
        const bool allowed = co_await m_guard.confirmParentalPin();
        if (!self || !app || !allowed)
            co_return;
        co_await app->connection()->disconnect();
        break;
    }
    case VpnStatus::Off:
        co_await app->connection()->connect(false);
        break;
    case VpnStatus::Disconnecting:
        break;
    }
}

QCoro::Task<> HomeScreenState::ipCheck() {
    QPointer<HomeScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app || m_ipChecking)
        co_return;
    m_ipChecking = true;
    emit ipCheckingChanged();
    QJsonObject result;
    std::optional<QString> failure;
    try {
        result = co_await app->connection()->ipCheck();
    } catch (const ApiException& e) {
        failure = e.message;
    }
    if (!self)
        co_return;
    m_ipChecking = false;
    emit ipCheckingChanged();
    if (failure) {
        emit toast(*failure, true);
        co_return;
    }
    const bool isProtected = json::isTrue(result.value(QLatin1String("protected"))) ||
                             result.value(QLatin1String("status")) == QLatin1String("protected");
    const QJsonValue ip = result.value(QLatin1String("ip"));
    const QJsonValue message = result.value(QLatin1String("message"));
    emit ipChecked(isProtected, ip.isString() ? ip.toString() : QStringLiteral("?"),
                   message.isString() ? message.toString() : QString());
}

QCoro::Task<> HomeScreenState::startTrial() {
    QPointer<HomeScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app || m_trialStarting)
        co_return;
    m_trialStarting = true;
    emit trialStartingChanged();
    QString message;
    bool error = false;
    try {
        message = co_await app->account()->startTrial();
    } catch (const ApiException& e) {
        message = e.message;
        error = true;
    }
    if (!self)
        co_return;
    m_trialStarting = false;
    emit trialStartingChanged();
    if (!message.isEmpty())
        emit toast(message, error);
}

QCoro::Task<> HomeScreenState::reconnect() {
    QPointer<AppState> app = m_app;
    // Only a tunnel that is up is rebuilt; its failures come back as the connection's events.
    if (app && app->connection()->status() == VpnStatus::On)
        co_await app->connection()->connect();
}
