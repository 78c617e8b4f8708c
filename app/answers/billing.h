#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The billing service's answers, read once where the call returns.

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

// The answer to "plans".
struct PlansAnswer {
    // The whole answer, as the plan rules (billing.h) and the payment sheet read it.
    QVariantMap data;
    CurrentPlan current;
    QList<PendingPayment> pending; // an entry that is not an object reads as an empty one
    // The dedicated IP's countries (code, name) in the answer's order.
    QVariantList countries;

    // `raw` is the answer's text: the countries' order is read from it.
    static PlansAnswer read(const QJsonObject& o, QByteArrayView raw);
};
