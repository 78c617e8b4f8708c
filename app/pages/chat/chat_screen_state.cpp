/*
 * Keeps a live chat conversation for QML: it asks the "chat" endpoint for the state once, then on
 * each timer tick for what came after m_lastId. The answers of state(), poll() and send() meet in
 * add(), which appends the messages not yet held and moves the id on. Polls do nothing until
 * m_loaded is set, so the first request has to finish before they count. Requests are coroutines
 * that may outlive the page, hence the QPointer checks once a reply is in.
 */
#include "chat_screen_state.h"

#include "api/api.h"

#include <QSet>
#include <QUuid>

namespace {
// The name on a staff member's message.
QString staffName(const ChatMessage& m) {
    return m.name.value_or(QStringLiteral("TavoVPN"));
}
} // namespace

// The timer is only set up here; start() sets it going, and each tick runs a detached poll().
ChatScreenState::ChatScreenState(QObject* parent) : QObject(parent) {
    m_timer.setInterval(4000);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { startDetached(poll(), lcApp, "chat poll"); });
}

void ChatScreenState::setApp(AppState* app) {
    // Nothing the chat shows is translated here.
    if (!m_app.set(app, this))
        return;
    emit appChanged();
}

QList<ChatRow> ChatScreenState::messages() const {
    QList<ChatRow> rows;
    for (const ChatMessage& m : m_messages) {
        ChatRow row;
        row.id = m.id;
        row.text = m.body;
        // A message from neither staff nor customer keeps an empty author and own false, so the
        // page can tell it from both sides.
        if (m.from == QLatin1String("staff"))
            row.author = staffName(m);
        row.time = m.time;
        row.own = m.from == QLatin1String("customer");
        rows << row;
    }
    return rows;
}

QVariantList ChatScreenState::messageList() const {
    QVariantList list;
    for (const ChatRow& row : messages())
        list.append(QVariant::fromValue(row));
    return list;
}

void ChatScreenState::setInput(const QString& text) {
    if (m_input == text)
        return;
    m_input = text;
    // The id belongs to one text: an edit drops it, while setting the same text again returns
    // above and keeps it for a retry.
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

// Compares by key, also within the answer itself: with keys 1 and 2 held, an answer of 2, 3 and 3
// appends a single 3.
void ChatScreenState::add(const ChatUpdate& answer) {
    QSet<QString> shown;
    QStringList replies;
    for (const ChatMessage& m : std::as_const(m_messages))
        shown.insert(m.key);
    bool added = false;
    for (const ChatMessage& m : answer.messages) {
        if (shown.contains(m.key))
            continue;
        shown.insert(m.key);
        m_messages << m;
        added = true;
        // A reply that comes while the chat is open is said; the history at opening is not.
        if (m_loaded && m.from == QLatin1String("staff"))
            replies << staffName(m) + QStringLiteral(": ") + m.body;
    }
    // What the answer leaves out keeps its earlier value, so a partial answer neither rewinds the
    // id nor flips a flag.
    if (answer.lastId)
        m_lastId = *answer.lastId;
    if (answer.staffOnline)
        m_staffOnline = *answer.staffOnline;
    if (answer.chatOpen)
        m_chatOpen = *answer.chatOpen;
    // Signals wait until the fields are set, so a handler reads the merged state. The rows are
    // announced before scrollToEnd(), since the list must have them before it can move to its end.
    if (added)
        emit messagesChanged();
    emit stateChanged();
    if (added)
        emit scrollToEnd();
    for (const QString& reply : std::as_const(replies))
        emit replied(reply);
}

void ChatScreenState::start() {
    // On a first opening, ticks that come before this request ends are dropped by poll(), as
    // m_loaded is still false.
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
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("state")}};
        const QJsonObject reply = co_await app->call(QStringLiteral("chat"), request);
        const ChatUpdate answer = ChatUpdate::read(reply);
        if (!self)
            co_return;
        // Merged before m_loaded is set: the other way round, add() would emit replied() for the
        // staff messages of the history.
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
    QPointer<AppState> app = m_app.get();
    if (!app || !m_loaded)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("poll")},
                                  {QStringLiteral("after_id"), m_lastId}};
        // Nothing holds back the next tick while this waits, so two polls may bring the same
        // messages; the key check in add() shows them once.
        const QJsonObject reply = co_await app->call(QStringLiteral("chat"), request);
        const ChatUpdate answer = ChatUpdate::read(reply);
        if (self)
            self->add(answer);
    } catch (...) {
        // The next tick tries again.
    }
}

QCoro::Task<> ChatScreenState::send() {
    QPointer<ChatScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    const QString text = m_input.trimmed();
    if (!app || text.isEmpty() || m_sending)
        co_return;
    // A failed send leaves the text and this id in place, so sending again repeats the request
    // under the same id.
    if (m_requestId.isEmpty())
        m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setSending(true);
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("send")},
                                  {QStringLiteral("body"), text},
                                  {QStringLiteral("after_id"), m_lastId},
                                  {QStringLiteral("request_id"), m_requestId}};
        const QJsonObject reply = co_await app->call(QStringLiteral("chat"), request);
        const ChatUpdate answer = ChatUpdate::read(reply);
        if (!self)
            co_return;
        // Drops the request id along with the text, so the next message gets its own.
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
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("close")}};
        const QJsonObject reply = co_await app->call(QStringLiteral("chat"), request);
        const SupportNotice answer = SupportNotice::read(reply);
        if (!self)
            co_return;
        emit toast(answer.message, false);
        // The messages and the timer are left alone: the conversation stays on view, and a later
        // answer that carries chatOpen can set this flag again.
        m_chatOpen = false;
        emit stateChanged();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
