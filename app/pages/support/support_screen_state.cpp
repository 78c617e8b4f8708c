#include "support_screen_state.h"

#include "api/api.h"
#include "api/json.h"
#include "ui/formatters.h"

#include <QJsonArray>
#include <QUuid>
#include <QVariantMap>

namespace {
// The language changes what the rows say: the view redraws them.
template <typename T>
QMetaObject::Connection followLanguage(AppState* app, T* receiver, void (T::*signal)()) {
    if (!app)
        return {};
    return QObject::connect(app->preferences(), &Preferences::languageChanged, receiver, signal);
}

bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// A number from the service as an integer, its fraction dropped.
qint64 integer(const QJsonValue& v) {
    return qint64(v.toDouble());
}

QString newRequestId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

// ------------------------------------------------------------------ the list

void SupportScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_language);
    m_app = app;
    m_language = followLanguage(app, this, &SupportScreenState::listChanged);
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

QVariantList SupportScreenState::tickets() const {
    if (!m_answer || !m_app)
        return {};
    QVariantList rows;
    for (const QJsonValue& v : m_answer->value(QStringLiteral("tickets")).toArray()) {
        const QJsonObject t = v.toObject();
        const qint64 id = integer(t.value(QStringLiteral("id")));
        const QString status = t.value(QStringLiteral("status")).toString();
        const QString day = t.value(QStringLiteral("updated_at")).toString().section(u' ', 0, 0);
        const QString count = countText(integer(t.value(QStringLiteral("messages"))),
                                        m_app->t(QStringLiteral("{0} message")),
                                        m_app->t(QStringLiteral("{0} messages")));
        const QString line = QStringLiteral("#%1 · %2 · %3").arg(QString::number(id), day, count);
        rows << QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("subject"), t.value(QStringLiteral("subject")).toString()},
            {QStringLiteral("line"), line},
            {QStringLiteral("status"), m_app->t(status)},
            {QStringLiteral("tone"), statusTone(status)}};
    }
    return rows;
}

QCoro::Task<> SupportScreenState::load() {
    QPointer<SupportScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    m_error.clear();
    emit listChanged();
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("list")}};
        ApiAnswer answer = co_await app->callForAnswer(QStringLiteral("support"), request);
        if (!self)
            co_return;
        // The topics come in display order, which the parsed object has lost.
        const json::OrderedObject topics =
            json::orderedObject(answer.raw, {QStringLiteral("categories")});
        m_categories = QVariant();
        if (topics.found) {
            QVariantList list;
            for (const auto& [key, label] : topics.members)
                list << QVariantMap{{QStringLiteral("key"), key},
                                    {QStringLiteral("label"), json::text(label)}};
            m_categories = list;
        }
        m_answer = std::move(answer.object);
    } catch (const ApiException& e) {
        if (!self)
            co_return;
        m_error = e.message;
    }
    emit listChanged();
}

// ------------------------------------------------------------------ a new ticket

void NewTicketState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_language);
    m_app = app;
    m_language = followLanguage(app, this, &NewTicketState::optionsChanged);
    emit appChanged();
    emit optionsChanged();
}

void NewTicketState::setCategories(const QVariant& categories) {
    m_categories = categories;
    m_requestId.clear();
    emit optionsChanged();
}

QList<QPair<QString, QString>> NewTicketState::keysAndLabels() const {
    QList<QPair<QString, QString>> list;
    // Entries of key and label, in the order given; anything else is no list of topics.
    if (m_categories.typeId() == QMetaType::QVariantList)
        for (const QVariant& entry : m_categories.toList()) {
            const QVariantMap topic = entry.toMap();
            if (topic.contains(QStringLiteral("key")))
                list << qMakePair(topic.value(QStringLiteral("key")).toString(),
                                  topic.value(QStringLiteral("label")).toString());
        }
    if (list.isEmpty())
        list = {{QStringLiteral("general"), QStringLiteral("General")},
                {QStringLiteral("billing"), QStringLiteral("Billing")},
                {QStringLiteral("technical"), QStringLiteral("Technical")},
                {QStringLiteral("account"), QStringLiteral("Account")}};
    return list;
}

QVariantList NewTicketState::options() const {
    QVariantList rows;
    for (const auto& [key, label] : keysAndLabels())
        rows << QVariantMap{{QStringLiteral("key"), key},
                            {QStringLiteral("label"), m_app ? m_app->t(label) : label}};
    return rows;
}

int NewTicketState::shownIndex() const {
    const auto list = keysAndLabels();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).first == m_chosen)
            return i;
    return 0;
}

QString NewTicketState::shownCategory() const {
    return keysAndLabels().value(shownIndex()).first;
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
    QPointer<AppState> app = m_app;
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
        const QJsonObject answer = co_await app->call(QStringLiteral("support"), body);
        if (!self)
            co_return;
        m_requestId.clear();
        emit toast(answer.value(QStringLiteral("message")).toString(), false);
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
    if (m_app == app)
        return;
    QObject::disconnect(m_language);
    m_app = app;
    m_language = followLanguage(app, this, &TicketViewState::ticketChanged);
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
    const QString subject =
        m_answer ? m_answer->value(QStringLiteral("ticket"))[QStringLiteral("subject")].toString()
                 : QString();
    return subject.isEmpty() ? QStringLiteral("#") + QString::number(m_ticketId) : subject;
}

bool TicketViewState::closed() const {
    return m_answer && m_answer->value(QStringLiteral("ticket"))[QStringLiteral("status")] ==
                           QLatin1String("closed");
}

QVariantList TicketViewState::messages() const {
    if (!m_answer)
        return {};
    QVariantList rows;
    for (const QJsonValue& v : m_answer->value(QStringLiteral("messages")).toArray()) {
        const QJsonObject m = v.toObject();
        rows << QVariantMap{{QStringLiteral("text"), m.value(QStringLiteral("message")).toString()},
                            {QStringLiteral("author"), m.value(QStringLiteral("from")).toString()},
                            {QStringLiteral("time"), m.value(QStringLiteral("at")).toString()},
                            {QStringLiteral("own"), !isTrue(m.value(QStringLiteral("staff")))}};
    }
    return rows;
}

QString TicketViewState::hint() const {
    if (!m_app)
        return {};
    return closed() ? m_app->t(QStringLiteral("Reply to open it again"))
                    : m_app->t(QStringLiteral("Write a reply"));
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
    QPointer<TicketViewState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    // A refresh that was overtaken (by a reply's reload, say) would bring back older news.
    const quint64 mine = ++m_fetches;
    const qint64 id = m_ticketId;
    try {
        const QJsonObject request{{QStringLiteral("action"), QStringLiteral("view")},
                                  {QStringLiteral("ticket_id"), id}};
        QJsonObject answer = co_await app->call(QStringLiteral("support"), request);
        if (!self || mine != self->m_fetches || id != self->m_ticketId)
            co_return;
        // Unchanged: nothing to redraw, and the list stays where the user scrolled it.
        if (self->m_answer == answer)
            co_return;
        self->m_answer = std::move(answer);
        emit self->ticketChanged();
    } catch (const ApiException& e) {
        if (self && !quiet)
            emit self->toast(e.message, true);
    }
}

QCoro::Task<> TicketViewState::send() {
    QPointer<TicketViewState> self(this);
    QPointer<AppState> app = m_app;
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
    QPointer<AppState> app = m_app;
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
