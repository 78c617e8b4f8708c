/*
 * Keeps one ticket's conversation current and sends the user's replies and the close request.
 * load() and the timer's poll() both go through fetch(), which replaces m_answer and signals only
 * when the thread differs. send() and close() change nothing in the thread themselves: they call
 * the service and then reload, so the page shows what the service holds. The ticket id has to be
 * set before start(), whose first load reads it.
 */
#include "ticket_view_state.h"

#include "api/api.h"
#include "api/json.h"

TicketViewState::TicketViewState(QObject* parent) : QObject(parent) {
    // As often as the live chat asks.
    m_timer.setInterval(4000);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { startDetached(poll(), lcApp, "ticket refresh"); });
}

void TicketViewState::setPollInterval(int ms) {
    m_timer.setInterval(ms);
    emit pollingChanged();
}

// The timer first fires after a full interval, so the load is started separately to fill the page
// at once.
void TicketViewState::start() {
    startDetached(load(), lcApp, "ticket");
    m_timer.start();
    emit pollingChanged();
}

void TicketViewState::stop() {
    m_timer.stop();
    emit pollingChanged();
}

void TicketViewState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { emit ticketChanged(); }))
        return;
    emit appChanged();
    emit ticketChanged();
}

void TicketViewState::setTicketId(qint64 id) {
    if (m_ticketId == id)
        return;
    m_ticketId = id;
    // The old thread belongs to another ticket; without it loaded() is false and the title falls
    // back to "#" and the new id.
    m_answer.reset();
    emit ticketChanged();
}

QString TicketViewState::title() const {
    const QString subject = m_answer ? m_answer->subject : QString();
    return subject.isEmpty() ? QStringLiteral("#") + QString::number(m_ticketId) : subject;
}

// False while nothing is loaded too, which is why canClose() also asks loaded().
bool TicketViewState::closed() const {
    return m_answer && m_answer->closed();
}

QList<TicketMessageRow> TicketViewState::messages() const {
    if (!m_answer)
        return {};
    QList<TicketMessageRow> rows;
    for (const TicketMessage& m : m_answer->messages)
        rows << TicketMessageRow{m.text, m.author, m.at, !m.staff};
    return rows;
}

QVariantList TicketViewState::messageList() const {
    QVariantList list;
    for (const TicketMessageRow& r : messages())
        list.append(QVariant::fromValue(r));
    return list;
}

QString TicketViewState::hint() const {
    if (!m_app)
        return {};
    return closed() ? m_app.t(QStringLiteral("Reply to open it again"))
                    : m_app.t(QStringLiteral("Write a reply"));
}

void TicketViewState::setReply(const QString& text) {
    if (m_reply == text)
        return;
    m_reply = text;
    emit replyChanged();
}

void TicketViewState::setSending(bool on) {
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

QCoro::Task<> TicketViewState::load() {
    return fetch(false);
}

QCoro::Task<> TicketViewState::poll() {
    return fetch(true);
}

// A quiet fetch drops its error without a toast, so a lost connection doesn't raise one at every
// tick; the thread already shown stays.
QCoro::Task<> TicketViewState::fetch(bool quiet) {
    if (!m_app)
        co_return;
    // A refresh that was overtaken (by a reply's reload, say) would bring back older news.
    const qint64 id = m_ticketId;
    QJsonObject request = json::action(QStringLiteral("view"));
    request.insert(QStringLiteral("ticket_id"), id);
    const auto result =
        co_await m_fetches.run(this, m_app->call(QStringLiteral("support"), request));
    // The id may change during the call: if ticket 7 was asked for and the page now shows 8, the
    // answer for 7 is dropped.
    if (!result || id != m_ticketId)
        co_return;
    if (!result->ok()) {
        if (!quiet)
            emit toast(result->message(), true);
        co_return;
    }
    TicketThread answer = TicketThread::read(*result->value);
    // Unchanged: nothing to redraw, and the list stays where the user scrolled it.
    if (m_answer == answer)
        co_return;
    m_answer = std::move(answer);
    emit ticketChanged();
}

QCoro::Task<> TicketViewState::send() {
    // The page can be closed during a call. The QPointer turns null then, and it is checked before
    // members are touched after a suspension.
    QPointer<TicketViewState> self(this);
    QPointer<AppState> app = m_app.get();
    const QString text = m_reply.trimmed();
    if (!app || text.isEmpty() || m_sending)
        co_return;
    setSending(true);
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("reply")},
                                  {QStringLiteral("ticket_id"), m_ticketId},
                                  {QStringLiteral("message"), text}};
        co_await app->call(QStringLiteral("support"), request);
        if (!self)
            co_return;
        // The field is emptied only once the service has taken the reply, so a failed send leaves
        // the text for another try.
        setReply(QString());
        // Sending stays on through this reload, so the next reply can't start until it ends.
        co_await load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
    // Both the success and the ApiException path arrive here, and the page may have gone during
    // either, so the pointer is checked once more.
    if (self)
        self->setSending(false);
}

QCoro::Task<> TicketViewState::close() {
    QPointer<TicketViewState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("close")},
                                  {QStringLiteral("ticket_id"), m_ticketId}};
        co_await app->call(QStringLiteral("support"), request);
        if (!self)
            co_return;
        // closed() is read from the thread, so the hint and the close action change only when this
        // reload brings the new status.
        co_await load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
