/*
 * Turns the billing service's answer into the maps and texts a plans page displays, and runs the
 * purchases started from it. The functions in the billing namespace keep no state and work on what
 * they are given. PlansScreenState holds the last answer, the countries in their sent order, the
 * chosen cycle and the last error, and derives its cards, titles and segments from them on each
 * call. load() replaces that state and emits changed(). buy() waits on a sheet, may hand over to
 * follow(), and leads to a reload once a payment was taken; the answer methods let the view resume
 * each wait.
 */
#include "plans_screen_state.h"

#include "api/json.h"
#include "formatters.h"

#include <QJsonDocument>
#include <QJsonObject>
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
        // A NaN would make every price comparison below false, so it is treated, like an infinity,
        // as no number at all.
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Strict on the type: the number 1 or the string "true", which toBool() alone would accept, counts
// as false, and so does a missing key.
bool isTrue(const QVariant& value) {
    return value.typeId() == QMetaType::Bool && value.toBool();
}

double monthlyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_monthly"))).value_or(0);
}

// Twelve months are the fallback only when the field is absent or not a number: price_monthly
// 10000 without price_yearly gives 120000, while an explicit price_yearly of 0 stays 0.
double yearlyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_yearly"))).value_or(12 * monthlyPrice(plan));
}

double weeklyPrice(const QVariantMap& plan) {
    return number(plan.value(QStringLiteral("price_weekly"))).value_or(0);
}

// Judged by the monthly price alone, so a plan whose price_monthly is missing, not numeric, zero
// or negative counts as free in every cycle, whatever its other prices say.
bool isFree(const QVariantMap& plan) {
    return monthlyPrice(plan) <= 0;
}

// Expects a cycle that went through effectiveCycle(): any string other than "yearly" and "weekly"
// is priced by the month, and "weekly" gives 0 for a plan without a weekly price.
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

// Maps the chosen cycle to one that can be shown. "weekly" holds only while at least one plan has
// a weekly price above 0; otherwise, and for an empty or unknown string, the result is "monthly".
// The choice itself is not overwritten, so weekly returns when a later answer offers it again.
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
    // The unit is translated as one piece, so "user / month" is a single translation key.
    return formatTsh(amountDue(plan, cycle)) + QStringLiteral(" / ") + t(unit);
}

// Gives a dollar price only for a paid plan in the monthly cycle, since the amount read here is
// the monthly one; an empty string means there is no line to show.
QString usdLine(const QVariantMap& plan, const QString& cycle) {
    const std::optional<double> usd = number(plan.value(QStringLiteral("price_monthly_usd")));
    if (isFree(plan) || cycle != QLatin1String("monthly") || !usd)
        return {};
    // The 'g' format drops trailing zeros: 4.50 is shown as 4.5 and 5.0 as 5.
    return QStringLiteral("≈ $") + QString::number(*usd, 'g', 12);
}

// The order of the tests decides the overlaps. Free comes before current, so a current free plan
// offers no renewal; current comes before business, so the business plan already held yields
// Renew, which planCard() then disables.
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
    // Without the check for an empty current slug, a plan that has no slug would match "no current
    // plan" and be marked as current.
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
    // For None the label stays empty and enabled stays true, so the enabled flag alone does not
    // tell whether there is something to press; the action name does.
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
    // The plan goes along unchanged beside the display values, in the form buy() takes as its
    // argument.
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
    // The hint about saving is added only when there are two segments; with a weekly one in front,
    // the short label is used.
    add("yearly", weekly ? t(QStringLiteral("Yearly")) : t(QStringLiteral("Yearly (save more)")));
    return list;
}

// Works on the raw text of the whole answer, which is why load() and setAnswer() pass the bytes
// here as well as keeping the parsed map. Each member's key becomes the code and its value the
// name.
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
    // An offer that is not an object becomes an empty map: both prices are then 0 and no owned
    // address is listed, so the card is shown only if there are countries.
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
    // Both amounts are kept as numbers beside the formatted price because buyDedicatedIp() builds
    // its plan from them. The offer uses the same price keys as a plan, so the yearly fallback of
    // twelve months applies here too.
    const double monthly = monthlyPrice(offer);
    const double yearly = yearlyPrice(offer);
    const bool perYear = cycle == QLatin1String("yearly");
    // Someone who already owns an address still sees the card when no country is on offer; buying
    // needs at least one country.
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

void PlansScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    // The old app's connections must go before the pointer changes, or its language and account
    // signals would go on refreshing a page that now shows another app.
    for (const auto& c : std::as_const(m_listeners))
        QObject::disconnect(c);
    m_listeners.clear();
    m_app = app;
    if (app) {
        // Texts translated here follow the language at once, the service's with a reload;
        // the plan name follows the account.
        m_listeners << QObject::connect(app->preferences(), &Preferences::languageChanged, this,
                                        [this] {
                                            emit changed();
                                            // Nothing is reloaded before a first answer exists: a
                                            // language change alone does not start the first load.
                                            if (m_data)
                                                startDetached(load(), lcApp, "plans");
                                        });
        m_listeners << QObject::connect(app->account(), &Account::planChanged, this,
                                        &PlansScreenState::changed);
    }
    // Emitted for a null app too, since the texts then fall back to their untranslated form and
    // the account's plan name is no longer available.
    emit appChanged();
    emit changed();
}

void PlansScreenState::setCycle(const QString& cycle) {
    if (m_cycle == cycle)
        return;
    m_cycle = cycle;
    emit changed();
}

QString PlansScreenState::t(const QString& text) const {
    return m_app ? m_app->t(text) : text;
}

QVariantList PlansScreenState::plans() const {
    return data().value(QStringLiteral("plans")).toList();
}

QString PlansScreenState::effectiveCycle() const {
    return billing::effectiveCycle(m_cycle, plans());
}

// Takes an answer from text without a request. Text that is not a JSON object is refused before
// anything is touched, so the previous data, countries and error stay as they were.
bool PlansScreenState::setAnswer(QByteArrayView answer) {
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toByteArray());
    if (!doc.isObject())
        return false;
    m_data = doc.object().toVariantMap();
    m_countries = billing::countriesOnOffer(answer);
    m_error.clear();
    emit changed();
    return true;
}

QString PlansScreenState::currentTitle() const {
    const QVariantMap current = data().value(QStringLiteral("current")).toMap();
    QString name = current.value(QStringLiteral("name")).toString();
    // The account's plan name stands in only when the key is missing; a name that is present but
    // empty is shown as empty.
    if (!current.contains(QStringLiteral("name")) && m_app)
        name = m_app->account()->planName();
    QString title = t(QStringLiteral("Your plan")) + QStringLiteral(": ") + name;
    if (billing::isTrue(current.value(QStringLiteral("is_trial"))))
        title += QStringLiteral(" (") + t(QStringLiteral("trial")) + QLatin1Char(')');
    return title;
}

QString PlansScreenState::currentSubtitle() const {
    const QVariant expires =
        data().value(QStringLiteral("current")).toMap().value(QStringLiteral("expires_at"));
    // Only the text before the first space is shown, which cuts the time off a "date time" value;
    // a value without a space is shown whole. A missing or null expiry reads as "Never".
    const QString shown = expires.isValid() && !expires.isNull()
                              ? expires.toString().section(QLatin1Char(' '), 0, 0)
                              : t(QStringLiteral("Never"));
    return t(QStringLiteral("Expires")) + QStringLiteral(": ") + shown;
}

QVariantList PlansScreenState::pending() const {
    QVariantList list;
    for (const QVariant& v : data().value(QStringLiteral("pending")).toList()) {
        const QVariantMap p = v.toMap();
        // An amount that is missing or not numeric is shown as 0. Only an entry whose status is
        // exactly "pending" can be checked again.
        list << QVariantMap{
            {QStringLiteral("title"),
             p.value(QStringLiteral("description")).toString() + QStringLiteral(" · ") +
                 formatTsh(billing::number(p.value(QStringLiteral("amount"))).value_or(0))},
            {QStringLiteral("subtitle"), p.value(QStringLiteral("message")).toString()},
            {QStringLiteral("reference"), p.value(QStringLiteral("reference")).toString()},
            {QStringLiteral("checkable"),
             p.value(QStringLiteral("status")).toString() == QLatin1String("pending")}};
    }
    return list;
}

QVariantList PlansScreenState::segments() const {
    return billing::segments(plans(), [this](const QString& s) { return t(s); });
}

QVariantList PlansScreenState::cards() const {
    // The effective cycle is used, not the chosen one, so the prices agree with the segments on
    // offer.
    const QString cycle = effectiveCycle();
    const QString current =
        data().value(QStringLiteral("current")).toMap().value(QStringLiteral("plan")).toString();
    QVariantList list;
    for (const QVariant& v : plans()) {
        const QVariantMap plan = v.toMap();
        // In the weekly view, plans without a weekly price are left out, free ones included unless
        // they carry one. effectiveCycle() guarantees that at least one card remains.
        if (cycle == QLatin1String("weekly") && billing::weeklyPrice(plan) <= 0)
            continue;
        list << billing::planCard(plan, cycle, current, [this](const QString& s) { return t(s); });
    }
    return list;
}

QVariantMap PlansScreenState::dedicatedIp() const {
    const QString cycle = effectiveCycle();
    QVariantMap card =
        billing::dedicatedIpCard(data().value(QStringLiteral("dedicated_ip")), m_countries, cycle,
                                 [this](const QString& s) { return t(s); });
    // Not sold by the week.
    if (cycle == QLatin1String("weekly"))
        card.insert(QStringLiteral("shown"), false);
    return card;
}

QCoro::Task<> PlansScreenState::load() {
    // This object or the app may be destroyed while the request is running. After each co_await
    // the guarded pointer is tested before any member is touched.
    QPointer<PlansScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    // The old data stays in place during a reload and also after a failed one; only the error is
    // cleared.
    m_error.clear();
    emit changed();
    // A reload can be overtaken by a later one (pull, a payment's end); only the newest
    // answer or error counts.
    const quint64 load = ++m_loads;
    const QJsonObject request{{"action", "plans"}};
    try {
        ApiAnswer answer = co_await app->callForAnswer(QStringLiteral("billing"), request);
        // With two loads running, the first holds 1 and the second raises m_loads to 2. When the
        // first one's answer arrives, 1 differs from 2 and it is dropped, even if it comes last.
        // The error path makes the same test.
        if (!self || load != self->m_loads)
            co_return;
        // Data and countries come from the same answer and are replaced together before changed()
        // goes out, so a listener never sees the countries of one answer beside the offer of
        // another.
        self->m_data = answer.object.toVariantMap();
        self->m_countries = billing::countriesOnOffer(answer.raw);
        emit self->changed();
    } catch (const ApiException& e) {
        if (!self || load != self->m_loads)
            co_return;
        self->m_error = e.message;
        emit self->changed();
    }
}

// Parameters are taken by value because the coroutine frame must own them across its waits; a
// reference could dangle after the first one.
QCoro::Task<> PlansScreenState::buy(QVariantMap plan, QString country) {
    QPointer<PlansScreenState> self(this);
    // The question is opened before the signal is emitted, because a view may answer inside its
    // handler. Asked the other way round, that answer would find no open question and be lost.
    // follow() and buyDedicatedIp() keep the same order.
    auto answer = m_sheet.ask();
    emit paySheetRequested(plan, effectiveCycle(), data(), country);
    const std::optional<QVariant> result = co_await answer;
    // No result means the sheet was closed without a payment or replaced by a newer question, and
    // nothing happens. An empty map is a different case: taken, but without details.
    if (!self || !result)
        co_return;
    const QVariantMap payment = result->toMap();
    if (payment.isEmpty()) {
        // Taken, but the service said nothing of the payment: it shows on this page (as
        // pending or in the plan) once the service has it.
        emit self->toast(self->t(QStringLiteral("Your payment was sent. We are checking it.")),
                         false);
        co_await self->refreshThenLoad();
        co_return;
    }
    if (payment.value(QStringLiteral("status")).toString() == QLatin1String("pending")) {
        const QString reference = payment.value(QStringLiteral("reference")).toString();
        co_await self->follow(reference, payment);
        co_return;
    }
    emit self->toast(payment.value(QStringLiteral("message")).toString(), false);
    co_await self->load();
}

// Waits for the outcome of one payment and then reloads, whether or not an outcome came.
QCoro::Task<> PlansScreenState::follow(QString reference, QVariantMap first) {
    QPointer<PlansScreenState> self(this);
    QString method = first.value(QStringLiteral("method")).toString();
    // The method comes from the payment itself if it names one, else from the first pending entry
    // with the same reference that has a method. It may stay empty.
    for (const QVariant& p : data().value(QStringLiteral("pending")).toList())
        if (method.isEmpty() &&
            p.toMap().value(QStringLiteral("reference")).toString() == reference)
            method = p.toMap().value(QStringLiteral("method")).toString();
    auto answer = m_wait.ask();
    emit waitRequested(reference, first, method);
    const std::optional<QVariant> result = co_await answer;
    if (!self)
        co_return;
    const QVariantMap payment = result ? result->toMap() : QVariantMap();
    // An empty outcome shows no message. Otherwise the flag passed with the message is true for
    // any status but "completed".
    if (!payment.isEmpty()) {
        const bool completed =
            payment.value(QStringLiteral("status")).toString() == QLatin1String("completed");
        emit self->toast(payment.value(QStringLiteral("message")).toString(), !completed);
    }
    co_await self->refreshThenLoad();
}

// A payment may have changed the plan: the account first, then this page.
QCoro::Task<> PlansScreenState::refreshThenLoad() {
    QPointer<PlansScreenState> self(this);
    if (QPointer<AppState> app = m_app) {
        try {
            co_await app->account()->refresh();
        } catch (...) {
            // The plans page reloads below either way.
        }
    }
    // The refresh may have outlived this object, so it is tested again before load() is called.
    if (self)
        co_await self->load();
}

QCoro::Task<> PlansScreenState::buyDedicatedIp() {
    QPointer<PlansScreenState> self(this);
    // The card is read once, before the wait, so the countries offered, the name looked up and the
    // prices charged all come from the same answer even if a reload happens while the user
    // chooses.
    const QVariantMap card = dedicatedIp();
    const QVariantList countries = card.value(QStringLiteral("countries")).toList();
    if (countries.isEmpty())
        co_return;
    auto answer = m_country.ask();
    emit countryRequested(countries);
    const std::optional<QVariant> result = co_await answer;
    if (!self || !result || result->toString().isEmpty())
        co_return;
    const QString code = result->toString();
    QString name;
    for (const QVariant& c : countries)
        if (c.toMap().value(QStringLiteral("code")).toString() == code)
            name = c.toMap().value(QStringLiteral("name")).toString();
    // Shaped like an ordinary plan, with the same price keys, so that buy() and the price
    // functions can treat it as one. The country travels separately as its code.
    const QVariantMap plan{
        {QStringLiteral("name"),
         self->t(QStringLiteral("Dedicated IP")) + QStringLiteral(" · ") + name},
        {QStringLiteral("price_monthly"), card.value(QStringLiteral("monthly"))},
        {QStringLiteral("price_yearly"), card.value(QStringLiteral("yearly"))},
    };
    co_await self->buy(plan, code);
}

void PlansScreenState::openBusinessWebsite() {
    // The path is relative, so resolved() replaces whatever follows the last slash of the base
    // URL's path: a base path of /a/b gives /a/dashboard/subscription.
    if (m_app)
        emit openUrl(m_app->api.baseUrl.resolved(QUrl(QStringLiteral("dashboard/subscription")))
                         .toString(QUrl::FullyEncoded));
}

// Keeps "not taken" (no value) apart from "taken without details" (an empty map), because buy()
// treats them differently.
void PlansScreenState::answerSheet(const QVariantMap& payment, bool taken) {
    m_sheet.answer(taken ? std::optional<QVariant>(payment) : std::nullopt);
}

// Unlike the sheet, an empty payment here means no outcome; follow() then reloads without a
// message.
void PlansScreenState::answerWait(const QVariantMap& payment) {
    m_wait.answer(payment.isEmpty() ? std::nullopt : std::optional<QVariant>(payment));
}

void PlansScreenState::answerCountry(const QString& code) {
    m_country.answer(code.isEmpty() ? std::nullopt : std::optional<QVariant>(code));
}
