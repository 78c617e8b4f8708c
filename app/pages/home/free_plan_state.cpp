/*
 * Turns the account's free bundle, check-in streak and trial offer into the texts, colours and
 * options of a card and a choices sheet. The card keeps no copy: its getters read the account
 * afresh, and changed() makes the view ask again. The sheet instead copies the bundle and the
 * trial in take(), which setApp() and setReason() run, and builds its title, line and options from
 * those copies. A tapped option waits in m_chosen until runChosen(), which hands the object to the
 * opening screen, awaits run() and then deletes it.
 */
#include "free_plan_state.h"

#include "ui/formatters.h"
#include "ui/theme.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

QString formatMegabytes(double mb, const Translate& t) {
    if (mb >= 1024) {
        // Counts tenths of a gigabyte and rounds half up: 1280 MB is 12.5 tenths, which becomes 13
        // and reads "1.3 GB".
        const double tenths = std::floor(mb / 1024 * 10 + 0.5);
        return fillPlaceholders(t(QStringLiteral("{0} GB")),
                                {QString::number(tenths / 10, 'f', 1)});
    }
    return fillPlaceholders(t(QStringLiteral("{0} MB")), {QString::number(std::round(mb), 'f', 0)});
}

namespace bundle {

double fill(const FreeBundle& free) {
    const double total = free.dailyMb + free.bonusMb;
    // Written as a negation so that NaN is caught along with zero and negative totals; none of
    // them reaches the division.
    if (!(total > 0))
        return 1;
    // The clamp keeps the bar in range when more was used than granted: 700 of 600 MB gives 1, 180
    // of 600 gives 0.3.
    return std::clamp(free.usedMb / total, 0.0, 1.0);
}

QColor tint(const FreeBundle& free) {
    // What remains is taken from the service's own figure, not worked out from the used share, and
    // it is tested first, so red wins over yellow.
    if (!(free.remainingMb > 0))
        return TavoTheme::error();
    // Exactly four fifths is still green: 480 of 600 MB gives 0.8, which is not above the limit.
    return fill(free) > 0.8 ? TavoTheme::warning() : TavoTheme::success();
}

QString amounts(const FreeBundle& free, const Translate& t) {
    // The bonus counts towards the total: 500 MB a day plus a bonus of 100 MB reads as 600 MB.
    return formatMegabytes(free.usedMb, t) + QStringLiteral(" / ") +
           formatMegabytes(free.dailyMb + free.bonusMb, t);
}

QString minutes(double value) {
    // The shortest digits that read back as the same double, so neither trailing zeros nor
    // rounding noise show.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString minutesText(double value, const QString& one, const QString& many) {
    // Only exactly 1 takes the singular; 0.5 and 1.5 take the plural. Both texts must arrive
    // translated, with {0} for the number.
    return fillPlaceholders(value == 1 ? one : many, {minutes(value)});
}

QString infoLine(const FreeBundle& free, const Translate& t) {
    // Collected first and joined at the end, so a missing part leaves no stray separator. A bonus
    // of 100 MB and sessions of 30 minutes give "Bonus: 100 MB · Sessions of 30 minutes"; with no
    // part the line is empty.
    QStringList parts;
    if (free.bonusMb > 0)
        parts << t(QStringLiteral("Bonus")) + QStringLiteral(": ") +
                     formatMegabytes(free.bonusMb, t);
    // No length from the service is no length to show.
    if (free.sessionMinutes)
        parts << minutesText(*free.sessionMinutes, t(QStringLiteral("Sessions of {0} minute")),
                             t(QStringLiteral("Sessions of {0} minutes")));
    // Unlike the session length, a missing emergency length does not hide the part: the default of
    // 10 minutes is shown.
    if (free.emergencyAvailable)
        parts << minutesText(free.emergencyMinutes.value_or(defaultEmergencyMinutes),
                             t(QStringLiteral("Dharura: {0} minute")),
                             t(QStringLiteral("Dharura: {0} minutes")));
    return parts.join(QStringLiteral(" · "));
}

QString streakLine(const CheckinStreak& streak, const Translate& t) {
    if (!streak.present || streak.target <= 0)
        return {};
    // Singular or plural follows the reward's days, not the streak's. Each form is a whole
    // sentence, so a translation can order its words freely.
    const QString line =
        streak.rewardDays == 1
            ? t(QStringLiteral("Streak: {0}/{1} days in a row → {2} day of Pro free"))
            : t(QStringLiteral("Streak: {0}/{1} days in a row → {2} days of Pro free"));
    return QStringLiteral("🔥 ") +
           fillPlaceholders(line, {QString::number(streak.days), QString::number(streak.target),
                                   QString::number(streak.rewardDays)});
}

} // namespace bundle

// ---- the card ----

void FreeBundleCardState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { emit changed(); }))
        return;
    // The previous account's signals must go first, or an app no longer shown here would keep
    // refreshing the card.
    for (const auto& c : std::as_const(m_listeners))
        QObject::disconnect(c);
    m_listeners.clear();
    if (app) {
        m_listeners << connect(app->account(), &Account::freeChanged, this,
                               &FreeBundleCardState::changed);
        m_listeners << connect(app->account(), &Account::streakChanged, this,
                               &FreeBundleCardState::changed);
    }
    // Both signals are needed: appChanged() covers only the app property, while the other
    // properties are bound to changed().
    emit appChanged();
    emit changed();
}

FreeBundle FreeBundleCardState::free() const {
    // Without an app a default bundle stands in, so the getters built on this need no check of
    // their own.
    return m_app ? m_app->account()->free() : FreeBundle();
}

Translate FreeBundleCardState::translate() const {
    // The returned function holds a guarded pointer and not this, so it may outlive the card; once
    // the app is gone it gives texts back untranslated.
    QPointer<AppState> app = m_app.get();
    return [app](const QString& text) { return app ? app->t(text) : text; };
}

bool FreeBundleCardState::shown() const {
    return free().present;
}
QString FreeBundleCardState::amounts() const {
    return bundle::amounts(free(), translate());
}
double FreeBundleCardState::fill() const {
    return bundle::fill(free());
}
QColor FreeBundleCardState::tint() const {
    return bundle::tint(free());
}
QString FreeBundleCardState::info() const {
    return bundle::infoLine(free(), translate());
}
QString FreeBundleCardState::streak() const {
    return m_app ? bundle::streakLine(m_app->account()->streak(), translate()) : QString();
}

// ---- the choices ----

void FreeChoicesState::setApp(AppState* app) {
    // The content is taken once: a language switch while the sheet is open leaves it.
    if (!m_app.set(app, this))
        return;
    take();
}

void FreeChoicesState::setReason(Connection::FreeChoices reason) {
    // Bundle is also the initial reason, so comparing reasons alone would skip the first
    // setReason(Bundle). An empty title tells that nothing was taken yet.
    if (m_reason == reason && !m_title.isEmpty())
        return;
    m_reason = reason;
    // App and reason may be set in either order: each setter takes the content again, so the last
    // one set leaves it right.
    take();
}

void FreeChoicesState::setContext(QObject* context) {
    if (m_context == context)
        return;
    m_context = context;
    emit contextChanged();
}

QString FreeChoicesState::t(const QString& text) const {
    return m_app.t(text);
}

void FreeChoicesState::take() {
    m_free = m_app ? m_app->account()->free() : FreeBundle();
    m_trial = m_app ? m_app->account()->trial() : TrialOffer();
    switch (m_reason) {
    case Connection::FreeChoices::Ended:
        m_title = t(QStringLiteral("Your free session has ended"));
        break;
    case Connection::FreeChoices::EmergencyUsed:
        m_title = t(QStringLiteral("Dharura already used today"));
        break;
    case Connection::FreeChoices::Bundle:
        m_title = t(QStringLiteral("Today's free bundle is used up"));
        break;
    }
    // Another session is offered only when a session ended with data left. Ended with 200 MB
    // remaining gives "You still have 200 MB today"; Ended with nothing left falls back to the
    // general line.
    const bool again = m_reason == Connection::FreeChoices::Ended && m_free.remainingMb > 0;
    m_line = again ? fillPlaceholders(t(QStringLiteral("You still have {0} today. Connect again "
                                                       "for another session.")),
                                      {formatMegabytes(m_free.remainingMb,
                                                       [this](const QString& s) { return t(s); })})
                   : t(QStringLiteral("Choose how to continue:"));
    m_options.clear();
    // Connecting again and Dharura exclude each other: while normal data remains, the emergency
    // session is not offered even if it is available.
    if (again)
        m_options << Option::ConnectAgain;
    else if (m_free.emergencyAvailable)
        m_options << Option::Emergency;
    if (m_trial.present)
        m_options << Option::Trial;
    // These two are added for any reason, so the sheet has at least two options.
    m_options << Option::WeekOfPro << Option::Invite;
    emit contentChanged();
}

QString FreeChoicesState::optionTitle(Option option) const {
    switch (option) {
    case Option::ConnectAgain:
        return t(QStringLiteral("Connect again"));
    // The same fallback as in the card's info line, so card and sheet name the same length.
    case Option::Emergency: {
        return bundle::minutesText(
            m_free.emergencyMinutes.value_or(bundle::defaultEmergencyMinutes),
            t(QStringLiteral("Dharura: {0} minute now")),
            t(QStringLiteral("Dharura: {0} minutes now")));
    }
    case Option::Trial: {
        // Gaps in the offer are filled here: no plan name and zero days read "Try Pro free for 7
        // days".
        const QString plan = m_trial.planName.isEmpty() ? QStringLiteral("Pro") : m_trial.planName;
        const int days = m_trial.days > 0 ? m_trial.days : 7;
        return fillPlaceholders(t(QStringLiteral("Try {0} free for {1} days")),
                                {plan, QString::number(days)});
    }
    case Option::WeekOfPro:
        return t(QStringLiteral("Pro for a week"));
    case Option::Invite:
        return t(QStringLiteral("Invite a friend: +1 GB"));
    }
    return {};
}

QList<FreeChoiceRow> FreeChoicesState::rows() const {
    QList<FreeChoiceRow> list;
    for (Option option : m_options) {
        QString icon, subtitle;
        QColor tint;
        switch (option) {
        case Option::ConnectAgain:
            icon = QStringLiteral("power_settings_new");
            tint = TavoTheme::success();
            subtitle = t(QStringLiteral("Another free session"));
            break;
        case Option::Emergency:
            icon = QStringLiteral("bolt");
            tint = TavoTheme::error();
            subtitle = t(QStringLiteral("Once a day, for something urgent"));
            break;
        case Option::Trial:
            icon = QStringLiteral("card_giftcard");
            tint = TavoTheme::accent();
            subtitle = t(QStringLiteral("No limits, nothing to pay"));
            break;
        case Option::WeekOfPro:
            icon = QStringLiteral("date_range");
            tint = TavoTheme::brand();
            subtitle = t(QStringLiteral("No daily limit, all servers"));
            break;
        case Option::Invite:
            icon = QStringLiteral("person_add");
            tint = TavoTheme::success();
            subtitle = t(QStringLiteral("When they join and confirm their email"));
            break;
        }
        // The kind is the enum's own value, so a drawn row leads back to the option that choose()
        // expects.
        list << FreeChoiceRow{int(option), icon, tint, optionTitle(option), subtitle};
    }
    return list;
}

QVariantList FreeChoicesState::optionList() const {
    QVariantList list;
    for (const FreeChoiceRow& row : rows())
        list << QVariant::fromValue(row);
    return list;
}

bool FreeChoicesState::contextShown() const {
    // The pointer is guarded and turns null when the screen is destroyed, which counts as not
    // shown.
    if (!m_context)
        return false;
    const auto* item = qobject_cast<const QQuickItem*>(m_context.data());
    // A context that is not a visual item has no visibility to ask about and counts as shown.
    return !item || item->isVisible();
}

void FreeChoicesState::componentComplete() {
    // Toasts go straight to the window's toaster: the trial's answer comes after the
    // sheet, and its handlers, are gone.
    QQmlEngine* engine = qmlEngine(this);
    // An object made outside QML has no engine; its toast signal then stays unconnected here.
    if (!engine)
        return;
    const int type = qmlTypeId("TavoVPN", 1, 0, "Theme");
    if (auto* theme = engine->singletonInstance<TavoTheme*>(type))
        connect(this, &FreeChoicesState::toast, theme, &TavoTheme::toast);
}

void FreeChoicesState::runChosen() {
    // A sheet closed without a choice ends here, and the object stays with its current owner.
    if (!m_chosen)
        return;
    const Option option = *m_chosen;
    // Cleared before the run starts, so a second call cannot run the same option again.
    m_chosen.reset();
    // The sheet is destroyed right after closing; the run belongs to the opening screen.
    if (m_context)
        setParent(m_context);
    QPointer<FreeChoicesState> self(this);
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine's
    // frame, whereas captures would live in the lambda object, which is gone when this function
    // returns.
    auto runThenGo = [](QPointer<FreeChoicesState> self, Option option) -> QCoro::Task<> {
        co_await self->run(option);
        // The screen may have been destroyed during the run and taken this object, its child,
        // along. Otherwise the object has done its work and would linger until the screen goes.
        if (self)
            self->deleteLater();
    };
    startDetached(runThenGo(self, option), lcApp, "free plan choice");
}

QCoro::Task<> FreeChoicesState::run(Option option) {
    QPointer<FreeChoicesState> self(this);
    // The app may go away while a call is awaited, so a guarded pointer is held instead of reading
    // m_app again.
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    switch (option) {
    case Option::ConnectAgain:
        // Refusals come back from the connection as failures or new choices.
        co_await app->connection()->connect(false);
        break;
    case Option::Emergency:
        co_await app->connection()->connectEmergency();
        break;
    case Option::Trial:
        try {
            const QString message = co_await app->account()->startTrial();
            // After the wait this object may be gone, so members are reached through self only.
            // Good news is dropped when the opening screen is hidden or gone.
            if (self && !message.isEmpty() && self->contextShown())
                emit self->toast(message, false);
        } catch (const ApiException& e) {
            // A failure is told even when the opening screen is hidden, as long as this object
            // lives.
            if (self)
                emit self->toast(e.message, true);
        }
        break;
    case Option::WeekOfPro:
        // Nothing was awaited on this path, so the object is still alive and can emit without a
        // check.
        emit pageRequested(QStringLiteral("PlansScreen"),
                           {{QStringLiteral("app"), QVariant::fromValue(app.data())},
                            {QStringLiteral("cycle"), QStringLiteral("weekly")}});
        break;
    case Option::Invite:
        emit pageRequested(QStringLiteral("RewardsScreen"),
                           {{QStringLiteral("app"), QVariant::fromValue(app.data())}});
        break;
    }
}
