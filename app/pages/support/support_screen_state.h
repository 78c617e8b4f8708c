#pragma once

#include "answers/support.h"
#include "core/log.h"
#include "root/app_state.h"
#include "support_rows.h"
#include "ui/page_call.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The support page's logic: the user's tickets, loaded when the page opens and again
// whenever the user comes back to it. A list already shown stays while reloading.
class SupportScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(QString error READ error NOTIFY listChanged)
    // One `TicketRow` a ticket, in the service's order.
    Q_PROPERTY(QVariantList tickets READ ticketList NOTIFY listChanged)
    // The list answer's `categories` in the service's order, one `TopicRow` each;
    // undefined when the answer has no such map. For the new ticket page.
    Q_PROPERTY(QVariant categories READ categories NOTIFY listChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_error; }
    QList<TicketRow> tickets() const;
    QVariantList ticketList() const;
    QVariant categories() const { return m_categories; }

    // The theme colour that marks a ticket's status in the list: "accent" (cyan), "success",
    // "muted" or "warning".
    static QString statusTone(const QString& status);
    // The row the list draws for one ticket.
    static TicketRow row(const SupportTicket& ticket,
                         const std::function<QString(const QString&)>& t);

    QCoro::Task<> load();
    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "support list"); }

signals:
    void appChanged();
    void listChanged();

private:
    PageApp m_app;
    LatestCall m_loads;
    std::optional<TicketList> m_answer;
    QVariant m_categories;
    QString m_error;
};

// The new ticket page: a topic, a subject and a description, sent once.
class NewTicketState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // The topics in order, a list of `TopicRow` (as SupportScreenState gives them); anything
    // else, or an empty list, for the defaults.
    Q_PROPERTY(QVariant categories READ categories WRITE setCategories NOTIFY optionsChanged)
    // The topics offered, in order: one `TopicRow` each, its label translated.
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    // The index of the topic shown (and sent).
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY optionsChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY inputChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY inputChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    QVariant categories() const { return m_categories; }
    void setCategories(const QVariant& categories);
    QList<TopicRow> topics() const;
    QVariantList options() const;
    int shownIndex() const;
    // The key of the topic shown: the chosen one when offered, else the first.
    QString shownCategory() const;
    QString subject() const { return m_subject; }
    void setSubject(const QString& text);
    QString description() const { return m_description; }
    void setDescription(const QString& text);
    bool sending() const { return m_sending; }

    // An empty choice counts as "general".
    Q_INVOKABLE void choose(const QString& key);

    QCoro::Task<> send();
    Q_INVOKABLE void sendFromView() { startDetached(send(), lcApp, "new ticket"); }

signals:
    void appChanged();
    void optionsChanged();
    void inputChanged();
    void sendingChanged();
    void toast(const QString& text, bool error);
    // The ticket was made: the page closes with the result true.
    void created();

private:
    // The topics as given (or the defaults), untranslated.
    QList<TopicRow> given() const;
    void setSending(bool on);

    PageApp m_app;
    QVariant m_categories;
    QString m_chosen = QStringLiteral("technical");
    QString m_subject;
    QString m_description;
    // Sent with the request so the service makes one ticket however often the same
    // request arrives; a new one once the form changes.
    QString m_requestId;
    bool m_sending = false;
};

// One ticket's conversation, with a reply field and the close action. While the page is
// open the ticket is fetched again every few seconds, so the staff's answers appear.
class TicketViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(qint64 ticketId READ ticketId WRITE setTicketId NOTIFY ticketChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY ticketChanged)
    // The subject, or "#" and the id until it is known.
    Q_PROPERTY(QString title READ title NOTIFY ticketChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY ticketChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY ticketChanged)
    // One `TicketMessageRow` a message, oldest first.
    Q_PROPERTY(QVariantList messages READ messageList NOTIFY ticketChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY ticketChanged)
    Q_PROPERTY(QString reply READ reply WRITE setReply NOTIFY replyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // Milliseconds between refreshes while the page is open.
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollingChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)

public:
    explicit TicketViewState(QObject* parent = nullptr);

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    qint64 ticketId() const { return m_ticketId; }
    void setTicketId(qint64 id);
    bool loaded() const { return m_answer.has_value(); }
    QString title() const;
    bool closed() const;
    bool canClose() const { return loaded() && !closed(); }
    QList<TicketMessageRow> messages() const;
    QVariantList messageList() const;
    QString hint() const;
    QString reply() const { return m_reply; }
    void setReply(const QString& text);
    bool sending() const { return m_sending; }
    int pollInterval() const { return m_timer.interval(); }
    void setPollInterval(int ms);
    bool polling() const { return m_timer.isActive(); }

    QCoro::Task<> load();
    // A quiet refresh: errors wait for the next one.
    QCoro::Task<> poll();
    QCoro::Task<> send();
    QCoro::Task<> close();
    // The page opened: the first load, and the refreshes from now on.
    Q_INVOKABLE void start();
    // The page went: no more refreshes.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "ticket"); }
    Q_INVOKABLE void sendFromView() { startDetached(send(), lcApp, "ticket reply"); }
    Q_INVOKABLE void closeFromView() { startDetached(close(), lcApp, "close ticket"); }

signals:
    void appChanged();
    void ticketChanged();
    void replyChanged();
    void sendingChanged();
    void pollingChanged();
    void toast(const QString& text, bool error);

private:
    void setSending(bool on);
    // Fetches the ticket; only the answer to the newest fetch is kept.
    QCoro::Task<> fetch(bool quiet);

    PageApp m_app;
    qint64 m_ticketId = 0;
    LatestCall m_fetches;
    QTimer m_timer;
    std::optional<TicketThread> m_answer;
    QString m_reply;
    bool m_sending = false;
};
