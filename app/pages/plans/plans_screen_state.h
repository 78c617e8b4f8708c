#pragma once

#include "answers/billing.h"
#include "billing.h"
#include "core/log.h"
#include "pending_row.h"
#include "plan_rows.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/prompt.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The plans page: the current plan, open payments, the plans of a billing cycle and the
// dedicated IP offer; buying goes through the payment sheet and the payment wait, which
// the view shows when asked and answers back.
class PlansScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // The cycle asked for: "weekly", "monthly" or "yearly".
    Q_PROPERTY(QString cycle READ cycle WRITE setCycle NOTIFY changed)
    // The cycle in force (see billing::effectiveCycle).
    Q_PROPERTY(QString effectiveCycle READ effectiveCycle NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY changed)
    Q_PROPERTY(QString currentSubtitle READ currentSubtitle NOTIFY changed)
    // One `PendingRow` an open payment, in the service's order.
    Q_PROPERTY(QVariantList pending READ pendingList NOTIFY changed)
    // One `ChoiceRow` a cycle.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
    // One `PlanCardRow` a plan of the cycle in force.
    Q_PROPERTY(QVariantList cards READ cardList NOTIFY changed)
    Q_PROPERTY(DedicatedIpRow dedicatedIp READ dedicatedIp NOTIFY changed)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    QString cycle() const { return m_cycle; }
    void setCycle(const QString& cycle);
    QString effectiveCycle() const;
    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_error; }
    QString currentTitle() const;
    QString currentSubtitle() const;
    QList<PendingRow> pending() const;
    QVariantList pendingList() const;
    QVariantList segments() const;
    QList<PlanCardRow> cards() const;
    QVariantList cardList() const;
    DedicatedIpRow dedicatedIp() const;

    // An answer's text as if it had just been loaded; false when it is no JSON object.
    bool setAnswer(QByteArrayView answer);

    QCoro::Task<> load();
    // Opens the payment sheet for `plan` (for a dedicated IP with `country`), then follows
    // a pending payment.
    QCoro::Task<> buy(PayPlan plan, QString country = {});
    // Opens the payment wait for `reference`; `first` is the payment the sheet returned.
    // The wait's words follow the method: the payment's, else that of the pending entry.
    QCoro::Task<> follow(QString reference, PaymentInfo first = {});
    // Asks for a country, then buys a dedicated IP there.
    QCoro::Task<> buyDedicatedIp();

    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "plans"); }
    Q_INVOKABLE void buyFromView(const PayPlan& plan) {
        startDetached(buy(plan), lcApp, "plan purchase");
    }
    Q_INVOKABLE void followFromView(const QString& reference) {
        startDetached(follow(reference), lcApp, "payment wait");
    }
    Q_INVOKABLE void buyDedicatedIpFromView() {
        startDetached(buyDedicatedIp(), lcApp, "dedicated IP purchase");
    }
    Q_INVOKABLE void openBusinessWebsite();

    // The view's answers: the sheet's payment (empty: the service took the request but gave
    // none) or its dismissal, the wait's settled payment (empty: closed), the chosen country
    // code (empty: dismissed).
    Q_INVOKABLE void answerSheet(const PaymentInfo& payment);
    Q_INVOKABLE void dismissSheet();
    Q_INVOKABLE void answerWait(const PaymentInfo& payment);
    Q_INVOKABLE void closeWait() { answerWait({}); }
    Q_INVOKABLE void answerCountry(const QString& code);

signals:
    void appChanged();
    void changed();
    void toast(const QString& text, bool error);
    void openUrl(const QString& url); // encoded, for Links.open
    void paySheetRequested(const PayPlan& plan, const QString& cycle, const PayOptions& options,
                           const QString& country);
    void waitRequested(const QString& reference, const PaymentInfo& first, const QString& method);
    // One `CountryRow` a country on offer.
    void countryRequested(const QVariantList& countries);

private:
    QCoro::Task<> refreshThenLoad();
    QString t(const QString& text) const { return m_app.t(text); }
    QList<Plan> plans() const { return m_answer ? m_answer->plans : QList<Plan>(); }

    PageApp m_app;
    QMetaObject::Connection m_planListener;
    QString m_cycle = QStringLiteral("monthly");
    std::optional<PlansAnswer> m_answer;
    QString m_error;
    // A reload can be overtaken by a later one (pull, a payment's end).
    LatestCall m_loads;
    Prompt m_sheet;
    Prompt m_wait;
    Prompt m_country;
};
