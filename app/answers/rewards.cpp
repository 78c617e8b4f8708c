/*
 * Reads the rewards overview and, through InvitedFriend::read, the friends inside it. Plain counts
 * fall back to 0, while two of the day figures stay optional.
 */
#include "answers/rewards.h"

#include "api/json.h"

#include <QJsonArray>

InvitedFriend InvitedFriend::read(const QJsonObject& o) {
    InvitedFriend f;
    f.name = json::text(o.value(QLatin1String("name")));
    const QString status = json::text(o.value(QLatin1String("status")));
    // The match is exact, case included: "Rewarded" would leave the default Joined.
    if (status == QLatin1String("rewarded"))
        f.status = Status::Rewarded;
    else if (status == QLatin1String("capped"))
        f.status = Status::Capped;
    f.rewardDays = json::integer(o.value(QLatin1String("reward_days"))).value_or(0);
    return f;
}

RewardsOverview RewardsOverview::read(const QJsonObject& o) {
    // A missing count becomes 0. The optional figures below skip this helper so that a caller can
    // tell a missing value from a real 0.
    auto count = [&o](QLatin1String key) { return int(json::integer(o.value(key)).value_or(0)); };
    RewardsOverview r;
    r.code = json::text(o.value(QLatin1String("code")));
    r.shareText = json::text(o.value(QLatin1String("share_text")));
    r.joined = count(QLatin1String("joined"));
    r.paid = count(QLatin1String("paid"));
    r.daysEarned = count(QLatin1String("days_earned"));
    r.friendTrialDays = json::integer(o.value(QLatin1String("friend_trial_days")));
    r.rewardDays = json::integer(o.value(QLatin1String("reward_days")));
    for (const QJsonValue& f : o.value(QLatin1String("friends")).toArray())
        if (f.isObject())
            r.friends.append(InvitedFriend::read(f.toObject()));
    return r;
}
