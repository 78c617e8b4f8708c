#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The money rules of the plans page and the payment sheet, apart from any screen so tests
// can table them. Amounts from the service may be integers, reals or missing: every
// reading has a numeric fallback, so nothing here ever produces NaN.
namespace billing {
using Translate = std::function<QString(const QString&)>;

// A finite number, or nothing for a missing, non-numeric or non-finite value.
std::optional<double> number(const QVariant& value);
// True only for a JSON true.
bool isTrue(const QVariant& value);

double monthlyPrice(const QVariantMap& plan); // missing: 0
double yearlyPrice(const QVariantMap& plan);  // missing: 12 × monthly
double weeklyPrice(const QVariantMap& plan);  // missing: 0
bool isFree(const QVariantMap& plan);         // monthly price 0 or less
// What the cycle costs: yearly, weekly or (anything else) monthly.
double amountDue(const QVariantMap& plan, const QString& cycle);

bool hasWeekly(const QVariantList& plans);
// "weekly" counts as "monthly" while no plan has a weekly price; unknown cycles too.
QString effectiveCycle(const QString& cycle, const QVariantList& plans);

// The price line of a plan card: "Free", or the amount, " / " and the unit.
QString priceLine(const QVariantMap& plan, const QString& cycle, const Translate& t);
// "≈ $3.9" for a paid plan in the monthly cycle with a dollar hint; "" otherwise.
QString usdLine(const QVariantMap& plan, const QString& cycle);

enum class Action { None, Renew, Website, Get };
Action planAction(const QVariantMap& plan, bool current);

// One plan card as the view draws it.
QVariantMap planCard(const QVariantMap& plan, const QString& cycle, const QString& currentSlug,
                     const Translate& t);
// The cycle's segments: value and label, "Weekly" only when some plan is offered weekly.
QVariantList segments(const QVariantList& plans, const Translate& t);
// The countries of the dedicated IP offer (code, name), in the order of the plans answer's
// text; none when its `countries` is not an object.
QVariantList countriesOnOffer(QByteArrayView answer);
// The dedicated IP card: `shown`, `price`, `mine` (name, ip), `countries` (as given) and
// `monthly`/`yearly` after their fallbacks.
QVariantMap dedicatedIpCard(const QVariant& offer, const QVariantList& countries,
                            const QString& cycle, const Translate& t);
} // namespace billing
