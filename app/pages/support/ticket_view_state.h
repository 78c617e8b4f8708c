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
