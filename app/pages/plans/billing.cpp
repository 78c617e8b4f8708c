#include "billing.h"

#include "api/json.h"
#include "ui/formatters.h"

#include <cmath>

namespace billing {

std::optional<double> number(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isTrue(const QVariant& value) {
    return value.typeId() == QMetaType::Bool && value.toBool();
}

double monthlyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_monthly"))).value_or(0);
}

double yearlyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_yearly"))).value_or(12 * monthlyPrice(plan));
}

double weeklyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_weekly"))).value_or(0);
}

bool isFree(const QVariantMap& plan) {
    return monthlyPrice(plan) <= 0;
}

double amountDue(const QVariantMap& plan, const QString& cycle) {
    if (cycle == QLatin1String("yearly"))
        return yearlyPrice(plan);
    if (cycle == QLatin1String("weekly"))
        return weeklyPrice(plan);
    return monthlyPrice(plan);
}

bool hasWeekly(const QVariantList& plans) {
    for (const QVariant& p : plans)
        if (weeklyPrice(p.toMap()) > 0)
            return true;
    return false;
}

QString effectiveCycle(const QString& cycle, const QVariantList& plans) {
    if (cycle == QLatin1String("yearly"))
        return cycle;
    if (cycle == QLatin1String("weekly") && hasWeekly(plans))
        return cycle;
    return QStringLiteral("monthly");
}

namespace {
bool isBusiness(const QVariantMap& plan) {
    return plan.value(QStringLiteral("slug")).toString() == QLatin1String("business");
}
} // namespace

QString priceLine(const QVariantMap& plan, const QString& cycle, const Translate& t) {
    if (isFree(plan))
        return t(QStringLiteral("Free"));
    QString unit;
    if (cycle == QLatin1String("yearly"))
        unit = QStringLiteral("year");
    else if (cycle == QLatin1String("weekly"))
        unit = QStringLiteral("week");
    else
        unit = isBusiness(plan) ? QStringLiteral("user / month") : QStringLiteral("month");
    return formatTsh(amountDue(plan, cycle)) + QStringLiteral(" / ") + t(unit);
}

QString usdLine(const QVariantMap& plan, const QString& cycle) {
    const std::optional<double> usd = number(plan.value(QStringLiteral("price_monthly_usd")));
    if (isFree(plan) || cycle != QLatin1String("monthly") || !usd)
        return {};
    return QStringLiteral("≈ $") + QString::number(*usd, 'g', 12);
}

Action planAction(const QVariantMap& plan, bool current) {
    if (isFree(plan))
        return Action::None;
    if (current)
        return Action::Renew;
    if (isBusiness(plan))
        return Action::Website;
    return Action::Get;
}

QVariantMap planCard(const QVariantMap& plan, const QString& cycle, const QString& currentSlug,
                     const Translate& t) {
    const QString slug = plan.value(QStringLiteral("slug")).toString();
    const bool current = !currentSlug.isEmpty() && slug == currentSlug;
    const QString name = plan.value(QStringLiteral("name")).toString();
    QVariantList features;
    for (const QVariant& f : plan.value(QStringLiteral("features")).toList()) {
        const QVariantMap m = f.toMap();
        features << QVariantMap{
            {QStringLiteral("included"), isTrue(m.value("included"))},
            {QStringLiteral("text"), m.value(QStringLiteral("text")).toString()}};
    }
    const Action action = planAction(plan, current);
    QString actionName, label;
    bool enabled = true;
    switch (action) {
    case Action::None:
        actionName = QStringLiteral("none");
        break;
    case Action::Renew:
        actionName = QStringLiteral("renew");
        label = t(QStringLiteral("Renew / extend"));
        enabled = !isBusiness(plan);
        break;
    case Action::Website:
        actionName = QStringLiteral("website");
        label = t(QStringLiteral("Business plans are paid on the website"));
        break;
    case Action::Get:
        actionName = QStringLiteral("get");
        // The name is the service's: the view shows the label as plain text.
        label = t(QStringLiteral("Get")) + QLatin1Char(' ') + name;
        break;
    }
    return QVariantMap{
        {QStringLiteral("slug"), slug},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), plan.value(QStringLiteral("description")).toString()},
        {QStringLiteral("popular"), isTrue(plan.value(QStringLiteral("popular")))},
        {QStringLiteral("current"), current},
        {QStringLiteral("price"), priceLine(plan, cycle, t)},
        {QStringLiteral("usd"), usdLine(plan, cycle)},
        {QStringLiteral("features"), features},
        {QStringLiteral("action"), actionName},
        {QStringLiteral("actionLabel"), label},
        {QStringLiteral("actionEnabled"), enabled},
        {QStringLiteral("plan"), plan},
    };
}

QVariantList segments(const QVariantList& plans, const Translate& t) {
    const bool weekly = hasWeekly(plans);
    QVariantList list;
    auto add = [&](const char* value, const QString& label) {
        list << QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                            {QStringLiteral("label"), label}};
    };
    if (weekly)
        add("weekly", t(QStringLiteral("Weekly")));
    add("monthly", t(QStringLiteral("Monthly")));
    add("yearly", weekly ? t(QStringLiteral("Yearly")) : t(QStringLiteral("Yearly (save more)")));
    return list;
}

QVariantList countriesOnOffer(QByteArrayView answer) {
    // A parsed object has sorted its keys; the display order is the text's.
    const json::OrderedObject countries =
        json::orderedObject(answer, {QStringLiteral("dedicated_ip"), QStringLiteral("countries")});
    QVariantList list;
    for (const auto& [code, name] : countries.members)
        list << QVariantMap{{QStringLiteral("code"), code},
                            {QStringLiteral("name"), json::text(name)}};
    return list;
}

QVariantMap dedicatedIpCard(const QVariant& offerValue, const QVariantList& countries,
                            const QString& cycle, const Translate& t) {
    const QVariantMap offer =
        offerValue.typeId() == QMetaType::QVariantMap ? offerValue.toMap() : QVariantMap();
    QVariantList mine;
    const QVariant mineValue = offer.value(QStringLiteral("mine"));
    if (mineValue.typeId() == QMetaType::QVariantList)
        for (const QVariant& m : mineValue.toList()) {
            const QVariantMap ip = m.toMap();
            mine << QVariantMap{
                {QStringLiteral("name"), ip.value(QStringLiteral("name")).toString()},
                {QStringLiteral("ip"), ip.value(QStringLiteral("ip")).toString()}};
        }
    const double monthly = monthlyPrice(offer);
    const double yearly = yearlyPrice(offer);
    const bool perYear = cycle == QLatin1String("yearly");
    return QVariantMap{
        {QStringLiteral("shown"), !countries.isEmpty() || !mine.isEmpty()},
        {QStringLiteral("canBuy"), !countries.isEmpty()},
        {QStringLiteral("price"),
         formatTsh(perYear ? yearly : monthly) + QStringLiteral(" / ") +
             t(perYear ? QStringLiteral("year") : QStringLiteral("month"))},
        {QStringLiteral("mine"), mine},
        {QStringLiteral("countries"), countries},
        {QStringLiteral("monthly"), monthly},
        {QStringLiteral("yearly"), yearly},
    };
}

} // namespace billing
