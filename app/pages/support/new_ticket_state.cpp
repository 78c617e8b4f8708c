/*
 * Holds the new ticket form and turns it into one "create" call to the support endpoint. The
 * offered topics, the shown index and the sent category all start from given(), so the page and
 * the request agree on the list. Each change to the form clears m_requestId, and send() makes an
 * id only when none is held, so repeating an unchanged form carries the same one. The outcome
 * reaches the page as a toast, followed by created() on success.
 */
#include "new_ticket_state.h"

#include "api/api.h"

#include <QJSValue>
#include <QUuid>

namespace {
QString newRequestId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

void NewTicketState::setApp(AppState* app) {
    // Labels are translated when they are read, so the callback only has to announce the options
    // again for topics() to run anew.
    if (!m_app.set(app, this, [this] { emit optionsChanged(); }))
        return;
    emit appChanged();
    emit optionsChanged();
}

void NewTicketState::setCategories(const QVariant& categories) {
    // From a page's `var` property the list comes as a script value.
    m_categories = categories.metaType() == QMetaType::fromType<QJSValue>()
                       ? categories.value<QJSValue>().toVariant()
                       : categories;
    // Another list can change which key shownCategory() gives, and with it the request, so the
    // held id no longer fits.
    m_requestId.clear();
    emit optionsChanged();
}

// Entries of another type are skipped: two topics and a string give two rows. With nothing left
// the defaults step in, so the list is never empty and index 0 always exists.
QList<TopicRow> NewTicketState::given() const {
    QList<TopicRow> list;
    // Topics in the order given; anything else is no list of topics.
    if (m_categories.typeId() == QMetaType::QVariantList)
        for (const QVariant& entry : m_categories.toList())
            if (entry.metaType() == QMetaType::fromType<TopicRow>())
                list << entry.value<TopicRow>();
    if (list.isEmpty())
        list = {{QStringLiteral("general"), QStringLiteral("General")},
                {QStringLiteral("billing"), QStringLiteral("Billing")},
                {QStringLiteral("technical"), QStringLiteral("Technical")},
                {QStringLiteral("account"), QStringLiteral("Account")}};
    return list;
}

QList<TopicRow> NewTicketState::topics() const {
    QList<TopicRow> rows = given();
    for (TopicRow& row : rows)
        row.label = m_app.t(row.label);
    return rows;
}

QVariantList NewTicketState::options() const {
    QVariantList rows;
    for (const TopicRow& row : topics())
        rows << QVariant::fromValue(row);
    return rows;
}

// A choice that isn't offered falls back to 0 while m_chosen stays as it was, so a later list that
// has the key shows it again. With the defaults, the initial "technical" gives 2.
int NewTicketState::shownIndex() const {
    const QList<TopicRow> list = given();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).key == m_chosen)
            return i;
    return 0;
}

QString NewTicketState::shownCategory() const {
    return given().value(shownIndex()).key;
}

void NewTicketState::choose(const QString& key) {
    m_chosen = key.isEmpty() ? QStringLiteral("general") : key;
    m_requestId.clear();
    emit optionsChanged();
}

void NewTicketState::setSubject(const QString& text) {
    if (m_subject == text)
        return;
    m_subject = text;
    // Reached only when the text differs, so a view writing the same text back keeps the id.
    m_requestId.clear();
    emit inputChanged();
}

void NewTicketState::setDescription(const QString& text) {
    if (m_description == text)
        return;
    m_description = text;
    m_requestId.clear();
    emit inputChanged();
}

void NewTicketState::setSending(bool on) {
    if (m_sending == on)
        return;
    m_sending = on;
    emit sendingChanged();
}

QCoro::Task<> NewTicketState::send() {
    QPointer<NewTicketState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app || m_sending)
        co_return;
    const QString subject = m_subject.trimmed();
    const QString message = m_description.trimmed();
    if (subject.isEmpty() || message.isEmpty()) {
        emit toast(app->t(QStringLiteral("Please fill in all fields.")), true);
        co_return;
    }
    if (m_requestId.isEmpty())
        m_requestId = newRequestId();
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("create")},
                           {QStringLiteral("subject"), subject},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("category"), shownCategory()},
                           {QStringLiteral("priority"), QStringLiteral("normal")},
                           {QStringLiteral("request_id"), m_requestId}};
    // Set before the first suspension, so a second send() during the call stops at the check
    // above.
    setSending(true);
    try {
        const QJsonObject reply = co_await app->call(QStringLiteral("support"), body);
        const SupportNotice answer = SupportNotice::read(reply);
        if (!self)
            co_return;
        // Cleared on success only: after a failure the same form goes out again under the same id.
        m_requestId.clear();
        emit toast(answer.message, false);
        setSending(false);
        emit created();
        co_return;
    } catch (const ApiException& e) {
        if (!self)
            co_return;
        emit toast(e.message, true);
    }
    setSending(false);
}
