#include "support_screen_state.h"

#include "api/api.h"
#include "api/json.h"
#include "ui/formatters.h"

#include <QJSValue>
#include <QUuid>

namespace {
QString newRequestId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

// ------------------------------------------------------------------ the list

void SupportScreenState::setApp(AppState* app) {
    // The language changes what the rows say: the view redraws them.
    if (!m_app.set(app, this, [this] { emit listChanged(); }))
        return;
    emit appChanged();
    emit listChanged();
}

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
    m_error.clear();
    emit listChanged();
    const QJsonObject request = json::action(QStringLiteral("list"));
    const auto result =
        co_await m_loads.run(this, m_app->callForAnswer(QStringLiteral("support"), request));
    if (!result)
        co_return;
    if (result->ok()) {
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
        m_error = result->message();
    }
    emit listChanged();
}

// ------------------------------------------------------------------ a new ticket

void NewTicketState::setApp(AppState* app) {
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
    m_requestId.clear();
    emit optionsChanged();
}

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
    setSending(true);
    try {
        const QJsonObject reply = co_await app->call(QStringLiteral("support"), body);
        const SupportNotice answer = SupportNotice::read(reply);
        if (!self)
            co_return;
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

// ------------------------------------------------------------------ one ticket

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
    m_answer.reset();
    emit ticketChanged();
}

QString TicketViewState::title() const {
    const QString subject = m_answer ? m_answer->subject : QString();
    return subject.isEmpty() ? QStringLiteral("#") + QString::number(m_ticketId) : subject;
}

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

QCoro::Task<> TicketViewState::fetch(bool quiet) {
    if (!m_app)
        co_return;
    // A refresh that was overtaken (by a reply's reload, say) would bring back older news.
    const qint64 id = m_ticketId;
    QJsonObject request = json::action(QStringLiteral("view"));
    request.insert(QStringLiteral("ticket_id"), id);
    const auto result =
        co_await m_fetches.run(this, m_app->call(QStringLiteral("support"), request));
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
        setReply(QString());
        co_await load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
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
        co_await load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
