#pragma once

#include "answers/billing.h"
#include "plan_rows.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

// The money rules of the plans page and the payment sheet, apart from any screen so tests
// can table them. Prices come read with their fallbacks (answers/billing.h).
namespace billing {
using Translate = std::function<QString(const QString&)>;

bool isFree(const Prices& prices); // monthly price 0 or less
// What the cycle costs: yearly, weekly or (anything else) monthly.
double amountDue(const Prices& prices, const QString& cycle);

bool hasWeekly(const QList<Plan>& plans);
// "weekly" counts as "monthly" while no plan has a weekly price; unknown cycles too.
QString effectiveCycle(const QString& cycle, const QList<Plan>& plans);

// The price line of a plan card: "Free", or the amount, " / " and the unit.
QString priceLine(const Plan& plan, const QString& cycle, const Translate& t);
// "≈ $3.9" for a paid plan in the monthly cycle with a dollar hint; "" otherwise.
QString usdLine(const Plan& plan, const QString& cycle);

enum class Action { None, Renew, Website, Get };
Action planAction(const Plan& plan, bool current);

// What buying `plan` pays for.
PayPlan payPlan(const Plan& plan);
// One plan card as the view draws it.
PlanCardRow planCard(const Plan& plan, const QString& cycle, const QString& currentSlug,
                     const Translate& t);
// The cycle's segments (of ChoiceRow): "Weekly" only when some plan is offered weekly.
QVariantList segments(const QList<Plan>& plans, const Translate& t);
// The dedicated IP card.
DedicatedIpRow dedicatedIpCard(const DedicatedIpOffer& offer, const QString& cycle,
                               const Translate& t);
} // namespace billing
