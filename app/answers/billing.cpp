/*
 * Reads the service's billing answers, plans and payments, into typed values. PlansAnswer::read()
 * splits the plans answer among the smaller readers, and PaymentAnswer::read() handles the answer
 * about one payment. Missing or wrongly typed members become empty texts, empty lists or fallback
 * numbers. The plans answer is needed both parsed and as raw text, since the order of the
 * countries survives only in the text.
 */
#include "answers/billing.h"

#include "api/json.h"

#include <QJsonArray>

namespace {
// Goes through QVariant so that a number is accepted where a text is expected: 12 reads as "12".
// Missing, null, list and object members give an empty text.
QString text(const QJsonObject& o, QLatin1String key) {
    return o.value(key).toVariant().toString();
}

// Each entry of the member's list read as an object (an empty one when it is none); nothing
// when the member is not a list.
template <typename T, typename Read>
QList<T> list(const QJsonObject& o, QLatin1String key, Read read) {
    QList<T> out;
    for (const QJsonValue& v : o.value(key).toArray())
        out.append(read(v.toObject()));
    return out;
}

DedicatedIpOffer readOffer(const QJsonObject& o, QByteArrayView raw) {
    DedicatedIpOffer offer;
    const QJsonObject ip = o.value(QLatin1String("dedicated_ip")).toObject();
    offer.prices = Prices::read(ip);
    offer.mine = list<OwnedIp>(ip, QLatin1String("mine"), [](const QJsonObject& m) {
        return OwnedIp{text(m, QLatin1String("name")), text(m, QLatin1String("ip"))};
    });
    // A parsed object has sorted its keys; the display order is the text's.
    const json::OrderedObject countries =
        json::orderedObject(raw, {QStringLiteral("dedicated_ip"), QStringLiteral("countries")});
    // With "US" written before "DE", the offer keeps US first, where a QJsonObject would list DE
    // first.
    for (const auto& [code, name] : countries.members)
        offer.countries.append(OfferedCountry{code, json::text(name)});
    return offer;
}

PaymentOptions readOptions(const QJsonObject& o) {
    PaymentOptions options;
    options.methods =
        list<PaymentMethod>(o, QLatin1String("payment_methods"), [](const QJsonObject& m) {
            return PaymentMethod{text(m, QLatin1String("id")), text(m, QLatin1String("label"))};
        });
    for (const QJsonValue& b : o.value(QLatin1String("banks")).toArray())
        options.banks << b.toVariant().toString();
    options.bankInstructions = text(o, QLatin1String("bank_instructions"));
    return options;
}
} // namespace

CurrentPlan CurrentPlan::read(const QJsonObject& o) {
    CurrentPlan c;
    // Assigned only when the key is there, so an answer without a name stays distinct from one
    // whose name is empty.
    if (o.contains(QLatin1String("name")))
        c.name = text(o, QLatin1String("name"));
    c.slug = text(o, QLatin1String("plan"));
    c.trial = json::isTrue(o.value(QLatin1String("is_trial")));
    const QJsonValue expires = o.value(QLatin1String("expires_at"));
    // Null counts as missing, so no expiry is set for either.
    if (!expires.isUndefined() && !expires.isNull())
        c.expiresAt = expires.toVariant().toString();
    return c;
}

PendingPayment PendingPayment::read(const QJsonObject& o) {
    PendingPayment p;
    p.description = text(o, QLatin1String("description"));
    p.amount = json::number(o.value(QLatin1String("amount"))).value_or(0);
    p.message = text(o, QLatin1String("message"));
    p.reference = text(o, QLatin1String("reference"));
    p.status = text(o, QLatin1String("status"));
    p.method = text(o, QLatin1String("method"));
    return p;
}

Prices Prices::read(const QJsonObject& o) {
    Prices p;
    p.monthly = json::number(o.value(QLatin1String("price_monthly"))).value_or(0);
    // The monthly price must be read first, as the yearly one falls back to twelve times it:
    // monthly 5 without a yearly price gives 60, while a yearly price of 50 is kept. A yearly
    // price sent as 0 also stays 0.
    p.yearly = json::number(o.value(QLatin1String("price_yearly"))).value_or(12 * p.monthly);
    p.weekly = json::number(o.value(QLatin1String("price_weekly"))).value_or(0);
    return p;
}

Plan Plan::read(const QJsonObject& o) {
    Plan p;
    p.slug = text(o, QLatin1String("slug"));
    p.name = text(o, QLatin1String("name"));
    p.description = text(o, QLatin1String("description"));
    p.popular = json::isTrue(o.value(QLatin1String("popular")));
    p.prices = Prices::read(o);
    // Has no fallback, unlike the prices above, so a missing dollar price is not mistaken for a
    // price of 0.
    p.monthlyUsd = json::number(o.value(QLatin1String("price_monthly_usd")));
    p.features = list<PlanFeature>(o, QLatin1String("features"), [](const QJsonObject& f) {
        return PlanFeature{json::isTrue(f.value(QLatin1String("included"))),
                           text(f, QLatin1String("text"))};
    });
    return p;
}

// Both arguments must come from the same answer: raw is the text that o was parsed from. Passing
// another text would pair these plans with the countries of a different answer.
PlansAnswer PlansAnswer::read(const QJsonObject& o, QByteArrayView raw) {
    PlansAnswer a;
    a.current = CurrentPlan::read(o.value(QLatin1String("current")).toObject());
    a.pending = list<PendingPayment>(o, QLatin1String("pending"), &PendingPayment::read);
    a.plans = list<Plan>(o, QLatin1String("plans"), &Plan::read);
    a.dedicatedIp = readOffer(o, raw);
    a.options = readOptions(o);
    return a;
}

Payment Payment::read(const QJsonObject& o) {
    Payment p;
    p.reference = text(o, QLatin1String("reference"));
    p.status = text(o, QLatin1String("status"));
    p.message = text(o, QLatin1String("message"));
    // Read as optional, so a payment without a method can be told from one that names it.
    p.method = json::optionalText(o, QLatin1String("method"));
    return p;
}

PaymentAnswer PaymentAnswer::read(const QJsonObject& o) {
    PaymentAnswer a;
    const QJsonValue payment = o.value(QLatin1String("payment"));
    // Anything but an object leaves the payment unset, so the caller can tell that the answer
    // carried none.
    if (payment.isObject())
        a.payment = Payment::read(payment.toObject());
    return a;
}
