#include "chat_screen_state.h"

#include "api/api.h"

#include <QSet>
#include <QUuid>
#include <QVariantMap>

namespace {
// What tells two messages apart: the id as the service sent it (a missing one counts as null).
QString idKey(const QJsonValue& id) {
    if (id.isDouble())
        return QStringLiteral("n") + QString::number(qint64(id.toDouble()));
    if (id.isString())
        return QStringLiteral("s") + id.toString();
    return QStringLiteral("null");
}
} // namespace

ChatScreenState::ChatScreenState(QObject* parent) : QObject(parent) {
    m_timer.setInterval(4000);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { startDetached(poll(), lcApp, "chat poll"); });
}

void ChatScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
}

QVariantList ChatScreenState::messages() const {
    QVariantList rows;
    for (const QJsonObject& m : m_messages) {
        const QString from = m.value(QStringLiteral("from")).toString();
        QString author;
        if (from == QLatin1String("staff")) {
            author = m.value(QStringLiteral("name")).toString();
            if (!m.value(QStringLiteral("name")).isString())
                author = QStringLiteral("TavoVPN");
        }
        rows << QVariantMap{{QStringLiteral("id"), m.value(QStringLiteral("id")).toVariant()},
                            {QStringLiteral("text"), m.value(QStringLiteral("body")).toString()},
                            {QStringLiteral("author"), author},
                            {QStringLiteral("time"), m.value(QStringLiteral("time")).toString()},
                            {QStringLiteral("own"), from == QLatin1String("customer")}};
    }
    return rows;
}

void ChatScreenState::setInput(const QString& text) {
    if (m_input == text)
        return;
    m_input = text;
    m_requestId.clear();
    emit inputChanged();
}

void ChatScreenState::setPollInterval(int ms) {
    m_timer.setInterval(ms);
    emit pollingChanged();
}

void ChatScreenState::setSending(bool on) {
    if (m_sending == on)
        return;
    m_sending = on;
    emit stateChanged();
}

void ChatScreenState::add(const QJsonObject& answer) {
    QSet<QString> shown;
    QStringList replies;
    for (const QJsonObject& m : std::as_const(m_messages))
        shown.insert(idKey(m.value(QStringLiteral("id"))));
    bool added = false;
    for (const QJsonValue& v : answer.value(QStringLiteral("messages")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject m = v.toObject();
        const QString key = idKey(m.value(QStringLiteral("id")));
        if (shown.contains(key))
            continue;
        shown.insert(key);
        m_messages << m;
        added = true;
        // A reply that comes while the chat is open is said; the history at opening is not.
        if (m_loaded && m.value(QStringLiteral("from")) == QLatin1String("staff")) {
            const QString name = m.value(QStringLiteral("name")).isString()
                                     ? m.value(QStringLiteral("name")).toString()
                                     : QStringLiteral("TavoVPN");
            replies << name + QStringLiteral(": ") + m.value(QStringLiteral("body")).toString();
        }
    }
    const QJsonValue last = answer.value(QStringLiteral("last_id"));
    if (last.isDouble())
        m_lastId = qint64(last.toDouble());
    if (answer.contains(QStringLiteral("staff_online")))
        m_staffOnline = answer.value(QStringLiteral("staff_online")) == QJsonValue(true);
    if (answer.contains(QStringLiteral("chat"))) {
        const QJsonValue chat = answer.value(QStringLiteral("chat"));
        m_chatOpen = chat.isObject() &&
                     chat.toObject().value(QStringLiteral("status")) != QLatin1String("closed");
    }
    if (added)
        emit messagesChanged();
    emit stateChanged();
    if (added)
        emit scrollToEnd();
    for (const QString& reply : std::as_const(replies))
        emit replied(reply);
}

void ChatScreenState::start() {
    startDetached(state(), lcApp, "chat state");
    m_timer.start();
    emit pollingChanged();
}

void ChatScreenState::stop() {
    m_timer.stop();
    emit pollingChanged();
}

QCoro::Task<> ChatScreenState::state() {
    QPointer<ChatScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("state")}};
        const QJsonObject answer = co_await app->call(QStringLiteral("chat"), request);
        if (!self)
            co_return;
        add(answer);
        m_loaded = true;
        emit stateChanged();
    } catch (const ApiException& e) {
        if (!self)
            co_return;
        // An empty conversation, which the polls fill once the service answers.
        m_loaded = true;
        emit stateChanged();
        emit toast(e.message, true);
    }
}

QCoro::Task<> ChatScreenState::poll() {
    QPointer<ChatScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app || !m_loaded)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("poll")},
                                  {QStringLiteral("after_id"), m_lastId}};
        const QJsonObject answer = co_await app->call(QStringLiteral("chat"), request);
        if (self)
            self->add(answer);
    } catch (...) {
        // The next tick tries again.
    }
}

QCoro::Task<> ChatScreenState::send() {
    QPointer<ChatScreenState> self(this);
    QPointer<AppState> app = m_app;
    const QString text = m_input.trimmed();
    if (!app || text.isEmpty() || m_sending)
        co_return;
    if (m_requestId.isEmpty())
        m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setSending(true);
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("send")},
                                  {QStringLiteral("body"), text},
                                  {QStringLiteral("after_id"), m_lastId},
                                  {QStringLiteral("request_id"), m_requestId}};
        const QJsonObject answer = co_await app->call(QStringLiteral("chat"), request);
        if (!self)
            co_return;
        setInput(QString());
        add(answer);
        // Whatever the answer said: a message just sent means a chat is going on.
        m_chatOpen = true;
        emit stateChanged();
    } catch (const ApiException& e) {
        if (!self)
            co_return;
        emit toast(e.message, true);
    }
    setSending(false);
}

QCoro::Task<> ChatScreenState::close() {
    QPointer<ChatScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("close")}};
        const QJsonObject answer = co_await app->call(QStringLiteral("chat"), request);
        if (!self)
            co_return;
        emit toast(answer.value(QStringLiteral("message")).toString(), false);
        m_chatOpen = false;
        emit stateChanged();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
