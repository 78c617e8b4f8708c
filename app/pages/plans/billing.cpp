/*
 * Turns the prices and plans read from the service into what the plans page draws: price lines,
 * buttons, cycle segments and the dedicated IP card. The functions keep no state; texts go through
 * the translator passed in. Rules such as isFree, amountDue and planAction come first, and
 * planCard combines them into one row. Cycles travel as plain strings, and a caller is expected to
 * settle them with effectiveCycle, because amountDue does not ask whether a cycle is offered.
 */
#include "billing.h"

#include "ui/formatters.h"

namespace billing {

// The monthly price alone decides: monthly 0 with yearly 100 still counts as free, so priceLine
// says "Free" and planAction gives None.
bool isFree(const Prices& prices) {
    return prices.monthly <= 0;
}

double amountDue(const Prices& prices, const QString& cycle) {
    if (cycle == QLatin1String("yearly"))
        return prices.yearly;
    if (cycle == QLatin1String("weekly"))
        return prices.weekly;
    return prices.monthly;
}

bool hasWeekly(const QList<Plan>& plans) {
    for (const Plan& p : plans)
        if (p.prices.weekly > 0)
            return true;
    return false;
}

// With weekly prices all 0, "weekly" comes back as "monthly"; "yearly" passes without a look at
// the plans.
QString effectiveCycle(const QString& cycle, const QList<Plan>& plans) {
    if (cycle == QLatin1String("yearly"))
        return cycle;
    if (cycle == QLatin1String("weekly") && hasWeekly(plans))
        return cycle;
    return QStringLiteral("monthly");
}

namespace {
bool isBusiness(const Plan& plan) {
    return plan.slug == QLatin1String("business");
}
} // namespace

QString priceLine(const Plan& plan, const QString& cycle, const Translate& t) {
    if (isFree(plan.prices))
        return t(QStringLiteral("Free"));
    QString unit;
    if (cycle == QLatin1String("yearly"))
        unit = QStringLiteral("year");
    else if (cycle == QLatin1String("weekly"))
        unit = QStringLiteral("week");
    else
        unit = isBusiness(plan) ? QStringLiteral("user / month") : QStringLiteral("month");
    return formatTsh(amountDue(plan.prices, cycle)) + QStringLiteral(" / ") + t(unit);
}

QString usdLine(const Plan& plan, const QString& cycle) {
    // The cycle is compared as it stands: an unknown one gets the monthly amount from priceLine
    // but no dollar hint here.
    if (isFree(plan.prices) || cycle != QLatin1String("monthly") || !plan.monthlyUsd)
        return {};
    // Format 'g' drops trailing zeros, so 4.50 reads "4.5" and 4.0 reads "4".
    return QStringLiteral("≈ $") + QString::number(*plan.monthlyUsd, 'g', 12);
}

// The order matters: free is tested before current, so the free plan one is on offers no renewal,
// and current before business, so one's own business plan gives Renew rather than Website.
Action planAction(const Plan& plan, bool current) {
    if (isFree(plan.prices))
        return Action::None;
    if (current)
        return Action::Renew;
    if (isBusiness(plan))
        return Action::Website;
    return Action::Get;
}

PayPlan payPlan(const Plan& plan) {
    return PayPlan{plan.slug, plan.name, plan.prices};
}

PlanCardRow planCard(const Plan& plan, const QString& cycle, const QString& currentSlug,
                     const Translate& t) {
    PlanCardRow card;
    card.slug = plan.slug;
    card.name = plan.name;
    card.description = plan.description;
    card.popular = plan.popular;
    // Without the empty check, a plan with an empty slug would be marked current when no current
    // plan is known.
    card.current = !currentSlug.isEmpty() && plan.slug == currentSlug;
    card.price = priceLine(plan, cycle, t);
    card.usd = usdLine(plan, cycle);
    for (const PlanFeature& f : plan.features)
        card.features << QVariant::fromValue(PlanFeatureRow{f.included, f.text});
    switch (planAction(plan, card.current)) {
    case Action::None:
        card.action = QStringLiteral("none");
        break;
    case Action::Renew:
        card.action = QStringLiteral("renew");
        card.actionLabel = t(QStringLiteral("Renew / extend"));
        // A current business plan keeps the renew label but its button is off. The other actions
        // leave this flag at the row's default.
        card.actionEnabled = !isBusiness(plan);
        break;
    case Action::Website:
        card.action = QStringLiteral("website");
        card.actionLabel = t(QStringLiteral("Business plans are paid on the website"));
        break;
    case Action::Get:
        card.action = QStringLiteral("get");
        // The name is the service's: the view shows the label as plain text.
        card.actionLabel = t(QStringLiteral("Get")) + QLatin1Char(' ') + plan.name;
        break;
    }
    // The card carries the slug, name and prices along, so the payment sheet works out its amount
    // from the same numbers.
    card.plan = payPlan(plan);
    return card;
}

QVariantList segments(const QList<Plan>& plans, const Translate& t) {
    const bool weekly = hasWeekly(plans);
    QVariantList list;
    auto add = [&](const char* value, const QString& label) {
        list << QVariant::fromValue(ChoiceRow{QString::fromLatin1(value), label});
    };
    if (weekly)
        add("weekly", t(QStringLiteral("Weekly")));
    add("monthly", t(QStringLiteral("Monthly")));
    // "Save more" is said only when the choice is between monthly and yearly.
    add("yearly", weekly ? t(QStringLiteral("Yearly")) : t(QStringLiteral("Yearly (save more)")));
    return list;
}

DedicatedIpRow dedicatedIpCard(const DedicatedIpOffer& offer, const QString& cycle,
                               const Translate& t) {
    DedicatedIpRow card;
    for (const OwnedIp& ip : offer.mine)
        card.mine << QVariant::fromValue(OwnedIpRow{ip.name, ip.ip});
    for (const OfferedCountry& c : offer.countries)
        card.countries << QVariant::fromValue(CountryRow{c.code, c.name});
    // Owning an address is enough to show the card: with no countries on offer and one owned IP it
    // is shown, but canBuy stays false.
    card.shown = !offer.countries.isEmpty() || !offer.mine.isEmpty();
    card.canBuy = !offer.countries.isEmpty();
    // One flag picks both the amount and its unit, so they cannot disagree. Cycles other than
    // yearly, weekly included, show the monthly price.
    const bool perYear = cycle == QLatin1String("yearly");
    card.price = formatTsh(perYear ? offer.prices.yearly : offer.prices.monthly) +
                 QStringLiteral(" / ") +
                 t(perYear ? QStringLiteral("year") : QStringLiteral("month"));
    card.prices = offer.prices;
    return card;
}

} // namespace billing
