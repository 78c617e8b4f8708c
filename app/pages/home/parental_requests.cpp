/*
 * Turns the account's parental requests into status lines that disappear by themselves when their
 * time is up. recompute() is the one place that sets the list: it runs when the app or the
 * parental state changes and when the timer fires. It calls shown() with the current time, arms
 * the timer for the nearest end and emits itemsChanged() only when the list differs.
 */
#include "parental_requests.h"

#include "core/i18n.h"
#include "ui/formatters.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

ParentalRequestsState::ParentalRequestsState(QObject* parent) : QObject(parent) {
    // One shot is enough, since every recompute() works out the next delay anew.
    m_expiry.setSingleShot(true);
    QObject::connect(&m_expiry, &QTimer::timeout, this, &ParentalRequestsState::recompute);
}

void ParentalRequestsState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { recompute(); }))
        return;
    QObject::disconnect(m_parentalListener);
    if (app)
        m_parentalListener = QObject::connect(app->account(), &Account::parentalChanged, this,
                                              &ParentalRequestsState::recompute);
    emit appChanged();
    recompute();
}

qint64 ParentalRequestsState::now() const {
    // A clock that is set replaces the system time; it must count seconds since the epoch, like
    // the requests' own times.
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

QList<ShownRequest> ParentalRequestsState::shown(const ParentalState& parental, qint64 now,
                                                 const QString& language) {
    QList<ShownRequest> out;
    if (!parental.managed)
        return out;
    QSet<QString> seen;
    for (const ParentalRequest& r : parental.requests) {
        // Only the first request of each app counts, whatever the later ones say.
        if (seen.contains(r.package))
            continue;
        // Marked before the status is looked at, so a first request that is too old to show still
        // hides later ones for the same package.
        seen.insert(r.package);
        ShownRequest s;
        const QHash<QString, QString> values{
            {QStringLiteral("app"), r.name},
            {QStringLiteral("minutes"), QString::number(r.minutes)},
            {QStringLiteral("time"), QDateTime::fromSecsSinceEpoch(r.until).toLocalTime().toString(
                                         QStringLiteral("HH:mm"))}};
        if (r.status == QLatin1String("pending")) {
            // No end is set: a waiting line leaves when the account's state changes, not by time.
            s.kind = Pending;
            s.text = fillPlaceholders(
                i18n::tr(QStringLiteral("Waiting for your parent… ({app}, {minutes} min)"),
                         language),
                values);
        } else if (r.status == QLatin1String("approved") && now < r.until) {
            s.kind = Approved;
            s.endsAt = r.until;
            s.text = fillPlaceholders(
                i18n::tr(QStringLiteral("{app} is allowed until {time}"), language), values);
        } else if (r.status == QLatin1String("denied") && now - r.created < deniedShownSeconds) {
            s.kind = Denied;
            // Counted from the request's creation, not from the answer. The condition above turns
            // false at exactly this second, so the timer's recompute() finds the line gone.
            s.endsAt = r.created + deniedShownSeconds;
            s.text = fillPlaceholders(
                i18n::tr(QStringLiteral("Your parent said not now for {app}."), language), values);
        } else if (r.status == QLatin1String("expired") && now - r.created < expiredShownSeconds) {
            s.kind = Expired;
            s.endsAt = r.created + expiredShownSeconds;
            s.text = fillPlaceholders(
                i18n::tr(
                    QStringLiteral("Your parent did not answer about {app}. You can ask again."),
                    language),
                values);
        } else {
            continue;
        }
        out.append(s);
    }
    return out;
}

void ParentalRequestsState::recompute() {
    // Stopped first, so no old deadline stays armed when nothing is left to expire.
    m_expiry.stop();
    const qint64 at = now();
    QList<ShownRequest> next =
        m_app ? shown(m_app->account()->parental(), at, m_app->preferences()->language())
              : QList<ShownRequest>();
    // Redraw again when the first shown request's time is up.
    qint64 soonest = 0;
    // At 1000, ends of 1300 and 1120 give 1120, so the timer runs for 120 seconds. Zero means none
    // was found yet.
    for (const ShownRequest& s : std::as_const(next))
        if (s.endsAt > at && (soonest == 0 || s.endsAt < soonest))
            soonest = s.endsAt;
    if (soonest > 0)
        m_expiry.start(int(std::min<qint64>(soonest - at, 24 * 3600) * 1000));
    // Compared only after the timer is armed: an unchanged list still has to expire.
    if (next == m_items)
        return;
    m_items = std::move(next);
    emit itemsChanged();
}

QVariantList ParentalRequestsState::itemList() const {
    QVariantList list;
    for (const ShownRequest& s : m_items)
        list.append(QVariant::fromValue(s));
    return list;
}
