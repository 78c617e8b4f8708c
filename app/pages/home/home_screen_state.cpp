/*
 * Passes the connection's and the account's events on to the home view and runs its actions.
 * setApp() moves the event connections from the old app to the new one. press() and reconnect()
 * act on the tunnel's status and leave failures to the connection's failed event, while ipCheck()
 * and startTrial() run through a LatestCall and report their own outcome.
 */
#include "home_screen_state.h"

#include "answers/tools.h"
#include "core/log.h"

void HomeScreenState::setApp(AppState* app) {
    // The texts shown here come from the service and the connection, already worded.
    if (!m_app.set(app, this))
        return;
    // Without this a replaced app would go on raising toasts and choices on this screen.
    for (const auto& c : std::as_const(m_listeners))
        QObject::disconnect(c);
    m_listeners.clear();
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
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    // The connection reports its failures as events, which become toasts here.
    switch (app->connection()->status()) {
    case VpnStatus::On:
    // A press while still connecting calls the attempt off, and needs the PIN just like a tunnel
    // that is up.
    case VpnStatus::Connecting: {
        const bool allowed = co_await m_guard.confirmParentalPin();
        // Screen and app can both disappear while the PIN dialog is open, so both are checked
        // again before use.
        if (!self || !app || !allowed)
            co_return;
        co_await app->connection()->disconnect();
        break;
    }
    case VpnStatus::Off:
        co_await app->connection()->connect(false);
        break;
    // A press during the disconnect is ignored; it is not remembered for later.
    case VpnStatus::Disconnecting:
        break;
    }
}

QCoro::Task<> HomeScreenState::ipCheck() {
    // Tested before the request is made: the argument of run() below already starts the call.
    if (!m_app || m_ipChecks.busy())
        co_return;
    const auto outcome = co_await m_ipChecks.run(this, m_app->connection()->ipCheck());
    // Nothing when this screen went away meanwhile.
    if (!outcome)
        co_return;
    if (!outcome->ok()) {
        emit toast(outcome->message(), true);
        co_return;
    }
    const IpCheck result = IpCheck::read(*outcome->value);
    emit ipChecked(result.isProtected, result.ip.isEmpty() ? QStringLiteral("?") : result.ip,
                   result.message);
}

QCoro::Task<> HomeScreenState::startTrial() {
    if (!m_app || m_trialStarts.busy())
        co_return;
    const auto outcome = co_await m_trialStarts.run(this, m_app->account()->startTrial());
    if (!outcome)
        co_return;
    // One text serves both outcomes, and the toast's flag tells them apart. A success without a
    // message stays silent.
    const QString message = outcome->ok() ? *outcome->value : outcome->message();
    if (!message.isEmpty())
        emit toast(message, !outcome->ok());
}

QCoro::Task<> HomeScreenState::reconnect() {
    QPointer<AppState> app = m_app.get();
    // Only a tunnel that is up is rebuilt; its failures come back as the connection's events.
    if (app && app->connection()->status() == VpnStatus::On)
        co_await app->connection()->connect();
}
