#pragma once

#include "account/account_types.h"
#include "root/app_state.h"
#include "ui/page_call.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One of the child's requests as the home screen shows it.
struct ShownRequest {
    Q_GADGET
    QML_VALUE_TYPE(shownRequest)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
public:
    int kind = 0; // a ParentalRequestsState::Kind
    QString text;
    qint64 endsAt = 0; // when it stops being shown (seconds since the epoch), 0: never

    bool operator==(const ShownRequest&) const = default;
};

// The child's requests on a parent-managed device: the first request of each app only,
// each shown for as long as its status says (approved until its end, a refusal for an
// hour, an unanswered request for four hours). The list follows the account and the clock.
class ParentalRequestsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QVariantList items READ itemList NOTIFY itemsChanged)

public:
    enum Kind { Pending, Approved, Denied, Expired };
    Q_ENUM(Kind)

    static constexpr qint64 deniedShownSeconds = 3600;
    static constexpr qint64 expiredShownSeconds = 4 * 3600;

    explicit ParentalRequestsState(QObject* parent = nullptr);

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    const QList<ShownRequest>& items() const { return m_items; }

    // The requests to show at `now` (seconds since the epoch), texts in `language`.
    static QList<ShownRequest> shown(const ParentalState& parental, qint64 now,
                                     const QString& language);

    std::function<qint64()> clock; // seconds since the epoch; tests move it

signals:
    void appChanged();
    void itemsChanged();

private:
    void recompute();
    QVariantList itemList() const;
    qint64 now() const;

    PageApp m_app;
    QMetaObject::Connection m_parentalListener;
    QList<ShownRequest> m_items;
    QTimer m_expiry; // fires when a shown request's time is up
};
