#include "ip_check_screen_state.h"

#include "api/json.h"

void IpCheckScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_statusListener);
    m_app = app;
    if (app)
        m_statusListener = QObject::connect(app->connection(), &Connection::statusChanged, this,
                                            &IpCheckScreenState::connectOfferedChanged);
    emit appChanged();
    emit connectOfferedChanged();
    if (app)
        loadFromView();
}

bool IpCheckScreenState::isProtected(const QJsonObject& answer) {
    return answer.value(QLatin1String("status")) == QLatin1String("protected") ||
           json::isTrue(answer.value(QLatin1String("protected")));
}

IpCheckScreenState::Tone IpCheckScreenState::toneOf(const QJsonObject& answer) {
    if (isProtected(answer))
        return Tone::Protected;
    if (answer.value(QLatin1String("status")) == QLatin1String("leaking"))
        return Tone::Leaking;
    return Tone::Unclear;
}

QString IpCheckScreenState::ip() const {
    if (!m_answer)
        return {};
    const QJsonValue ip = m_answer->value(QLatin1String("ip"));
    return ip.isUndefined() || ip.isNull() ? QStringLiteral("?") : json::text(ip);
}

bool IpCheckScreenState::hasServer() const {
    return m_answer && m_answer->value(QLatin1String("server")).isObject();
}

QString IpCheckScreenState::serverName() const {
    if (!hasServer())
        return {};
    return json::text(
        m_answer->value(QLatin1String("server")).toObject().value(QLatin1String("name")));
}

QString IpCheckScreenState::message() const {
    return m_answer ? json::text(m_answer->value(QLatin1String("message"))) : QString();
}

bool IpCheckScreenState::connectOffered() const {
    return m_app && m_answer && !isProtected(*m_answer) &&
           m_app->connection()->status() != VpnStatus::On;
}

QCoro::Task<> IpCheckScreenState::load() {
    QPointer<IpCheckScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    const int load = ++m_loads;
    // Back to the spinner: the old answer must not pass for the new one.
    m_answer.reset();
    m_error.clear();
    emit changed();
    emit connectOfferedChanged();
    std::optional<QJsonObject> answer;
    QString error;
    try {
        answer = co_await app->call(QStringLiteral("ip-check"));
    } catch (const ApiException& e) {
        error = e.message;
    }
    if (!self || load != self->m_loads)
        co_return;
    m_answer = std::move(answer);
    m_error = error;
    emit changed();
    emit connectOfferedChanged();
}

QCoro::Task<> IpCheckScreenState::connectAndCheck() {
    QPointer<IpCheckScreenState> self(this);
    QPointer<AppState> app = m_app;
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
