// Daily check-in streak, the free trial and the invitation overview.
#include "api.h"
#include "database.h"
#include "model.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QUrl>

namespace {
// Counts one check-in per East Africa day. A second call on the same day changes nothing and
// answers with the streak as it stands; otherwise the count goes up by one, a full streak is paid
// out, and the row is written before the answer is read back.
QJsonObject checkin(Context& ctx) {
    model::Account account = model::loadAccount(ctx, ctx.accountId());
    const QString day = model::today();
    auto r = ctx.db.row(QStringLiteral("SELECT days, last_day FROM streaks WHERE account_id = ?"),
                        {account.id});
    QJsonObject streak = model::streakJson(ctx, account.id);
    if (r && r->value(1).toString() == day) {
        streak.insert("rewarded", false);
        streak.insert("message", ctx.t("You have already checked in today."));
        return streak;
    }
    // The count goes on from the days streakJson reports, so its view of the streak decides where
    // today's check-in continues.
    int days = streak.value("days").toInt() + 1;
    const int target = streak.value("target").toInt();
    const int rewardDays = streak.value("reward_days").toInt();
    bool rewarded = false;
    // A target of 0 or less switches rewards off; without that test every check-in would pay. With
    // a target of 7, the sixth day stores 6, and the next one reaches 7, pays and stores 0. Using
    // >= also pays a streak that is already past a lowered target.
    if (target > 0 && days >= target) {
        rewarded = true;
        days = 0;
        addRewardTime(ctx, account.id, qint64(rewardDays) * 24 * 3600);
    }
    // The first check-in inserts the row and later ones update it. days and last_day are replaced,
    // while the 0 or 1 in total_rewards is added to the stored total.
    ctx.db.exec(QStringLiteral("INSERT INTO streaks (account_id, days, last_day, total_rewards) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT(account_id) DO UPDATE SET "
                               "days = excluded.days, last_day = excluded.last_day, "
                               "total_rewards = total_rewards + excluded.total_rewards"),
                {account.id, days, day, rewarded ? 1 : 0});
    QJsonObject answer = model::streakJson(ctx, account.id);
    answer.insert("rewarded", rewarded);
    // The reward text names the target, because days is already back at 0 by then.
    answer.insert("message", rewarded
                                 ? ctx.t("{0} days in a row! You get {1} day(s) of Pro free.",
                                         {QString::number(target), QString::number(rewardDays)})
                                 : ctx.t("Checked in: day {0} of {1}.",
                                         {QString::number(days), QString::number(target)}));
    return answer;
}

QJsonObject startTrial(Context& ctx) {
    model::Account account = model::loadAccount(ctx, ctx.accountId());
    // Goes by the plan in force, so someone whose paid plan has run out counts as free here. The
    // checks below have no return of their own and rely on ctx.fail not coming back.
    const model::Plan plan = model::effectivePlan(ctx, account);
    if (!plan.free)
        ctx.fail(409, QStringLiteral("trial_unavailable"),
                 "You already have a paid plan, so the trial is not needed.");
    if (account.trialUsed || account.trialPlanId.isEmpty())
        ctx.fail(409, QStringLiteral("trial_used"), "You have already used your free trial.");
    if (!account.emailVerified)
        ctx.fail(403, QStringLiteral("email_unverified"),
                 "Confirm your email first, then start the trial.");
    // The cast makes the product 64-bit; a 7-day trial adds 604800 seconds.
    const qint64 expires = model::now() + qint64(account.trialDays) * 24 * 3600;
    // One statement both grants the plan and marks the trial as used, so neither can be stored
    // without the other.
    ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_id = trial_plan_id, plan_expires_at = ?, "
                               "plan_is_trial = 1, trial_used = 1 WHERE id = ?"),
                {expires, account.id});
    // A free session still open at this moment would otherwise keep its end time under the new
    // plan.
    model::liftFreeLimits(ctx, account.id);
    // The copy in memory still holds the old plan, so it is read again before the answer is built.
    account = model::loadAccount(ctx, account.id);
    const model::Plan trialPlan = model::effectivePlan(ctx, account);
    return QJsonObject{{"message", ctx.t("Your {0}-day {1} trial has started. Enjoy!",
                                         {QString::number(account.trialDays), trialPlan.name})},
                       {"plan", model::planJson(ctx, account, trialPlan)}};
}
// Other people see only a first name and an initial: "Amina Juma" is "Amina J.".
QString shortName(const QString& name) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty name gives an empty list, for which value(0) returns an empty string where first()
    // would not be allowed. A single word is shown whole.
    if (words.size() < 2)
        return words.value(0);
    // Middle words are dropped: "One Two Three" becomes "One T."
    return words.first() + QLatin1Char(' ') + words.last().left(1) + QLatin1Char('.');
}

QJsonObject overview(Context& ctx) {
    const model::Account account = model::loadAccount(ctx, ctx.accountId());
    const int trialDays = ctx.db.meta(QStringLiteral("referral_trial_days"), "14").toInt();
    // The same number a friend's first payment credits (billing).
    const int rewardDays = ctx.db.meta(QStringLiteral("referral_reward_days"), "30").toInt();
    QUrl link(ctx.db.meta(QStringLiteral("download_url"), "https://tavovpn.co.tz/download"));
    // setQuery replaces any query already in the configured page address.
    link.setQuery(QStringLiteral("ref=") + account.referralCode);
    QJsonArray friends;
    int joined = 0, paid = 0, earned = 0;
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT name, referral_paid_at, referral_reward_days FROM accounts WHERE "
                       "referred_by = ? ORDER BY created_at DESC, id DESC"),
        {account.id});
    while (q.next()) {
        ++joined;
        // NULL in referral_paid_at means the friend has not paid. A paid friend with 0 days is
        // "capped": counted in paid, but adding nothing to earned. The first demo account's five
        // friends give joined 5, paid 3 and earned 30 + 30 + 0 = 60.
        const bool hasPaid = !q.value(1).isNull();
        const int days = q.value(2).toInt();
        QString status = QStringLiteral("joined");
        if (hasPaid) {
            ++paid;
            earned += days;
            status = days > 0 ? QStringLiteral("rewarded") : QStringLiteral("capped");
        }
        friends.append(QJsonObject{
            {"name", shortName(q.value(0).toString())}, {"status", status}, {"reward_days", days}});
    }
    return QJsonObject{
        {"code", account.referralCode},
        {"share_text",
         ctx.t("Join me on TavoVPN: private and safe internet, made in Tanzania. Sign up with my "
               "invite code {0} and get {1} days of Pro free: {2}",
               {account.referralCode, QString::number(trialDays),
                QString::fromUtf8(link.toEncoded())})},
        {"friend_trial_days", trialDays},
        {"reward_days", rewardDays},
        {"joined", joined},
        {"paid", paid},
        {"days_earned", earned},
        {"friends", friends}};
}
} // namespace

QJsonObject handleRewards(Context& ctx) {
    const QString action = ctx.action(
        {QStringLiteral("checkin"), QStringLiteral("start_trial"), QStringLiteral("overview")});
    if (action == QLatin1String("checkin"))
        return checkin(ctx);
    if (action == QLatin1String("overview"))
        return overview(ctx);
    // Reached for any name not tested above, so an action added to the list without its own branch
    // would start a trial.
    return startTrial(ctx);
}
