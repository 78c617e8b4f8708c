#include "answers/billing.h"

#include "pages/plans/billing.h"

#include <QJsonArray>

namespace {
QString text(const QJsonObject& o, QLatin1String key) {
    return o.value(key).toVariant().toString();
}
} // namespace

CurrentPlan CurrentPlan::read(const QJsonObject& o) {
    CurrentPlan c;
    if (o.contains(QLatin1String("name")))
        c.name = text(o, QLatin1String("name"));
    c.slug = text(o, QLatin1String("plan"));
    c.trial = billing::isTrue(o.value(QLatin1String("is_trial")).toVariant());
    const QJsonValue expires = o.value(QLatin1String("expires_at"));
    if (!expires.isUndefined() && !expires.isNull())
        c.expiresAt = expires.toVariant().toString();
    return c;
}

PendingPayment PendingPayment::read(const QJsonObject& o) {
    PendingPayment p;
    p.description = text(o, QLatin1String("description"));
    p.amount = billing::number(o.value(QLatin1String("amount")).toVariant()).value_or(0);
    p.message = text(o, QLatin1String("message"));
    p.reference = text(o, QLatin1String("reference"));
    p.status = text(o, QLatin1String("status"));
    p.method = text(o, QLatin1String("method"));
    return p;
}

PlansAnswer PlansAnswer::read(const QJsonObject& o, QByteArrayView raw) {
    PlansAnswer a;
    a.data = o.toVariantMap();
    a.current = CurrentPlan::read(o.value(QLatin1String("current")).toObject());
    for (const QJsonValue& v : o.value(QLatin1String("pending")).toArray())
        a.pending.append(PendingPayment::read(v.toObject()));
    a.countries = billing::countriesOnOffer(raw);
    return a;
}
