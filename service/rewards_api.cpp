// Daily check-in streak and the free trial.
#include "api.h"
#include "database.h"
#include "model.h"

namespace {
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
    int days = streak.value("days").toInt() + 1;
    const int target = streak.value("target").toInt();
    const int rewardDays = streak.value("reward_days").toInt();
    bool rewarded = false;
    if (target > 0 && days >= target) {
        rewarded = true;
        days = 0;
        const model::Plan plan = model::effectivePlan(ctx, account);
        const qint64 extra = qint64(rewardDays) * 24 * 3600;
        if (plan.free) {
            ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_id = 'pro_monthly', "
                                       "plan_expires_at = ?, plan_is_trial = 0 WHERE id = ?"),
                        {model::now() + extra, account.id});
            model::liftFreeLimits(ctx, account.id);
        } else if (account.planExpiresAt > 0) {
            ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_expires_at = plan_expires_at + ? "
                                       "WHERE id = ?"),
                        {extra, account.id});
        }
    }
    ctx.db.exec(QStringLiteral("INSERT INTO streaks (account_id, days, last_day, total_rewards) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT(account_id) DO UPDATE SET "
                               "days = excluded.days, last_day = excluded.last_day, "
                               "total_rewards = total_rewards + excluded.total_rewards"),
                {account.id, days, day, rewarded ? 1 : 0});
    QJsonObject answer = model::streakJson(ctx, account.id);
    answer.insert("rewarded", rewarded);
    answer.insert("message", rewarded
                                 ? ctx.t("{0} days in a row! You get {1} day(s) of Pro free.",
                                         {QString::number(target), QString::number(rewardDays)})
                                 : ctx.t("Checked in: day {0} of {1}.",
                                         {QString::number(days), QString::number(target)}));
    return answer;
}

QJsonObject startTrial(Context& ctx) {
    model::Account account = model::loadAccount(ctx, ctx.accountId());
    const model::Plan plan = model::effectivePlan(ctx, account);
    if (!plan.free)
        ctx.fail(409, QStringLiteral("trial_unavailable"),
                 "You already have a paid plan, so the trial is not needed.");
    if (account.trialUsed || account.trialPlanId.isEmpty())
        ctx.fail(409, QStringLiteral("trial_used"), "You have already used your free trial.");
    if (!account.emailVerified)
        ctx.fail(403, QStringLiteral("email_unverified"),
                 "Confirm your email first, then start the trial.");
    const qint64 expires = model::now() + qint64(account.trialDays) * 24 * 3600;
    ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_id = trial_plan_id, plan_expires_at = ?, "
                               "plan_is_trial = 1, trial_used = 1 WHERE id = ?"),
                {expires, account.id});
    model::liftFreeLimits(ctx, account.id);
    account = model::loadAccount(ctx, account.id);
    const model::Plan trialPlan = model::effectivePlan(ctx, account);
    return QJsonObject{{"message", ctx.t("Your {0}-day {1} trial has started. Enjoy!",
                                         {QString::number(account.trialDays), trialPlan.name})},
                       {"plan", model::planJson(ctx, account, trialPlan)}};
}
} // namespace

QJsonObject handleRewards(Context& ctx) {
    const QString action = ctx.action({QStringLiteral("checkin"), QStringLiteral("start_trial")});
    if (action == QLatin1String("checkin"))
        return checkin(ctx);
    return startTrial(ctx);
}
