#include "home_screen_state.h"

void HomeScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_listener);
    m_app = app;
    if (app)
        m_listener = QObject::connect(app, &AppState::changed, this, &HomeScreenState::onChange);
    emit appChanged();
}

void HomeScreenState::onChange() {
    if (!m_app)
        return;
    AppState& app = *m_app;
    // An error toast once per failure: the same text shows again only after the
    // state has been seen without an error.
    if (app.error) {
        if (app.error != m_lastError) {
            m_lastError = app.error;
            emit toast(*app.error, true);
        }
    } else {
        m_lastError.reset();
    }
    if (app.m_freeChoicesRequest != m_lastFreeChoices) {
        m_lastFreeChoices = app.m_freeChoicesRequest;
        emit freeChoicesRequested();
    }
    if (app.notice && !app.notice->isEmpty()) {
        const QString text = *app.notice;
        app.notice.reset(); // without notifying: nothing else shows it
        emit toast(text, false);
    }
}

QCoro::Task<bool> HomeScreenState::confirmParentalPin() {
    if (!m_app || !m_app->pinRequired())
        co_return true;
    auto answer = m_pin.ask();
    emit parentalPinRequested();
    const std::optional<QVariant> value = co_await answer;
    co_return value && value->toBool();
}

QCoro::Task<> HomeScreenState::press() {
    QPointer<HomeScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    // The controller reports its failures through the state's error.
    switch (app->status) {
    case VpnStatus::on:
    case VpnStatus::connecting: {
        const bool allowed = co_await confirmParentalPin();
        if (!self || !app || !allowed)
            co_return;
        try {
            co_await app->disconnect();
        } catch (...) {
        }
        break;
    }
    case VpnStatus::off:
        try {
            co_await app->connect(false);
        } catch (...) {
        }
        break;
    case VpnStatus::disconnecting:
        break;
    }
}

QCoro::Task<> HomeScreenState::ipCheck() {
    QPointer<HomeScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    QJsonObject result;
    try {
        result = co_await app->ipCheck();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
        co_return;
    }
    if (!self)
        co_return;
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
    if (!app)
        co_return;
    try {
        const QString message = co_await app->startTrial();
        if (self && !message.isEmpty())
            emit self->toast(message, false);
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
