/*
 * Reads accounts, plans, servers, connections and parental settings from the database, applies the
 * rules that depend on plan and time, and builds the JSON answers. accountAnswer shows the usual
 * path: load the account, let effectivePlan end an expired plan, then build the parts from that
 * pair. Free use is not counted while it happens; settleConnections works it out from connection
 * times, so code that needs current figures calls it first. Instants are stored as epoch seconds,
 * while days and clock times are taken at UTC+3. Refusals go through ctx.fail, and the code after
 * it relies on it not returning.
 */
#include "model.h"

#include "api.h"
#include "crypto.h"
#include "database.h"
#include "wireguard.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace model {

namespace {
// Seconds east of UTC. It is fixed, so a new day begins at 21:00 UTC all year.
const int kEatOffset = 3 * 3600;
const int kPinMaxFailures = 5;
// Each lock after five wrong PINs lasts twice as long as the one before, up to a day, so
// trying every PIN takes years instead of days; the right PIN starts again from the first.
const int kPinLockSeconds = 5 * 60;
// In seconds, like the first lock above; requireParentalPin and checkParentalPin work in the same
// unit.
const qint64 kPinLockLongest = 24 * 3600;

// The offset travels with the result, so its date and time do not depend on the time zone of the
// machine.
QDateTime eat(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, kEatOffset);
}

// The fallback covers both a missing entry and text that is not a number. A stored 0 is a valid
// number and is kept.
double metaNumber(Context& ctx, const char* key, double fallback) {
    bool ok = false;
    const double v = ctx.db.meta(QString::fromLatin1(key)).toDouble(&ok);
    return ok ? v : fallback;
}
} // namespace

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

// This text is the key of a row in free_days and is compared with the last day of a streak, so its
// format must stay as it is. At 22:30 UTC it already names the next day, because it is 01:30 at
// UTC+3.
QString today() {
    return eat(now()).date().toString(Qt::ISODate);
}

// Goes through the calendar, so month and year ends come out right. Text that is not an ISO date
// gives an empty string.
QString dayBefore(const QString& day) {
    return QDate::fromString(day, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
}

// The text carries no zone, so its reader has to know that it is UTC+3.
QString eatDateTime(qint64 secs) {
    return eat(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Ranges from 0 to 1439 and drops the seconds: 21:30 gives 21 * 60 + 30 = 1290. Parental schedules
// store their limits in the same form.
int eatMinuteOfDay(qint64 secs) {
    const QTime t = eat(secs).time();
    return t.hour() * 60 + t.minute();
}

// A missing row is answered with 401, which sends the client back to signing in. The record is
// used right after the check, so ctx.fail must leave the function.
Account loadAccount(Context& ctx, qint64 id) {
    auto r = ctx.db.row(QStringLiteral("SELECT * FROM accounts WHERE id = ?"), {id});
    if (!r)
        ctx.fail(401, QStringLiteral("token"), "Please sign in again.");
    Account a;
    a.id = id;
    a.email = r->value("email").toString();
    a.name = r->value("name").toString();
    a.emailVerified = r->value("email_verified").toBool();
    a.planId = r->value("plan_id").toString();
    // NULL reads as 0, and 0 stands for a plan without an end throughout this code.
    a.planExpiresAt = r->value("plan_expires_at").toLongLong();
    a.planIsTrial = r->value("plan_is_trial").toBool();
    a.totpSecret = r->value("totp_secret").toString();
    a.referralCode = r->value("referral_code").toString();
    a.trialPlanId = r->value("trial_plan_id").toString();
    a.trialDays = r->value("trial_days").toInt();
    a.trialUsed = r->value("trial_used").toBool();
    a.threatLevel = r->value("threat_level").toString();
    a.parentalManaged = r->value("parental_managed").toBool();
    a.parentalPinRequired = r->value("parental_pin_required").toBool();
    a.parentalPinHash = r->value("parental_pin_hash").toString();
    a.parentName = r->value("parent_name").toString();
    return a;
}

// A plan id that is not in the table means inconsistent data and not a wrong request, hence the
// exception instead of ctx.fail.
Plan loadPlan(Context& ctx, const QString& id) {
    auto r = ctx.db.row(QStringLiteral("SELECT * FROM plans WHERE id = ?"), {id});
    if (!r)
        throw DatabaseError("unknown plan " + id.toStdString());
    Plan p;
    p.id = id;
    p.name = r->value(ctx.swahili ? "name_sw" : "name").toString();
    p.cycle = r->value("cycle").toString();
    p.priceTsh = r->value("price_tsh").toLongLong();
    // Skipping empty parts makes an empty column an empty list, not a list holding one empty name.
    p.capabilities = r->value("capabilities").toString().split(u',', Qt::SkipEmptyParts);
    p.free = r->value("is_free").toBool();
    p.deviceLimit = r->value("device_limit").toInt();
    return p;
}

// A plan runs out when it is next looked at, with no timer involved. Call this before using the
// account's plan fields: it may change both the row and the account passed in.
Plan effectivePlan(Context& ctx, Account& account) {
    // The plan is already over in the very second it expires; 0 means that it has no end.
    if (account.planExpiresAt > 0 && account.planExpiresAt <= now()) {
        const QString freeId = ctx.db
                                   .scalar(QStringLiteral("SELECT id FROM plans WHERE is_free = 1 "
                                                          "ORDER BY sort LIMIT 1"))
                                   .toString();
        ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_id = ?, plan_expires_at = NULL, "
                                   "plan_is_trial = 0 WHERE id = ?"),
                    {freeId, account.id});
        // Mirrors the UPDATE, so the caller's copy matches the row and planJson shows no stale
        // expiry or trial flag.
        account.planId = freeId;
        account.planExpiresAt = 0;
        account.planIsTrial = false;
    }
    return loadPlan(ctx, account.planId);
}

// The client learns whether a TOTP secret is set; the secret itself is not part of the answer.
QJsonObject userJson(const Account& account) {
    return QJsonObject{{"id", account.id},
                       {"name", account.name},
                       {"email", account.email},
                       {"email_verified", account.emailVerified},
                       {"referral_code", account.referralCode},
                       {"twofa_enabled", !account.totpSecret.isEmpty()}};
}

// The trial flag and the expiry come from the account, the rest from the plan, so both should be
// as effectivePlan left them. A missing cycle or expiry leaves its key out instead of sending an
// empty value.
QJsonObject planJson(Context&, const Account& account, const Plan& plan) {
    QJsonObject o{{"id", plan.id},
                  {"name", plan.name},
                  {"capabilities", QJsonArray::fromStringList(plan.capabilities)},
                  {"free", plan.free},
                  {"trial", account.planIsTrial},
                  {"price_tsh", plan.priceTsh},
                  {"currency", "TSh"}};
    if (!plan.cycle.isEmpty())
        o.insert("cycle", plan.cycle);
    if (account.planExpiresAt > 0)
        o.insert("expires_at", eatDateTime(account.planExpiresAt));
    return o;
}

// Finds the server that this request's device is connected through. With WireGuard servers
// running, the sender's address decides; without them, the newest open connection of the session's
// device does.
std::optional<qint64> serverCarrying(Context& ctx) {
    // The answer by address is final, even when it is empty: the connections table is then not
    // consulted.
    if (WireGuardServers* wg = WireGuardServers::instance())
        return wg->serverOfTunnelAddress(ctx.remote);
    if (!ctx.session)
        return std::nullopt;
    const Session& s = *ctx.session;
    // Closes connections whose time is up, so that the query below cannot return one of them.
    settleConnections(ctx, s.accountId);
    const QVariant id = ctx.db.scalar(
        QStringLiteral("SELECT server_id FROM connections WHERE account_id = ? AND device_row = ? "
                       "AND ended_at IS NULL ORDER BY started_at DESC LIMIT 1"),
        {s.accountId, s.deviceRow});
    // An invalid value means that no row matched, which is different from a server with id 0.
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

// A device counts as signed in while at least one of its tokens has not expired; EXISTS keeps a
// device with several tokens to one row. The latest seen come first, with the id settling ties,
// and that order decides which devices exceed the limit.
QList<Device> signedInDevices(Context& ctx, qint64 accountId, int limit) {
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT d.id, d.device_name, d.platform, d.os_version, d.last_seen "
                       "FROM devices d WHERE d.account_id = ? AND EXISTS (SELECT 1 FROM tokens t "
                       "WHERE t.device_row = d.id AND t.expires_at > ?) "
                       "ORDER BY d.last_seen DESC, d.id DESC"),
        {accountId, now()});
    QList<Device> devices;
    while (q.next()) {
        Device d;
        d.row = q.value(0).toLongLong();
        d.name = q.value(1).toString();
        d.platform = q.value(2).toString();
        d.os = q.value(3).toString();
        d.lastSeen = q.value(4).toLongLong();
        // The size before appending is the device's position from 0. With a limit of 2, positions
        // 0 and 1 are within it and position 2 is over; a limit of 0 marks none.
        d.overLimit = limit > 0 && devices.size() >= limit;
        devices.append(d);
    }
    return devices;
}

void requireDeviceWithinLimit(Context& ctx, const Account& account, const Plan& plan,
                              qint64 deviceRow) {
    // Zero or less means that the plan sets no limit.
    if (plan.deviceLimit <= 0)
        return;
    for (const Device& d : signedInDevices(ctx, account.id, plan.deviceLimit))
        if (d.row == deviceRow && d.overLimit)
            ctx.fail(403, QStringLiteral("device_limit"),
                     "Your plan allows {0} device(s), and this one is over the limit. Remove "
                     "another device under Account → Devices, then connect again.",
                     {QString::number(plan.deviceLimit)});
}

// Books free use up to now and closes connections that have reached their end. Use is elapsed
// minutes times a rate, not measured traffic. At 2 MB per minute, a connection open for 10 minutes
// stands at 20 MB; if 12 were settled before, 8 are added to the day and 20 is stored. Calling it
// again at once adds next to nothing, so callers can use it freely before reading.
void settleConnections(Context& ctx, qint64 accountId) {
    const qint64 t = now();
    const double rate = metaNumber(ctx, "free_mb_per_minute", 2.0);
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, started_at, ends_at, free, emergency, "
                                             "settled_mb FROM connections "
                                             "WHERE account_id = ? AND ended_at IS NULL"),
                              {accountId});
    struct Open {
        qint64 id, started, ends;
        bool metered;
        double settled;
    };
    // The rows are copied before the loop, so the updates do not change the table while the SELECT
    // is still being read.
    QList<Open> open;
    // A NULL end becomes 0, meaning open-ended. Use is metered for free connections except
    // emergency ones.
    while (q.next())
        open.append({q.value(0).toLongLong(), q.value(1).toLongLong(),
                     q.value(2).isNull() ? 0 : q.value(2).toLongLong(),
                     q.value(3).toBool() && !q.value(4).toBool(), q.value(5).toDouble()});
    for (const Open& c : open) {
        // Time after the planned end is not charged: a 30-minute session settled after 45 minutes
        // counts 30, or 60 MB at the rate of 2.
        const qint64 until = c.ends > 0 ? std::min(t, c.ends) : t;
        if (c.metered) {
            // The lower bound of 0 covers a clock that was set back to before the start.
            const double mb = std::max(0.0, double(until - c.started) / 60.0 * rate);
            // Only growth is booked. If the rate has been lowered, the new total may lie below the
            // settled one, and nothing is given back.
            if (mb > c.settled) {
                // Creates the day's row or adds to it. The whole unsettled part goes to the
                // current day, even if the connection began before midnight.
                ctx.db.exec(QStringLiteral("INSERT INTO free_days (account_id, day, used_mb) "
                                           "VALUES (?, ?, ?) ON CONFLICT(account_id, day) DO "
                                           "UPDATE SET used_mb = used_mb + excluded.used_mb"),
                            {accountId, today(), mb - c.settled});
                ctx.db.exec(QStringLiteral("UPDATE connections SET settled_mb = ? WHERE id = ?"),
                            {mb, c.id});
            }
        }
        // Comes after the metering, because the query above skips ended connections and the last
        // minutes would otherwise go unbooked. The recorded end is the planned one, not the moment
        // it was noticed.
        if (c.ends > 0 && c.ends <= t)
            ctx.db.exec(QStringLiteral("UPDATE connections SET ended_at = ? WHERE id = ?"),
                        {c.ends, c.id});
    }
}

// Settling comes first for two reasons. Once free is 0, the minutes used so far would no longer be
// booked, and once ends_at is NULL, a connection that had already run out would count as open
// again.
void liftFreeLimits(Context& ctx, qint64 accountId) {
    settleConnections(ctx, accountId);
    ctx.db.exec(QStringLiteral("UPDATE connections SET ends_at = NULL, free = 0 "
                               "WHERE account_id = ? AND ended_at IS NULL"),
                {accountId});
}

// Settles first, so that the figures include connections still running. Without a row for today,
// the defaults of FreeDay stand.
FreeDay freeDay(Context& ctx, qint64 accountId) {
    settleConnections(ctx, accountId);
    FreeDay d;
    d.dailyMb = metaNumber(ctx, "free_daily_mb", 500);
    auto r = ctx.db.row(QStringLiteral("SELECT used_mb, bonus_mb, emergency_used FROM free_days "
                                       "WHERE account_id = ? AND day = ?"),
                        {accountId, today()});
    if (r) {
        d.usedMb = r->value(0).toDouble();
        d.bonusMb = r->value(1).toDouble();
        d.emergencyUsed = r->value(2).toBool();
    }
    return d;
}

// Adds to the bonus already given today and leaves the used amount alone. On a new row the columns
// not named here take their defaults from the table.
void addBonusMb(Context& ctx, qint64 accountId, double mb) {
    ctx.db.exec(QStringLiteral("INSERT INTO free_days (account_id, day, bonus_mb) VALUES (?, ?, ?) "
                               "ON CONFLICT(account_id, day) DO UPDATE SET "
                               "bonus_mb = bonus_mb + excluded.bonus_mb"),
                {accountId, today(), mb});
}

QJsonObject freeJson(Context& ctx, qint64 accountId) {
    const FreeDay d = freeDay(ctx, accountId);
    // Rounds to one decimal for display, so 12.34 becomes 12.3; the stored values keep their
    // precision.
    auto round1 = [](double v) { return std::round(v * 10.0) / 10.0; };
    return QJsonObject{{"daily_mb", round1(d.dailyMb)},
                       {"bonus_mb", round1(d.bonusMb)},
                       {"used_mb", round1(d.usedMb)},
                       {"remaining_mb", round1(d.remainingMb())},
                       {"session_minutes", int(metaNumber(ctx, "free_session_minutes", 30))},
                       {"emergency_minutes", int(metaNumber(ctx, "free_emergency_minutes", 10))},
                       {"emergency_available", !d.emergencyUsed},
                       {"day", today()}};
}

// An empty object means that there is nothing to offer, and accountAnswer then leaves the key out.
// An offer needs a free plan, an unused trial and a trial plan set on the account.
QJsonObject trialJson(Context& ctx, const Account& account, const Plan& plan) {
    if (!plan.free || account.trialUsed || account.trialPlanId.isEmpty())
        return {};
    const Plan trialPlan = loadPlan(ctx, account.trialPlanId);
    return QJsonObject{{"plan_name", trialPlan.name}, {"days", account.trialDays}};
}

// Works out the run as of today without writing anything. With 4 days stored, a last check-in
// today or yesterday shows 4, and an earlier one shows 0 while the row still says 4.
QJsonObject streakJson(Context& ctx, qint64 accountId) {
    auto r = ctx.db.row(QStringLiteral("SELECT days, last_day FROM streaks WHERE account_id = ?"),
                        {accountId});
    // Without a row this is empty and matches neither today nor yesterday, so the count is 0.
    const QString last = r ? r->value(1).toString() : QString();
    const QString day = today();
    int days = r ? r->value(0).toInt() : 0;
    // A missed day breaks the run.
    if (last != day && last != dayBefore(day))
        days = 0;
    return QJsonObject{{"days", days},
                       {"target", int(metaNumber(ctx, "streak_target", 7))},
                       {"reward_days", int(metaNumber(ctx, "streak_reward_days", 1))},
                       {"checked_in_today", last == day}};
}

// Only the premium tier is restricted. The plan is checked before the email, so someone lacking
// both is told about the plan first. Status and load play no part in this decision.
ServerAccess serverAccess(Context& ctx, const QSqlRecord& server, const Account& account,
                          const Plan& plan) {
    if (server.value("tier").toString() == QLatin1String("premium")) {
        if (!plan.capabilities.contains(QLatin1String("premium_servers")))
            return {false, ctx.t("Upgrade to Pro to use this server.")};
        if (!account.emailVerified)
            return {false, ctx.t("Confirm your email to use premium servers.")};
    }
    return {true, {}};
}

QJsonObject serverJson(Context& ctx, const QSqlRecord& server, const Account& account,
                       const Plan& plan, bool favorite) {
    const ServerAccess access = serverAccess(ctx, server, account, plan);
    const qint64 id = server.value("id").toLongLong();
    // Counts the connections of all accounts. Those past their end are excluded here by time,
    // because another account's rows are closed only when that account is settled.
    const int active =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM connections WHERE server_id = ? AND "
                                   "ended_at IS NULL AND (ends_at IS NULL OR ends_at > ?)"),
                    {id, now()})
            .toInt();
    QString endpoint = QStringLiteral("%1:%2")
                           .arg(server.value("host").toString())
                           .arg(server.value("port").toInt());
    // With real servers the catalogue names where they really listen: the client moves a stored
    // peer to the catalogue's endpoint.
    if (WireGuardServers* wg = WireGuardServers::instance()) {
        // An empty endpoint means no real one is known for this server, and the address from the
        // table stays.
        if (const QString real = wg->endpoint(id); !real.isEmpty())
            endpoint = real;
    }
    // Each active connection adds one point to the base load, capped at 100: a base of 97 with 5
    // connections shows 100 and not 102.
    QJsonObject o{
        {"id", id},
        {"name", server.value("name").toString()},
        {"city", server.value("city").toString()},
        {"country", server.value(ctx.swahili ? "country_sw" : "country").toString()},
        {"country_code", server.value("country_code").toString()},
        {"tier", server.value("tier").toString()},
        {"status", server.value("status").toString()},
        {"endpoint", endpoint},
        {"public_key", server.value("public_key").toString()},
        {"latency_ms", server.value("latency_ms").toInt()},
        {"load_percent", std::min(100, server.value("base_load").toInt() + active)},
        {"allowed", access.allowed},
        {"wireguard_ready", server.value("wireguard_ready").toBool()},
        {"favorite", favorite},
    };
    if (!access.allowed)
        o.insert("denied_reason", access.deniedReason);
    return o;
}

QJsonArray serversJson(Context& ctx, const Account& account, const Plan& plan) {
    // Read once into a set, so that the list needs one query for favourites and not one per
    // server.
    QSet<qint64> favorites;
    QSqlQuery f = ctx.db.exec(
        QStringLiteral("SELECT server_id FROM favorites WHERE account_id = ?"), {account.id});
    while (f.next())
        favorites.insert(f.value(0).toLongLong());
    QJsonArray list;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT * FROM servers ORDER BY id"));
    // The records are collected first because serverJson runs a query of its own for each server.
    QList<QSqlRecord> records;
    while (q.next())
        records.append(q.record());
    for (const QSqlRecord& r : records)
        list.append(
            serverJson(ctx, r, account, plan, favorites.contains(r.value("id").toLongLong())));
    return list;
}

// Grouping lists a server once, at the time of its latest connection, however often it was used.
// At most five ids are returned, newest first.
QJsonArray recentServerIds(Context& ctx, qint64 accountId) {
    QJsonArray ids;
    // Times are whole seconds: within one second the later row is the newer connection.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT server_id, MAX(started_at) AS last, "
                                             "MAX(id) AS newest FROM connections WHERE "
                                             "account_id = ? GROUP BY server_id "
                                             "ORDER BY last DESC, newest DESC LIMIT 5"),
                              {accountId});
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

// Tells whether a schedule has the internet switched off at this minute. The first match by id
// wins, and its end is the one reported, even if an overlapping schedule runs longer. An account
// that is not managed gets the default Block.
Block parentalBlock(Context& ctx, const Account& account) {
    Block b;
    if (!account.parentalManaged)
        return b;
    const int minute = eatMinuteOfDay(now());
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT name, start_minute, end_minute FROM "
                                             "parental_schedules WHERE account_id = ? ORDER BY id"),
                              {account.id});
    while (q.next()) {
        // The start belongs to the window and the end does not. For 21:00 to 06:00 the limits are
        // 1260 and 360: 23:00 (1380) passes the first test and 05:00 (300) the second, while 06:00
        // (360) is outside. Equal limits make an empty window.
        const int start = q.value(1).toInt(), end = q.value(2).toInt();
        // A schedule may wrap past midnight (21:00 to 06:00).
        const bool inside =
            start <= end ? (minute >= start && minute < end) : (minute >= start || minute < end);
        if (inside) {
            b.internetOff = true;
            b.scheduleName = q.value(0).toString();
            // Both parts are padded to two digits, so 360 gives "06:00".
            b.until = QStringLiteral("%1:%2")
                          .arg(end / 60, 2, 10, QChar(u'0'))
                          .arg(end % 60, 2, 10, QChar(u'0'));
            break;
        }
    }
    return b;
}

// An unmanaged account gives an empty object, which accountAnswer still inserts under its key.
QJsonObject parentalJson(Context& ctx, const Account& account) {
    if (!account.parentalManaged)
        return {};
    const Block b = parentalBlock(ctx, account);
    QJsonObject blocked{{"internet_off", b.internetOff}};
    if (b.internetOff) {
        blocked.insert("schedule", b.scheduleName);
        blocked.insert("until", b.until);
    }
    QJsonArray schedules;
    QSqlQuery s = ctx.db.exec(QStringLiteral("SELECT name, start_minute, end_minute FROM "
                                             "parental_schedules WHERE account_id = ? ORDER BY id"),
                              {account.id});
    // Writes limits in the same form as the end time in parentalBlock, so the client can compare
    // the two as text.
    auto hhmm = [](int m) {
        return QStringLiteral("%1:%2")
            .arg(m / 60, 2, 10, QChar(u'0'))
            .arg(m % 60, 2, 10, QChar(u'0'));
    };
    while (s.next())
        schedules.append(QJsonObject{{"name", s.value(0).toString()},
                                     {"internet_off_from", hhmm(s.value(1).toInt())},
                                     {"internet_off_until", hhmm(s.value(2).toInt())}});
    QJsonArray requests;
    // Unlike the schedule times, created and until go out as plain numbers, with NULL as 0.
    QSqlQuery r = ctx.db.exec(QStringLiteral("SELECT id, package, name, status, minutes, created, "
                                             "until FROM parental_requests WHERE account_id = ? "
                                             "ORDER BY created DESC, id DESC"),
                              {account.id});
    while (r.next())
        requests.append(QJsonObject{{"id", r.value(0).toLongLong()},
                                    {"package", r.value(1).toString()},
                                    {"name", r.value(2).toString()},
                                    {"status", r.value(3).toString()},
                                    {"minutes", r.value(4).toInt()},
                                    {"created", r.value(5).toLongLong()},
                                    {"until", r.value(6).toLongLong()}});
    return QJsonObject{{"managed", true},
                       {"pin_required", account.parentalPinRequired},
                       {"parent_name", account.parentName},
                       {"blocked_now", blocked},
                       {"schedules", schedules},
                       {"requests", requests}};
}

// Builds the full account state for the client. The account is not const because effectivePlan may
// move it to the free plan, and that has to happen before the other parts are built from it.
QJsonObject accountAnswer(Context& ctx) {
    Account account = loadAccount(ctx, ctx.accountId());
    const Plan plan = effectivePlan(ctx, account);
    QJsonObject o{{"user", userJson(account)}, {"plan", planJson(ctx, account, plan)}};
    const QJsonObject trial = trialJson(ctx, account, plan);
    if (!trial.isEmpty())
        o.insert("trial", trial);
    // Both branches settle the connections, the first one through freeJson. A paid plan has no
    // allowance to show, but connections past their end still have to be closed.
    if (plan.free)
        o.insert("free", freeJson(ctx, account.id));
    else
        settleConnections(ctx, account.id);
    o.insert("streak", streakJson(ctx, account.id));
    o.insert("servers", serversJson(ctx, account, plan));
    o.insert("recent_server_ids", recentServerIds(ctx, account.id));
    o.insert("threat_protection", QJsonObject{{"level", account.threatLevel}});
    o.insert("parental", parentalJson(ctx, account));
    // One announcement per platform with a release; each client reads its own.
    QJsonObject updates;
    // A platform without a stored version is left out, and with none at all the whole key is
    // missing.
    for (const char* platform : {"windows", "linux"}) {
        const QString key = QString::fromLatin1(platform);
        const QString version = ctx.db.meta(key + QStringLiteral("_version"));
        if (!version.isEmpty())
            updates.insert(key, QJsonObject{{"version", version},
                                            {"url", ctx.db.meta(key + QStringLiteral("_url"))},
                                            {"notes", ctx.t("Faster connections and fixes.")}});
    }
    if (!updates.isEmpty())
        o.insert("app_update", updates);
    return o;
}

// Asks for the PIN only where the account is managed and requires one. checkParentalPin has no
// such condition and is for actions that need the PIN regardless.
void requireParentalPin(Context& ctx, const Account& account, const std::optional<QString>& pin) {
    if (account.parentalManaged && account.parentalPinRequired)
        checkParentalPin(ctx, account, pin);
}

// Checks in a fixed order: no PIN set (409), locked (429), no PIN given (403), wrong PIN (403, or
// 429 when it triggers a lock). Returning normally means that the PIN was right.
void checkParentalPin(Context& ctx, const Account& account, const std::optional<QString>& pin) {
    if (account.parentalPinHash.isEmpty())
        ctx.fail(409, QStringLiteral("parental_off"), "This account has no parental control.");
    // The counters are read from the table here, since Account does not carry them.
    auto r = ctx.db.row(
        QStringLiteral("SELECT pin_failures, pin_locked_until, pin_lockouts FROM accounts "
                       "WHERE id = ?"),
        {account.id});
    const qint64 lockedUntil = r ? r->value(1).toLongLong() : 0;
    // Tested before the PIN, so during a lock even the right one is refused and no attempt is
    // counted. The wait is rounded up: 61 seconds left give (61 + 59) / 60 = 2 minutes, and 1
    // second gives 1, so the message does not say 0.
    if (lockedUntil > now())
        ctx.fail(429, QStringLiteral("parental_pin"),
                 "Too many wrong PINs. Try again in {0} minutes.",
                 {QString::number((lockedUntil - now() + 59) / 60)});
    // A missing PIN is a prompt to enter one and does not count as a wrong attempt.
    if (!pin || pin->isEmpty())
        ctx.fail(403, QStringLiteral("parental_pin"), "Enter the parental PIN.");
    if (!crypto::verifySecret(account.parentalPinHash, pin->trimmed())) {
        const int failures = (r ? r->value(0).toInt() : 0) + 1;
        // The first four wrong PINs store 1 to 4; the fifth locks.
        if (failures >= kPinMaxFailures) {
            const int lockouts = r ? r->value(2).toInt() : 0;
            // The earlier locks set the shift: none gives 300 seconds, one gives 600, eight give
            // 76800, and nine would give 153600, which is cut to 86400. Limiting the shift to 20
            // keeps the number well within 64 bits however many locks there have been.
            const qint64 lock = std::min<qint64>(qint64(kPinLockSeconds) << std::min(lockouts, 20),
                                                 kPinLockLongest);
            // The failures return to 0, which allows five new tries after the lock, while
            // pin_lockouts remembers how long the next lock must be.
            ctx.db.exec(
                QStringLiteral("UPDATE accounts SET pin_failures = 0, pin_locked_until = ?, "
                               "pin_lockouts = pin_lockouts + 1 WHERE id = ?"),
                {now() + lock, account.id});
            ctx.fail(429, QStringLiteral("parental_pin"),
                     "Too many wrong PINs. Try again in {0} minutes.",
                     {QString::number(lock / 60)});
        }
        ctx.db.exec(QStringLiteral("UPDATE accounts SET pin_failures = ? WHERE id = ?"),
                    {failures, account.id});
        ctx.fail(403, QStringLiteral("parental_pin"), "Wrong parental PIN. Try again.");
    }
    // The right PIN clears the failures and the doubling. pin_locked_until can stay, as it is
    // known to have passed by now.
    ctx.db.exec(
        QStringLiteral("UPDATE accounts SET pin_failures = 0, pin_lockouts = 0 WHERE id = ?"),
        {account.id});
}

} // namespace model
