/*
 * Loads the user's tickets and shapes them into rows for the list. load() stores the answer and
 * the topics for the new ticket page, then emits listChanged(), and the view reads back through
 * ticketList() and tickets(). Rows are built on each read and not stored, so a language change
 * needs only the signal.
 */
#include "support_screen_state.h"

#include "api/api.h"
#include "api/json.h"
#include "ui/formatters.h"

void SupportScreenState::setApp(AppState* app) {
    // The language changes what the rows say: the view redraws them.
    if (!m_app.set(app, this, [this] { emit listChanged(); }))
        return;
    emit appChanged();
    emit listChanged();
}

// The match is exact and case-sensitive; a status not named here gets "warning".
QString SupportScreenState::statusTone(const QString& status) {
    if (status == QLatin1String("open"))
        return QStringLiteral("accent");
    if (status == QLatin1String("answered") || status == QLatin1String("replied"))
        return QStringLiteral("success");
    if (status == QLatin1String("closed"))
        return QStringLiteral("muted");
    return QStringLiteral("warning");
}

TicketRow SupportScreenState::row(const SupportTicket& ticket,
                                  const std::function<QString(const QString&)>& t) {
    // The part before the first space: "2030-01-02 10:20" gives "2030-01-02", and a text without a
    // space stays whole.
    const QString day = ticket.updatedAt.section(u' ', 0, 0);
    const QString count = countText(ticket.messages, t(QStringLiteral("{0} message")),
                                    t(QStringLiteral("{0} messages")));
    TicketRow row;
    row.id = ticket.id;
    row.subject = ticket.subject;
    row.line = QStringLiteral("#%1 · %2 · %3").arg(QString::number(ticket.id), day, count);
    row.status = t(ticket.status);
    row.tone = statusTone(ticket.status);
    return row;
}

QList<TicketRow> SupportScreenState::tickets() const {
    if (!m_answer || !m_app)
        return {};
    const auto translate = [this](const QString& text) { return m_app.t(text); };
    QList<TicketRow> rows;
    for (const SupportTicket& ticket : m_answer->tickets)
        rows << row(ticket, translate);
    return rows;
}

QVariantList SupportScreenState::ticketList() const {
    QVariantList list;
    for (const TicketRow& r : tickets())
        list.append(QVariant::fromValue(r));
    return list;
}

QCoro::Task<> SupportScreenState::load() {
    if (!m_app)
        co_return;
    // Only the error goes; m_answer is kept, so the old rows stay on view during the call.
    m_error.clear();
    emit listChanged();
    const QJsonObject request = json::action(QStringLiteral("list"));
    const auto result =
        co_await m_loads.run(this, m_app->callForAnswer(QStringLiteral("support"), request));
    if (!result)
        co_return;
    if (result->ok()) {
        // QJsonObject sorts its keys, so the raw bytes are passed too, for the categories to keep
        // the service's order.
        TicketList list = TicketList::read(result->value->object, result->value->raw);
        // Handed to the new ticket page as it stands (see NewTicketState::categories).
        m_categories = QVariant();
        if (list.categories) {
            QVariantList topics;
            for (const auto& [key, label] : *list.categories)
                topics << QVariant::fromValue(TopicRow{key, label});
            m_categories = topics;
        }
        m_answer = std::move(list);
    } else {
        // The earlier tickets and categories are left in place, so a failed reload shows its error
        // beside the old list.
        m_error = result->message();
    }
    emit listChanged();
}
