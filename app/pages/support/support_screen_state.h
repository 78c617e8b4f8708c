#pragma once

#include "answers/support.h"
#include "core/log.h"
#include "root/app_state.h"
#include "support_rows.h"
#include "ui/page_call.h"

#include <QList>
#include <QObject>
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
