#pragma once

#include "core/log.h"
#include "plan_rows.h"
#include "root/app_state.h"
#include "ui/page_call.h"

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the payment sheet sends, apart from the sheet so tests can table it.
struct PayInput {
    PayPlan plan;
    QString cycle;
    QString country; // a dedicated IP purchase when not empty
    QString method;
    QString phone;
    QString bank;
    QString payerName;
    QString bankReference;
    QDate paidOn;
    QString note;
};

// The request for `input`, or nothing with `error` set to the (untranslated) text to show.
std::optional<QJsonObject> payRequest(const PayInput& input, QString* error);

// The payment sheet: the method, what it needs, and the submission. It closes itself with
// the service's payment (`paid`) or stays open after a failure with what was typed.
class PaySheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(PayPlan plan READ plan WRITE setPlan NOTIFY changed)
    Q_PROPERTY(QString cycle READ cycle WRITE setCycle NOTIFY changed)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY changed)
    // From the plans answer: methods, banks and instructions.
    Q_PROPERTY(PayOptions data READ data WRITE setData NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    // One `ChoiceRow` a method: id, label (translated).
    Q_PROPERTY(QVariantList methods READ methods NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(bool isBank READ isBank NOTIFY changed)
    Q_PROPERTY(QStringList banks READ banks NOTIFY changed)
    Q_PROPERTY(QString bankInstructions READ bankInstructions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY inputChanged)
    Q_PROPERTY(QString bank MEMBER m_bank NOTIFY inputChanged)
    Q_PROPERTY(QString payerName MEMBER m_payerName NOTIFY inputChanged)
    Q_PROPERTY(QString bankReference MEMBER m_bankReference NOTIFY inputChanged)
    Q_PROPERTY(QString note MEMBER m_note NOTIFY inputChanged)
    // The date paid, kept between 60 days ago and today (both taken when the sheet opened).
    Q_PROPERTY(QDate paidOn READ paidOn NOTIFY inputChanged)
    Q_PROPERTY(QString paidOnText READ paidOnText NOTIFY inputChanged)
    Q_PROPERTY(QDate firstDay READ firstDay CONSTANT)
    Q_PROPERTY(QDate lastDay READ lastDay CONSTANT)
    // For the calendar: the date paid and the months it may show.
    Q_PROPERTY(CalendarSpan calendar READ calendar NOTIFY inputChanged)

public:
    explicit PaySheetState(QObject* parent = nullptr);

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    PayPlan plan() const { return m_plan; }
    void setPlan(const PayPlan& plan);
    QString cycle() const { return m_cycle; }
    void setCycle(const QString& cycle);
    QString country() const { return m_country; }
    void setCountry(const QString& country);
    PayOptions data() const { return m_data; }
    void setData(const PayOptions& data);

    QString title() const;
    QString amountText() const;
    QString buttonText() const;
    QVariantList methods() const;
    QString method() const { return m_method; }
    void setMethod(const QString& method);
    bool isBank() const { return m_method == QLatin1String("bank"); }
    QStringList banks() const;
    QString bankInstructions() const;
    bool busy() const { return m_busy; }
    QDate paidOn() const { return m_paidOn; }
    QString paidOnText() const;
    QDate firstDay() const { return m_today.addDays(-60); }
    QDate lastDay() const { return m_today; }

    CalendarSpan calendar() const;
    // Day picking from the calendar; `month` counts from 1.
    Q_INVOKABLE bool selectable(int year, int month, int day) const;
    Q_INVOKABLE void pickDay(int year, int month, int day);
    void setPaidOn(QDate day);

    PayInput input() const;
    QCoro::Task<> pay();
    Q_INVOKABLE void payFromView() { startDetached(pay(), lcApp, "payment"); }

signals:
    void appChanged();
    void changed();
    void inputChanged();
    void busyChanged();
    void toast(const QString& text, bool error);
    // The service took the payment: the sheet closes with it (empty when it described none).
    void paid(const PaymentInfo& payment);

private:
    QString t(const QString& text) const { return m_app.t(text); }

    PageApp m_app;
    PayPlan m_plan;
    QString m_cycle = QStringLiteral("monthly");
    QString m_country;
    PayOptions m_data;
    QString m_method = QStringLiteral("bank");
    bool m_methodChosen = false;
    bool m_busy = false;
    QString m_phone, m_bank, m_payerName, m_bankReference, m_note;
    QDate m_today;
    QDate m_paidOn;
};

// The wait for a payment to settle: polls its status at once and then every few seconds,
// whether or not the last poll has answered, until the status is no longer pending. Its
// words follow the method: mobile money waits for the PIN on the phone, a bank transfer
// has been made already and waits for our check, with the reference to quote.
class PaymentWaitState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString reference MEMBER m_reference NOTIFY referenceChanged)
    // The method paid with, when the payment does not say it.
    Q_PROPERTY(QString method MEMBER m_method NOTIFY paymentChanged)
    Q_PROPERTY(PaymentInfo payment READ payment WRITE setPayment NOTIFY paymentChanged)
    Q_PROPERTY(bool isBank READ isBank NOTIFY paymentChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY paymentChanged)
    Q_PROPERTY(QString title READ title NOTIFY paymentChanged)
    Q_PROPERTY(QString message READ message NOTIFY paymentChanged)
    Q_PROPERTY(QString waiting READ waiting NOTIFY paymentChanged)
    Q_PROPERTY(QString closeText READ closeText NOTIFY paymentChanged)
    // The payment's reference, as the service gave it: what the user quotes to us.
    Q_PROPERTY(QString shownReference READ shownReference NOTIFY paymentChanged)

public:
    explicit PaymentWaitState(QObject* parent = nullptr);

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    PaymentInfo payment() const { return m_payment; }
    void setPayment(const PaymentInfo& payment);
    bool isBank() const;
    QString icon() const;
    QString title() const;
    QString message() const;
    QString waiting() const;
    QString closeText() const;
    QString shownReference() const;
    int polls() const { return m_polls; }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    // Starts polling (once); `stop` ends it and drops answers still on their way.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void appChanged();
    void referenceChanged();
    void paymentChanged();
    // The payment is no longer pending: the dialog closes with it.
    void settled(const PaymentInfo& payment);

private:
    QCoro::Task<> check();
    QString t(const QString& text) const { return m_app.t(text); }

    PageApp m_app;
    QString m_reference;
    QString m_method;
    PaymentInfo m_payment;
    QTimer m_timer;
    bool m_running = false;
    bool m_done = false;
    int m_polls = 0;
};
