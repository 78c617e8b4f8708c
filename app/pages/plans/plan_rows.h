#pragma once

#include "answers/billing.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the plans page, the payment sheet and the payment wait hand to their views and to each
// other, as typed values.

// What the payment sheet sells: a plan, or a dedicated IP (no slug).
struct PayPlan {
    Q_GADGET
    QML_VALUE_TYPE(payPlan)
    Q_PROPERTY(QString slug MEMBER slug)
    Q_PROPERTY(QString name MEMBER name)
public:
    QString slug;
    QString name;
    Prices prices;

    bool operator==(const PayPlan&) const = default;
};
Q_DECLARE_METATYPE(PayPlan)

// How the payment sheet can be paid, from the plans answer.
struct PayOptions {
    Q_GADGET
    QML_VALUE_TYPE(payOptions)
    Q_PROPERTY(QStringList banks MEMBER banks)
    Q_PROPERTY(QString bankInstructions MEMBER bankInstructions)
public:
    QList<PaymentMethod> methods;
    QStringList banks;
    QString bankInstructions;

    PayOptions() = default;
    explicit PayOptions(const PaymentOptions& o)
        : methods(o.methods), banks(o.banks), bankInstructions(o.bankInstructions) {}
    bool operator==(const PayOptions&) const = default;
};
Q_DECLARE_METATYPE(PayOptions)

// A payment as it goes from the sheet to the page and the wait. Empty when the service
// described none, or the wait closed without one.
struct PaymentInfo {
    Q_GADGET
    QML_VALUE_TYPE(paymentInfo)
    Q_PROPERTY(QString reference MEMBER reference)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString message MEMBER message)
public:
    QString reference;
    QString status;
    QString message;
    std::optional<QString> method; // none when the service did not say

    PaymentInfo() = default;
    explicit PaymentInfo(const Payment& p)
        : reference(p.reference), status(p.status), message(p.message), method(p.method) {}
    bool isEmpty() const {
        return reference.isEmpty() && status.isEmpty() && message.isEmpty() && !method;
    }
    bool operator==(const PaymentInfo&) const = default;
};
Q_DECLARE_METATYPE(PaymentInfo)

// One line of a plan card's features.
struct PlanFeatureRow {
    Q_GADGET
    QML_VALUE_TYPE(planFeatureRow)
    Q_PROPERTY(bool included MEMBER included)
    Q_PROPERTY(QString text MEMBER text)
public:
    bool included = false;
    QString text;

    bool operator==(const PlanFeatureRow&) const = default;
};
Q_DECLARE_METATYPE(PlanFeatureRow)

// One plan card as the view draws it; `plan` is what its button buys.
struct PlanCardRow {
    Q_GADGET
    QML_VALUE_TYPE(planCardRow)
    Q_PROPERTY(QString slug MEMBER slug)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool popular MEMBER popular)
    Q_PROPERTY(bool current MEMBER current)
    Q_PROPERTY(QString price MEMBER price)
    Q_PROPERTY(QString usd MEMBER usd)
    Q_PROPERTY(QVariantList features MEMBER features) // of PlanFeatureRow
    Q_PROPERTY(QString action MEMBER action)          // "none", "renew", "website" or "get"
    Q_PROPERTY(QString actionLabel MEMBER actionLabel)
    Q_PROPERTY(bool actionEnabled MEMBER actionEnabled)
    Q_PROPERTY(PayPlan plan MEMBER plan)
public:
    QString slug;
    QString name;
    QString description;
    bool popular = false;
    bool current = false;
    QString price;
    QString usd;
    QVariantList features;
    QString action;
    QString actionLabel;
    bool actionEnabled = true;
    PayPlan plan;

    bool operator==(const PlanCardRow&) const = default;
};
Q_DECLARE_METATYPE(PlanCardRow)

// One choice of a row of choices: a billing cycle, a payment method.
struct ChoiceRow {
    Q_GADGET
    QML_VALUE_TYPE(choiceRow)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString id MEMBER value) // the payment sheet's name for it
    Q_PROPERTY(QString label MEMBER label)
public:
    QString value;
    QString label;

    bool operator==(const ChoiceRow&) const = default;
};
Q_DECLARE_METATYPE(ChoiceRow)

// One of the account's dedicated IPs.
struct OwnedIpRow {
    Q_GADGET
    QML_VALUE_TYPE(ownedIpRow)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString ip MEMBER ip)
public:
    QString name;
    QString ip;

    bool operator==(const OwnedIpRow&) const = default;
};
Q_DECLARE_METATYPE(OwnedIpRow)

// A country a dedicated IP can be bought in.
struct CountryRow {
    Q_GADGET
    QML_VALUE_TYPE(countryRow)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
public:
    QString code;
    QString name;

    bool operator==(const CountryRow&) const = default;
};
Q_DECLARE_METATYPE(CountryRow)

// The dedicated IP card.
struct DedicatedIpRow {
    Q_GADGET
    QML_VALUE_TYPE(dedicatedIpRow)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(bool canBuy MEMBER canBuy)
    Q_PROPERTY(QString price MEMBER price)
    Q_PROPERTY(QVariantList mine MEMBER mine)           // of OwnedIpRow
    Q_PROPERTY(QVariantList countries MEMBER countries) // of CountryRow, in the answer's order
public:
    bool shown = false;
    bool canBuy = false;
    QString price;
    QVariantList mine;
    QVariantList countries;
    Prices prices; // after their fallbacks

    bool operator==(const DedicatedIpRow&) const = default;
};
Q_DECLARE_METATYPE(DedicatedIpRow)

// The months the payment sheet's calendar may show, and the day chosen, in whole numbers
// (months from 1).
struct CalendarSpan {
    Q_GADGET
    QML_VALUE_TYPE(calendarSpan)
    Q_PROPERTY(int year MEMBER year)
    Q_PROPERTY(int month MEMBER month)
    Q_PROPERTY(int day MEMBER day)
    Q_PROPERTY(int firstYear MEMBER firstYear)
    Q_PROPERTY(int firstMonth MEMBER firstMonth)
    Q_PROPERTY(int lastYear MEMBER lastYear)
    Q_PROPERTY(int lastMonth MEMBER lastMonth)
public:
    int year = 0, month = 0, day = 0;
    int firstYear = 0, firstMonth = 0;
    int lastYear = 0, lastMonth = 0;

    bool operator==(const CalendarSpan&) const = default;
};
Q_DECLARE_METATYPE(CalendarSpan)
