#pragma once

#include "answers/support.h"
#include "chat_row.h"
#include "core/log.h"
#include "root/app_state.h"
#include "ui/page_call.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The live chat's logic: the conversation fetched once, then polled while the page is
// open, merged by message id so that answers arriving twice show once.
class ChatScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // One `ChatRow` a message, in arrival order.
    Q_PROPERTY(QVariantList messages READ messageList NOTIFY messagesChanged)
    Q_PROPERTY(qint64 lastId READ lastId NOTIFY stateChanged)
    Q_PROPERTY(bool staffOnline READ staffOnline NOTIFY stateChanged)
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // Milliseconds between polls.
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollingChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)

public:
    explicit ChatScreenState(QObject* parent = nullptr);

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    QList<ChatRow> messages() const;
    QVariantList messageList() const;
    qint64 lastId() const { return m_lastId; }
    bool staffOnline() const { return m_staffOnline; }
    bool chatOpen() const { return m_chatOpen; }
    bool loaded() const { return m_loaded; }
    bool sending() const { return m_sending; }
    QString input() const { return m_input; }
    void setInput(const QString& text);
    int pollInterval() const { return m_timer.interval(); }
    void setPollInterval(int ms);
    bool polling() const { return m_timer.isActive(); }

    // Merges an answer of "state", "poll" or "send" into what the page shows.
    void add(const ChatUpdate& answer);

    QCoro::Task<> state();
    QCoro::Task<> poll();
    QCoro::Task<> send();
    QCoro::Task<> close();

    // The page opened: the first request, and the poll timer from now on.
    Q_INVOKABLE void start();
    // The page went: no more polls.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void sendFromView() { startDetached(send(), lcApp, "chat message"); }
    Q_INVOKABLE void closeFromView() { startDetached(close(), lcApp, "end chat"); }

signals:
    void appChanged();
    void messagesChanged();
    void stateChanged();
    void inputChanged();
    void pollingChanged();
    void toast(const QString& text, bool error);
    // A staff reply arrived while the chat was open ("name: text"), for a reader to hear.
    void replied(const QString& text);
    // New messages were merged: the list moves to its end once they are drawn.
    void scrollToEnd();

private:
    void setSending(bool on);

    PageApp m_app;
    QList<ChatMessage> m_messages;
    qint64 m_lastId = 0;
    bool m_staffOnline = false;
    bool m_chatOpen = false;
    bool m_loaded = false;
    bool m_sending = false;
    QString m_input;
    // Sent with a message so that the service adds it once however often the same request
    // arrives; a new one once the text changes.
    QString m_requestId;
    QTimer m_timer;
};
