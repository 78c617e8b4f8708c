#include "ip_check_screen_state.h"

void IpCheckScreenState::setApp(AppState* app) {
    // Nothing shown is translated here: the service words the message.
    if (!m_app.set(app, this))
        return;
    QObject::disconnect(m_statusListener);
    if (app)
        m_statusListener = QObject::connect(app->connection(), &Connection::statusChanged, this,
                                            &IpCheckScreenState::connectOfferedChanged);
    emit appChanged();
    emit connectOfferedChanged();
    if (app)
        loadFromView();
}

IpCheckScreenState::Tone IpCheckScreenState::toneOf(const IpCheck& answer) {
    if (answer.isProtected)
        return Tone::Protected;
    if (answer.leaking)
        return Tone::Leaking;
    return Tone::Unclear;
}

bool IpCheckScreenState::connectOffered() const {
    return m_app && m_answer && !m_answer->isProtected &&
           m_app->connection()->status() != VpnStatus::On;
}

QCoro::Task<> IpCheckScreenState::load() {
    if (!m_app)
        co_return;
    // Back to the spinner: the old answer must not pass for the new one.
    m_answer.reset();
    m_error.clear();
    emit changed();
    emit connectOfferedChanged();
    const auto result = co_await m_loads.run(this, m_app->call(QStringLiteral("ip-check")));
    if (!result)
        co_return;
    if (result->ok())
        m_answer = IpCheck::read(*result->value);
    m_error = result->message();
    emit changed();
    emit connectOfferedChanged();
}

QCoro::Task<> IpCheckScreenState::connectAndCheck() {
    QPointer<IpCheckScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app || m_connecting)
        co_return;
    m_connecting = true;
    emit connectingChanged();
    // The connection reports its own failures (the home screen shows them).
    co_await app->connection()->connect();
    if (!self)
        co_return;
    m_connecting = false;
    emit connectingChanged();
    co_await self->load();
}
