/*
 * Keeps the last plans answer and works the page's titles, rows and cards out of it on each read,
 * so one `changed` signal is enough to make a view read them anew. Buying runs as coroutines: each
 * opens a prompt, emits a request signal and sleeps until the view calls the matching answer
 * method. A chosen country leads to the payment sheet, and a pending payment leads from the sheet
 * to the wait. A finished purchase ends in a reload, preceded by an account refresh where the
 * payment was followed or left undescribed.
 */
#include "plans_screen_state.h"

#include "api/json.h"
#include "ui/formatters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

void PlansScreenState::setApp(AppState* app) {
    // Texts translated here follow the language at once, the service's with a reload.
    if (!m_app.set(app, this, [this] {
            // The reload runs only with an answer held, so a language change does not start the
            // page's first load.
            emit changed();
            if (m_answer)
                startDetached(load(), lcApp, "plans");
        }))
        return;
    // Dropped before connecting anew, or the previous account would go on signalling here; with a
    // null app no listener is left.
    QObject::disconnect(m_planListener);
    // The plan name follows the account.
    if (app)
        m_planListener = QObject::connect(app->account(), &Account::planChanged, this,
                                          &PlansScreenState::changed);
    emit appChanged();
    emit changed();
}

void PlansScreenState::setCycle(const QString& cycle) {
    if (m_cycle == cycle)
        return;
    // Stored as asked, even if no plan offers it: the cycle in force is worked out from the plans
    // on each read.
    m_cycle = cycle;
    emit changed();
}

QString PlansScreenState::effectiveCycle() const {
    return billing::effectiveCycle(m_cycle, plans());
}

bool PlansScreenState::setAnswer(QByteArrayView answer) {
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toByteArray());
    // Anything but a JSON object leaves the held answer and the error as they were, and emits
    // nothing.
    if (!doc.isObject())
        return false;
    m_answer = PlansAnswer::read(doc.object(), answer);
    m_error.clear();
    emit changed();
    return true;
}

QString PlansScreenState::currentTitle() const {
    const CurrentPlan current = m_answer ? m_answer->current : CurrentPlan();
    QString name = current.name.value_or(QString());
    // The account's name stands in only when the answer gives none; an empty name in the answer
    // counts as given. Untranslated, a trial of "Plus" reads "Your plan: Plus (trial)".
    if (!current.name && m_app)
        name = m_app->account()->planName();
    QString title = t(QStringLiteral("Your plan")) + QStringLiteral(": ") + name;
    if (current.trial)
        title += QStringLiteral(" (") + t(QStringLiteral("trial")) + QLatin1Char(')');
    return title;
}

QString PlansScreenState::currentSubtitle() const {
    const std::optional<QString> expires = m_answer ? m_answer->current.expiresAt : std::nullopt;
    // Keeps what precedes the first blank, so a time after the date is dropped; a text without a
    // blank stays whole.
    const QString shown =
        expires ? expires->section(QLatin1Char(' '), 0, 0) : t(QStringLiteral("Never"));
    return t(QStringLiteral("Expires")) + QStringLiteral(": ") + shown;
}

QList<PendingRow> PlansScreenState::pending() const {
    QList<PendingRow> list;
    if (!m_answer)
        return list;
    for (const PendingPayment& p : m_answer->pending)
        list << PendingRow{p.description + QStringLiteral(" · ") + formatTsh(p.amount), p.message,
                           p.reference, p.status == QLatin1String("pending")};
    return list;
}

QVariantList PlansScreenState::pendingList() const {
    QVariantList list;
    for (const PendingRow& row : pending())
        list.append(QVariant::fromValue(row));
    return list;
}

QVariantList PlansScreenState::segments() const {
    return billing::segments(plans(), [this](const QString& s) { return t(s); });
}

QList<PlanCardRow> PlansScreenState::cards() const {
    const QString cycle = effectiveCycle();
    const QString current = m_answer ? m_answer->current.slug : QString();
    QList<PlanCardRow> list;
    for (const Plan& plan : plans()) {
        // A plan without a weekly price is left out under "weekly" only; a price of 0 does not
        // hide it under the other cycles.
        if (cycle == QLatin1String("weekly") && plan.prices.weekly <= 0)
            continue;
        list << billing::planCard(plan, cycle, current, [this](const QString& s) { return t(s); });
    }
    return list;
}

QVariantList PlansScreenState::cardList() const {
    QVariantList list;
    for (const PlanCardRow& card : cards())
        list.append(QVariant::fromValue(card));
    return list;
}

DedicatedIpRow PlansScreenState::dedicatedIp() const {
    const QString cycle = effectiveCycle();
    DedicatedIpRow card =
        billing::dedicatedIpCard(m_answer ? m_answer->dedicatedIp : DedicatedIpOffer(), cycle,
                                 [this](const QString& s) { return t(s); });
    // Not sold by the week.
    if (cycle == QLatin1String("weekly"))
        card.shown = false;
    return card;
}

QCoro::Task<> PlansScreenState::load() {
    if (!m_app)
        co_return;
    m_error.clear();
    emit changed();
    const QJsonObject request = json::action(QStringLiteral("plans"));
    const auto result =
        co_await m_loads.run(this, m_app->callForAnswer(QStringLiteral("billing"), request));
    // No result means this call no longer counts, as when a later load overtook it, so the state
    // must stay untouched.
    if (!result)
        co_return;
    if (result->ok()) {
        m_answer = PlansAnswer::read(result->value->object, result->value->raw);
    } else {
        // The answer already held stays, so after a failed reload the page can have both content
        // and an error.
        m_error = result->message();
    }
    emit changed();
}

QCoro::Task<> PlansScreenState::buy(PayPlan plan, QString country) {
    QPointer<PlansScreenState> self(this);
    // Asked before the signal goes out, so a view that answers from within its handler finds the
    // prompt waiting.
    auto answer = m_sheet.ask();
    emit paySheetRequested(plan, effectiveCycle(),
                           PayOptions(m_answer ? m_answer->options : PaymentOptions()), country);
    const std::optional<QVariant> result = co_await answer;
    // A dismissed sheet ends here. An empty payment does not: it arrives as a value and is handled
    // below.
    if (!self || !result)
        co_return;
    const PaymentInfo payment = result->value<PaymentInfo>();
    if (payment.isEmpty()) {
        // Taken, but the service said nothing of the payment: it shows on this page (as
        // pending or in the plan) once the service has it.
        emit self->toast(self->t(QStringLiteral("Your payment was sent. We are checking it.")),
                         false);
        co_await self->refreshThenLoad();
        co_return;
    }
    if (payment.status == QLatin1String("pending")) {
        co_await self->follow(payment.reference, payment);
        co_return;
    }
    emit self->toast(payment.message, false);
    co_await self->load();
}

QCoro::Task<> PlansScreenState::follow(QString reference, PaymentInfo first) {
    QPointer<PlansScreenState> self(this);
    // The payment's own method wins; the pending entries are searched only while it is empty, as
    // when the view passes just a reference.
    QString method = first.method.value_or(QString());
    if (m_answer)
        for (const PendingPayment& p : m_answer->pending)
            if (method.isEmpty() && p.reference == reference)
                method = p.method;
    auto answer = m_wait.ask();
    emit waitRequested(reference, first, method);
    const std::optional<QVariant> result = co_await answer;
    if (!self)
        co_return;
    // A closed wait becomes an empty payment: no toast, but the refresh below still runs, since
    // the plan may have changed meanwhile.
    const PaymentInfo payment = result ? result->value<PaymentInfo>() : PaymentInfo();
    if (!payment.isEmpty()) {
        // Any settled status other than "completed" shows its message as an error.
        const bool completed = payment.status == QLatin1String("completed");
        emit self->toast(payment.message, !completed);
    }
    co_await self->refreshThenLoad();
}

// A payment may have changed the plan: the account first, then this page.
QCoro::Task<> PlansScreenState::refreshThenLoad() {
    QPointer<PlansScreenState> self(this);
    if (QPointer<AppState> app = m_app.get()) {
        try {
            co_await app->account()->refresh();
        } catch (...) {
            // The plans page reloads below either way.
        }
    }
    // The page may have been destroyed while the account was refreshing.
    if (self)
        co_await self->load();
}

QCoro::Task<> PlansScreenState::buyDedicatedIp() {
    QPointer<PlansScreenState> self(this);
    // A copy taken before the wait: the countries offered, the name looked up and the prices all
    // come from one answer, even if a reload lands meanwhile.
    const DedicatedIpRow card = dedicatedIp();
    if (card.countries.isEmpty())
        co_return;
    auto answer = m_country.ask();
    emit countryRequested(card.countries);
    const std::optional<QVariant> result = co_await answer;
    if (!self || !result || result->toString().isEmpty())
        co_return;
    const QString code = result->toString();
    QString name;
    for (const QVariant& c : card.countries)
        if (c.value<CountryRow>().code == code)
            name = c.value<CountryRow>().name;
    // The slug stays empty, which is what marks a dedicated IP for the sheet; the country travels
    // separately as its code.
    PayPlan plan;
    plan.name = self->t(QStringLiteral("Dedicated IP")) + QStringLiteral(" · ") + name;
    // Not sold by the week.
    plan.prices = Prices{card.prices.monthly, card.prices.yearly, 0};
    co_await self->buy(plan, code);
}

// The path is relative, so the base's last slash matters: a base path of /a/ gives
// /a/dashboard/subscription, while /a gives /dashboard/subscription.
void PlansScreenState::openBusinessWebsite() {
    if (m_app)
        emit openUrl(m_app->api.baseUrl.resolved(QUrl(QStringLiteral("dashboard/subscription")))
                         .toString(QUrl::FullyEncoded));
}

// Wraps even an empty payment, which `buy` must be able to tell from a dismissal.
void PlansScreenState::answerSheet(const PaymentInfo& payment) {
    m_sheet.answer(QVariant::fromValue(payment));
}

void PlansScreenState::dismissSheet() {
    m_sheet.answer(std::nullopt);
}

// Here an empty payment does mean closed, so it is passed on as no answer.
void PlansScreenState::answerWait(const PaymentInfo& payment) {
    m_wait.answer(payment.isEmpty() ? std::nullopt
                                    : std::optional<QVariant>(QVariant::fromValue(payment)));
}

void PlansScreenState::answerCountry(const QString& code) {
    m_country.answer(code.isEmpty() ? std::nullopt : std::optional<QVariant>(code));
}
