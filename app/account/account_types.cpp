/*
 * Turns the JSON parts of the account answer into plain values that can be compared and shown.
 * Each from() starts with a default value and fills in what the object holds, so missing members
 * end as defaults and not as errors. The parts that may be absent take an optional and return the
 * default, with present false, when it is empty.
 */
#include "account/account_types.h"

#include "api/json.h"

#include <QJsonArray>

namespace {

// Clamps before narrowing to int, so 5000000000 becomes 2147483647 instead of wrapping to an
// unrelated number. The value in missing stands in when the member is not readable as an integer.
int wholeNumber(const QJsonObject& o, QLatin1String key, int missing = 0) {
    const auto n = json::integer(o.value(key));
    if (!n)
        return missing;
    return int(
        std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double real(const QJsonObject& o, QLatin1String key) {
    return json::number(o.value(key)).value_or(0);
}

} // namespace

AccountUser AccountUser::from(const QJsonObject& o) {
    AccountUser u;
    // Presence means a non-empty object here, which is how passing {} clears the user. The
    // optional parts below count as present even when their object is empty.
    u.present = !o.isEmpty();
    u.name = json::optionalText(o, QLatin1String("name")).value_or(QString());
    u.email = json::optionalText(o, QLatin1String("email")).value_or(QString());
    u.emailVerified = json::isTrue(o.value(QLatin1String("email_verified")));
    return u;
}

AccountPlan AccountPlan::from(const QJsonObject& o) {
    AccountPlan p;
    p.name = json::optionalText(o, QLatin1String("name"));
    for (const QJsonValue& v : o.value(QLatin1String("capabilities")).toArray()) {
        if (v.isString())
            p.capabilities.append(v.toString());
    }
    p.expiresAt = json::optionalText(o, QLatin1String("expires_at")).value_or(QString());
    return p;
}

TrialOffer TrialOffer::from(const std::optional<QJsonObject>& o) {
    TrialOffer t;
    if (!o)
        return t;
    t.present = true;
    t.planName = json::optionalText(*o, QLatin1String("plan_name")).value_or(t.planName);
    // The struct's own default serves as the fallback: an offer without days keeps 7, while one
    // with days 0 gives 0.
    t.days = wholeNumber(*o, QLatin1String("days"), t.days);
    return t;
}

FreeBundle FreeBundle::from(const std::optional<QJsonObject>& o) {
    FreeBundle f;
    if (!o)
        return f;
    f.present = true;
    f.remainingMb = real(*o, QLatin1String("remaining_mb"));
    f.dailyMb = real(*o, QLatin1String("daily_mb"));
    f.bonusMb = real(*o, QLatin1String("bonus_mb"));
    f.usedMb = real(*o, QLatin1String("used_mb"));
    f.emergencyAvailable = json::isTrue(o->value(QLatin1String("emergency_available")));
    // Kept optional, unlike the amounts above, so a missing limit stays distinct from 0.
    f.sessionMinutes = json::number(o->value(QLatin1String("session_minutes")));
    f.emergencyMinutes = json::number(o->value(QLatin1String("emergency_minutes")));
    return f;
}

CheckinStreak CheckinStreak::from(const std::optional<QJsonObject>& o) {
    CheckinStreak s;
    if (!o)
        return s;
    s.present = true;
    s.checkedInToday = json::isTrue(o->value(QLatin1String("checked_in_today")));
    s.days = wholeNumber(*o, QLatin1String("days"));
    s.target = wholeNumber(*o, QLatin1String("target"));
    s.rewardDays = wholeNumber(*o, QLatin1String("reward_days"));
    return s;
}

ParentalRequest ParentalRequest::from(const QJsonObject& o) {
    ParentalRequest r;
    r.package = json::text(o.value(QLatin1String("package")));
    r.name = json::text(o.value(QLatin1String("name")));
    r.status = json::text(o.value(QLatin1String("status")));
    r.minutes = wholeNumber(o, QLatin1String("minutes"));
    r.created = json::integer(o.value(QLatin1String("created"))).value_or(0);
    r.until = json::integer(o.value(QLatin1String("until"))).value_or(0);
    return r;
}

ParentalState ParentalState::from(const QJsonObject& o) {
    ParentalState p;
    p.managed = json::isTrue(o.value(QLatin1String("managed")));
    p.pinRequired = json::isTrue(o.value(QLatin1String("pin_required")));
    // blocked_now may be something other than an object; the internet then counts as not switched
    // off.
    const QJsonValue blocked = o.value(QLatin1String("blocked_now"));
    p.internetOff =
        blocked.isObject() && json::isTrue(blocked.toObject().value(QLatin1String("internet_off")));
    for (const QJsonValue& v : o.value(QLatin1String("requests")).toArray()) {
        if (v.isObject())
            p.requests.append(ParentalRequest::from(v.toObject()));
    }
    return p;
}

// Wraps the typed requests in QVariant, in their order, because the QML property is a
// QVariantList. The list is built anew on each call.
QVariantList ParentalState::requestList() const {
    QVariantList list;
    for (const ParentalRequest& r : requests)
        list.append(QVariant::fromValue(r));
    return list;
}
