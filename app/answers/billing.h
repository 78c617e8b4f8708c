#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The billing service's answers, read once where the call returns. A JSON null counts as
// missing. Amounts may be integers, reals, text or missing: every price has a numeric
// fallback here, so nothing read from an answer is ever NaN.

// The plan in force, as the plans answer words it.
struct CurrentPlan {
    std::optional<QString> name; // none when the answer leaves it out: the account's plan shows
    QString slug;
    bool trial = false;
    std::optional<QString> expiresAt; // none: never

    static CurrentPlan read(const QJsonObject& o);
};

// A payment not settled yet, or settled since the last look.
struct PendingPayment {
    QString description;
    double amount = 0;
    QString message;
    QString reference;
    QString status; // "pending" while it can still be followed
    QString method;

    static PendingPayment read(const QJsonObject& o);
};

// A price list after its fallbacks: a missing monthly or weekly price is 0, a missing yearly
// one twelve months.
struct Prices {
    double monthly = 0;
    double yearly = 0;
    double weekly = 0;

    static Prices read(const QJsonObject& o);
    bool operator==(const Prices&) const = default;
};

struct PlanFeature {
    bool included = false;
    QString text;
};

// One plan on offer.
struct Plan {
    QString slug;
    QString name;
    QString description;
    bool popular = false;
    Prices prices;
    std::optional<double> monthlyUsd; // the dollar hint, when given
    QList<PlanFeature> features;      // an entry that is not an object reads as an empty one

    static Plan read(const QJsonObject& o);
};

struct OwnedIp {
    QString name;
    QString ip;
};

struct OfferedCountry {
    QString code;
    QString name;
};

// The dedicated IP offer.
struct DedicatedIpOffer {
    Prices prices;
    QList<OwnedIp> mine;             // none unless a list; entries not objects read as empty
    QList<OfferedCountry> countries; // in the order of the answer's text; none unless an object
};

struct PaymentMethod {
    QString id;
    QString label; // in English: shown translated

    bool operator==(const PaymentMethod&) const = default;
};

// How the payment sheet can be paid.
struct PaymentOptions {
    QList<PaymentMethod> methods; // an entry that is not an object reads as an empty one
    QStringList banks;
    QString bankInstructions;
};

// The answer to "plans".
struct PlansAnswer {
    CurrentPlan current;
    QList<PendingPayment> pending; // an entry that is not an object reads as an empty one
    QList<Plan> plans;             // an entry that is not an object reads as an empty one
    DedicatedIpOffer dedicatedIp;
    PaymentOptions options;

    // `raw` is the answer's text: the countries' order is read from it.
    static PlansAnswer read(const QJsonObject& o, QByteArrayView raw);
};

// A payment as the service describes it.
struct Payment {
    QString reference;
    QString status; // "pending" until it settles: "completed" or "failed"
    QString message;
    std::optional<QString> method; // none when the answer leaves it out

    static Payment read(const QJsonObject& o);
};

// The answer to a purchase or a status check.
struct PaymentAnswer {
    // None when `payment` is not an object; an object with nothing of the above reads as an
    // empty payment.
    std::optional<Payment> payment;

    static PaymentAnswer read(const QJsonObject& o);
};
