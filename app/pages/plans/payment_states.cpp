/*
 * Takes a payment from the filled-in sheet to its outcome. PaySheetState gathers the input,
 * payRequest checks it and builds the request, and pay sends it and hands the resulting payment on
 * through a signal. PaymentWaitState then asks the same "billing" call for the status of a
 * reference until it is no longer pending. Both objects can be destroyed while a call is under
 * way, so their coroutines hold a QPointer to themselves and test it after each co_await before
 * touching a member.
 */
#include "payment_states.h"

#include "plans_screen_state.h"
#include "ui/formatters.h"

#include <QUuid>

// Reads nothing but its input. The error text is written only on the paths that return nothing, so
// the pointer must be valid there.
std::optional<QJsonObject> payRequest(const PayInput& in, QString* error) {
    QJsonObject request;
    // A country wins over the plan: the plan's slug is then left out of the request.
    if (!in.country.isEmpty()) {
        request.insert(QStringLiteral("action"), QStringLiteral("dedicated_ip"));
        request.insert(QStringLiteral("country"), in.country);
    } else {
        request.insert(QStringLiteral("action"), QStringLiteral("upgrade"));
        request.insert(QStringLiteral("plan"), in.plan.slug);
    }
    request.insert(QStringLiteral("cycle"), in.cycle);
    request.insert(QStringLiteral("method"), in.method);
    // Whatever is not "bank" is treated as mobile money and needs a phone number.
    if (in.method == QLatin1String("bank")) {
        const QString payer = in.payerName.trimmed();
        const QString reference = in.bankReference.trimmed();
        // The trimmed values are tested, so a name made of blanks counts as missing. The note is
        // not asked for here: it is optional.
        if (in.bank.isEmpty() || payer.isEmpty() || reference.isEmpty() || !in.paidOn.isValid()) {
            *error = QStringLiteral("Please fill in all fields.");
            return std::nullopt;
        }
        request.insert(QStringLiteral("bank_name"), in.bank);
        request.insert(QStringLiteral("payer_name"), payer);
        request.insert(QStringLiteral("bank_reference"), reference);
        // Month and day are padded to two digits: 5 March 2024 is sent as "2024-03-05".
        request.insert(QStringLiteral("paid_on"),
                       QStringLiteral("%1-%2-%3")
                           .arg(in.paidOn.year())
                           .arg(in.paidOn.month(), 2, 10, QLatin1Char('0'))
                           .arg(in.paidOn.day(), 2, 10, QLatin1Char('0')));
        const QString note = in.note.trimmed();
        if (!note.isEmpty())
            request.insert(QStringLiteral("note"), note);
    } else {
        // Sent as typed: only the blanks around it go; those inside count.
        const QString phone = in.phone.trimmed();
        // Counted after trimming: eight digits with a blank on each side are ten characters typed
        // but eight here, and are refused.
        if (phone.size() < 9) {
            *error = QStringLiteral("Enter the mobile money number that will pay.");
            return std::nullopt;
        }
        request.insert(QStringLiteral("phone"), phone);
    }
    return request;
}

// m_paidOn copies m_today, which works because the header declares m_today first; members are
// initialised in declaration order, so swapping them would copy a date not yet set.
PaySheetState::PaySheetState(QObject* parent)
    : QObject(parent), m_today(QDate::currentDate()), m_paidOn(m_today) {}

void PaySheetState::setApp(AppState* app) {
    // The callback only has to emit the signal: title, buttonText and methods translate on each
    // read and keep no translated copy.
    if (!m_app.set(app, this, [this] { emit changed(); }))
        return;
    emit appChanged();
    emit changed();
}

void PaySheetState::setPlan(const PayPlan& plan) {
    m_plan = plan;
    emit changed();
}

void PaySheetState::setCycle(const QString& cycle) {
    m_cycle = cycle;
    emit changed();
}

void PaySheetState::setCountry(const QString& country) {
    m_country = country;
    emit changed();
}

void PaySheetState::setData(const PayOptions& data) {
    m_data = data;
    // Until the user picks a method, the choice follows the first one in the data, or "bank" when
    // there is none. After a pick, later data leaves it alone.
    if (!m_methodChosen)
        m_method = data.methods.isEmpty() ? QStringLiteral("bank") : data.methods.first().id;
    emit changed();
}

// An unknown cycle reads "Monthly", matching amountDue, so the title and the amount agree.
QString PaySheetState::title() const {
    QString cycle = QStringLiteral("Monthly");
    if (m_cycle == QLatin1String("yearly"))
        cycle = QStringLiteral("Yearly");
    else if (m_cycle == QLatin1String("weekly"))
        cycle = QStringLiteral("Weekly");
    return m_plan.name + QStringLiteral(" · ") + t(cycle);
}

QString PaySheetState::amountText() const {
    return formatTsh(billing::amountDue(m_plan.prices, m_cycle));
}

// A bank transfer has already been made, so its button names no amount.
QString PaySheetState::buttonText() const {
    if (isBank())
        return t(QStringLiteral("Send for checking"));
    return t(QStringLiteral("Pay")) + QLatin1Char(' ') + amountText();
}

QVariantList PaySheetState::methods() const {
    QVariantList list;
    for (const PaymentMethod& m : m_data.methods)
        list << QVariant::fromValue(ChoiceRow{m.id, t(m.label)});
    return list;
}

void PaySheetState::setMethod(const QString& method) {
    // Set before the comparison: picking the method already shown also counts as a choice, and
    // setData will not replace it.
    m_methodChosen = true;
    if (m_method == method)
        return;
    m_method = method;
    emit changed();
}

QStringList PaySheetState::banks() const {
    return m_data.banks;
}

QString PaySheetState::bankInstructions() const {
    return m_data.bankInstructions;
}

QString PaySheetState::paidOnText() const {
    return QStringLiteral("%1/%2/%3")
        .arg(m_paidOn.day())
        .arg(m_paidOn.month())
        .arg(m_paidOn.year());
}

CalendarSpan PaySheetState::calendar() const {
    // The values go by position: the chosen day, then year and month of the first and last day.
    // With today 10 March 2024 the first day is 10 January, so the calendar spans January to
    // March; selectable then rules out days within those months.
    return CalendarSpan{m_paidOn.year(),    m_paidOn.month(), m_paidOn.day(),   firstDay().year(),
                        firstDay().month(), lastDay().year(), lastDay().month()};
}

bool PaySheetState::selectable(int year, int month, int day) const {
    // Impossible dates such as 30 February give an invalid QDate and are refused.
    const QDate d(year, month, day);
    return d.isValid() && d >= firstDay() && d <= lastDay();
}

void PaySheetState::pickDay(int year, int month, int day) {
    if (selectable(year, month, day))
        setPaidOn(QDate(year, month, day));
}

// Unlike pickDay, which ignores a day out of range, this moves it to the nearest end: tomorrow
// becomes today.
void PaySheetState::setPaidOn(QDate day) {
    // An invalid date sorts before valid ones, so without this check the clamp would turn it into
    // the first day.
    if (!day.isValid())
        return;
    day = std::clamp(day, firstDay(), lastDay());
    if (day == m_paidOn)
        return;
    m_paidOn = day;
    emit inputChanged();
}

PayInput PaySheetState::input() const {
    return PayInput{m_plan, m_cycle,     m_country,       m_method, m_phone,
                    m_bank, m_payerName, m_bankReference, m_paidOn, m_note};
}

// Checks the input first and marks the sheet busy only once there is a request to send, so refused
// input shows a toast and can be corrected at once. One press makes at most one call.
QCoro::Task<> PaySheetState::pay() {
    QPointer<PaySheetState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app || m_busy)
        co_return;
    QString error;
    std::optional<QJsonObject> request = payRequest(input(), &error);
    if (!request) {
        emit toast(t(error), true);
        co_return;
    }
    // The same id goes with any re-sending of this request, so the service makes one
    // payment of it whatever happens to the connection.
    request->insert(QStringLiteral("request_id"),
                    QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Set before the wait begins, so a second press returns at the guard above instead of sending
    // another payment with a new id.
    m_busy = true;
    emit busyChanged();
    try {
        const QJsonObject answer = co_await app->call(QStringLiteral("billing"), *request);
        if (self) {
            self->m_busy = false;
            emit self->busyChanged();
            // Without a payment the service still took the request: the sheet closes with an
            // empty one, which the plans page reads as "being checked".
            PaymentInfo payment(PaymentAnswer::read(answer).payment.value_or(Payment()));
            // The wait picks its words by method, so a payment that does not name one gets the
            // sheet's.
            if (!payment.isEmpty() && !payment.method)
                payment.method = self->m_method;
            emit self->paid(payment);
        }
    } catch (const ApiException& e) {
        if (self) {
            self->m_busy = false;
            emit self->busyChanged();
            emit self->toast(e.message, true);
        }
    }
}

PaymentWaitState::PaymentWaitState(QObject* parent) : QObject(parent) {
    m_timer.setInterval(4000);
    // The timer is only prepared here; start sets it going. The first tick comes a full interval
    // later, which is why start also makes a check itself.
    QObject::connect(&m_timer, &QTimer::timeout, this,
                     [this] { startDetached(check(), lcApp, "payment status"); });
}

void PaymentWaitState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { emit paymentChanged(); }))
        return;
    emit appChanged();
    emit paymentChanged();
}

void PaymentWaitState::setPayment(const PaymentInfo& payment) {
    m_payment = payment;
    emit paymentChanged();
}

bool PaymentWaitState::isBank() const {
    // The payment's own method goes first; m_method fills in only when it has none.
    return m_payment.method.value_or(m_method) == QLatin1String("bank");
}

QString PaymentWaitState::icon() const {
    return isBank() ? QStringLiteral("account_balance") : QStringLiteral("phone_iphone");
}

QString PaymentWaitState::title() const {
    return isBank() ? t(QStringLiteral("We are checking your transfer"))
                    : t(QStringLiteral("Check your phone"));
}

QString PaymentWaitState::message() const {
    // The service's message is shown as it came, without translation.
    if (!m_payment.message.isEmpty())
        return m_payment.message;
    return isBank() ? t(QStringLiteral("We are matching your transfer with the bank. This "
                                       "usually takes less than one working day."))
                    : t(QStringLiteral(
                          "A PIN prompt will appear on that phone. Enter your PIN to pay."));
}

QString PaymentWaitState::waiting() const {
    return isBank() ? t(QStringLiteral("Checking the transfer…"))
                    : t(QStringLiteral("Waiting for the payment…"));
}

QString PaymentWaitState::closeText() const {
    return isBank() ? t(QStringLiteral("Close (we keep checking)"))
                    : t(QStringLiteral("Close (it still counts when you pay)"));
}

QString PaymentWaitState::shownReference() const {
    // This affects display only: check keeps asking with m_reference, whatever reference the
    // payment carries.
    return m_payment.reference.isEmpty() ? m_reference : m_payment.reference;
}

void PaymentWaitState::start() {
    // m_done is never cleared, so after stop this object cannot start again; another payment needs
    // a new one. The app and the reference should be set before this, since the first check uses
    // them right away.
    if (m_running || m_done)
        return;
    m_running = true;
    m_timer.start();
    startDetached(check(), lcApp, "payment status");
}

void PaymentWaitState::stop() {
    m_running = false;
    m_done = true;
    m_timer.stop();
}

// Polls may overlap. Say they leave at 0 and 4 seconds and the second answers first with a settled
// status: stop sets m_done, and the first answer is dropped when it arrives.
QCoro::Task<> PaymentWaitState::check() {
    QPointer<PaymentWaitState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app || m_done)
        co_return;
    // Counts polls sent, including those that fail or are dropped.
    ++m_polls;
    const QJsonObject request{{"action", "status"}, {"reference", m_reference}};
    QJsonObject answer;
    try {
        answer = co_await app->call(QStringLiteral("billing"), request);
    } catch (...) {
        co_return; // the next tick asks again
    }
    // m_done is tested again because stop may have been called while the answer was on its way.
    if (!self || self->m_done)
        co_return;
    // An answer without a payment is a failed poll, not a failed payment.
    const std::optional<Payment> payment = PaymentAnswer::read(answer).payment;
    if (!payment)
        co_return;
    // A pending answer replaces the payment too, so a new message or reference shows while
    // waiting.
    self->m_payment = PaymentInfo(*payment);
    emit self->paymentChanged();
    // Any other status ends the wait, success or not; whoever receives the payment has to read its
    // status.
    if (self->m_payment.status != QLatin1String("pending")) {
        // Stopping comes first, so the timer is off and late answers are shut out by the time
        // settled reaches its receivers.
        self->stop();
        emit self->settled(self->m_payment);
    }
}
