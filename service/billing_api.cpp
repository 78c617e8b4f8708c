// Plans on sale, payments by mobile money or bank transfer, and the dedicated IP offer.
//
// Nothing here talks to a real payment provider: a mobile-money payment completes a few
// seconds after it was sent (one test number always fails), and a bank payment waits until
// an operator approves or rejects it with the service's command line (see README.md).
#include "api.h"
#include "crypto.h"
#include "database.h"
#include "model.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// The id is what the client sends and what payments.method stores; the label is only shown.
struct Method {
    const char* id;
    const char* label; // a brand name, except the bank transfer
};
// The code branches on the ID "bank" alone; each other entry is treated as mobile money, with a
// phone number and a settling time.
const Method kMethods[] = {
    {"mpesa", "M-Pesa"},      {"mixx", "Mixx by Yas"},  {"airtel", "Airtel Money"},
    {"halopesa", "HaloPesa"}, {"azampesa", "AzamPesa"}, {"bank", "Bank transfer"},
};
// startPayment compares the name sent with these exactly, so after renaming one here a client must
// load the list again before it can pay from that bank.
const char* const kBanks[] = {"CRDB Bank",   "NMB Bank",  "NBC Bank", "Stanbic Bank",
                              "Equity Bank", "Exim Bank", "DTB",      "Absa Tanzania"};
// The number whose PIN prompt is always declined, to show a failed payment.
const char* const kDeclinedNumber = "0700000000";
// Payments waiting at once per account, and the failed ones remembered.
const qint64 kPendingMax = 5;
const int kFailedKept = 20;

bool paymentLog = true;

// The IDs requiredCycle accepts. plansAnswer also appends them to "price_", so they are part of
// the answer's field names.
const QStringList kCycles{QStringLiteral("weekly"), QStringLiteral("monthly"),
                          QStringLiteral("yearly")};

// Fixed lengths, not calendar ones: monthly adds 30 days in any month, yearly 365 in any year.
// Whatever is not weekly or yearly counts as monthly, so the cycle has to be checked earlier, as
// requiredCycle does.
qint64 cycleSeconds(const QString& cycle) {
    const qint64 day = 24 * 3600;
    if (cycle == QLatin1String("weekly"))
        return 7 * day;
    if (cycle == QLatin1String("yearly"))
        return 365 * day;
    return 30 * day;
}

// Falls back when the stored text is not a whole number. A stored 0 does parse, so it is returned
// and not replaced.
qint64 metaInteger(Context& ctx, const char* key, qint64 fallback) {
    bool ok = false;
    const qint64 v = ctx.db.meta(QString::fromLatin1(key)).toLongLong(&ok);
    return ok ? v : fallback;
}

// Plan rows are one a cycle ("pro_weekly", "pro_monthly"); the slug names the plan itself.
QString slugOf(const QString& planId, const QString& cycle) {
    // "pro_monthly" with the cycle "monthly" gives "pro". An ID that does not end in its cycle, or
    // a row without a cycle, is its own slug.
    const QString suffix = QLatin1Char('_') + cycle;
    if (!cycle.isEmpty() && planId.endsWith(suffix))
        return planId.left(planId.size() - suffix.size());
    return planId;
}

QString slugOfPlanRow(Context& ctx, const QString& planId) {
    return slugOf(
        planId,
        ctx.db.scalar(QStringLiteral("SELECT cycle FROM plans WHERE id = ?"), {planId}).toString());
}

// A required text member, trimmed, of 1..max characters.
QString boundedText(Context& ctx, const char* key, int max) {
    const QString name = QString::fromLatin1(key);
    const QString v = ctx.requiredString(name).trimmed();
    if (v.isEmpty() || v.size() > max)
        ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be 1 to {1} characters.",
                 {name, QString::number(max)});
    return v;
}

// The alphabet leaves out I, O, 0 and 1, which are easily mixed up when read or typed. Its 32
// characters match the bound given to randomBelow, so the two must change together. Twenty
// characters of 5 bits each make 100 random bits.
QString newReference() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString ref = QStringLiteral("TV-");
    for (int i = 0; i < 20; ++i)
        ref += QLatin1Char(alphabet[crypto::randomBelow(32)]);
    return ref;
}

// The column name is one of two fixed words and so may be put into the SQL text, while the code is
// bound. An unknown code gives an empty string, which dedicatedIp uses as its test.
QString countryName(Context& ctx, const QString& code) {
    return ctx.db
        .scalar(QStringLiteral("SELECT %1 FROM dedicated_ip_countries WHERE code = ?")
                    .arg(ctx.swahili ? QStringLiteral("name_sw") : QStringLiteral("name")),
                {code})
        .toString();
}

QString cycleName(Context& ctx, const QString& cycle) {
    if (cycle == QLatin1String("weekly"))
        return ctx.t("weekly");
    if (cycle == QLatin1String("yearly"))
        return ctx.t("yearly");
    return ctx.t("monthly");
}

// Inserts from the right, so the positions still to come do not shift: 1234567 becomes "1234,567",
// then "1,234,567". An amount of three digits or fewer gets no comma.
QString tsh(qint64 amount) {
    QString digits = QString::number(amount);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return QStringLiteral("TSh ") + digits;
}

QString description(Context& ctx, const QSqlRecord& p) {
    if (p.value("kind").toString() == QLatin1String("dedicated_ip"))
        return ctx.t("Dedicated IP · {0} ({1})", {countryName(ctx, p.value("country").toString()),
                                                  cycleName(ctx, p.value("cycle").toString())});
    const model::Plan plan = model::loadPlan(ctx, p.value("plan_id").toString());
    return ctx.t("{0} plan ({1})", {plan.name, cycleName(ctx, p.value("cycle").toString())});
}

bool dedicatedIpPossible(Context& ctx, qint64 accountId, const QString& country);

// Words the state of a payment in the language of the current request. The text is built at each
// read and not stored, so a completed payment describes the account as it is now, not as it was
// when the payment settled.
QString paymentMessage(Context& ctx, const QSqlRecord& p) {
    const QString status = p.value("status").toString();
    const bool bank = p.value("method").toString() == QLatin1String("bank");
    const qint64 accountId = p.value("account_id").toLongLong();
    if (status == QLatin1String("completed")) {
        if (p.value("kind").toString() == QLatin1String("dedicated_ip")) {
            // An extension updates the running row and a fresh purchase adds one, so the highest
            // ID is the address last set up.
            const QString ip =
                ctx.db
                    .scalar(QStringLiteral("SELECT ip FROM dedicated_ips WHERE account_id = ? AND "
                                           "country = ? ORDER BY id DESC LIMIT 1"),
                            {accountId, p.value("country")})
                    .toString();
            return ctx.t("Payment received. Your dedicated IP in {0} is {1}.",
                         {countryName(ctx, p.value("country").toString()), ip});
        }
        model::Account account = model::loadAccount(ctx, accountId);
        const model::Plan plan = model::effectivePlan(ctx, account);
        return account.planExpiresAt > 0
                   ? ctx.t("Payment received. {0} is yours until {1}.",
                           {plan.name, model::eatDateTime(account.planExpiresAt).left(10)})
                   : ctx.t("Payment received. Thank you!");
    }
    if (status == QLatin1String("failed"))
        return bank ? ctx.t("The bank could not confirm this payment. Check the details and send "
                            "them again, or contact support.")
                    : ctx.t("The payment was not completed on the phone. Nothing was charged. "
                            "Try again.");
    if (p.value("kind").toString() == QLatin1String("dedicated_ip") &&
        (!bank || p.value("settles_at").isNull() ||
         p.value("settles_at").toLongLong() <= model::now()) &&
        !dedicatedIpPossible(ctx, accountId, p.value("country").toString()))
        return ctx.t("Payment received, but no dedicated IP is free in {0} right now. We will "
                     "set it up as soon as one is free.",
                     {countryName(ctx, p.value("country").toString())});
    return bank ? ctx.t("Thank you. We are checking your bank payment; this usually takes less "
                        "than one working day.")
                : ctx.t("A PIN prompt was sent to {0}. Enter your PIN to pay {1}.",
                        {p.value("phone").toString(), tsh(p.value("amount_tsh").toLongLong())});
}

// Runs several queries of its own, so plansAnswer finishes reading its list of pending payments
// before it calls this.
QJsonObject paymentJson(Context& ctx, const QSqlRecord& p) {
    return QJsonObject{{"reference", p.value("reference").toString()},
                       {"status", p.value("status").toString()},
                       {"message", paymentMessage(ctx, p)},
                       {"description", description(ctx, p)},
                       {"amount", p.value("amount_tsh").toLongLong()},
                       {"method", p.value("method").toString()},
                       {"cycle", p.value("cycle").toString()},
                       {"created_at", model::eatDateTime(p.value("created_at").toLongLong())}};
}

// Empty when there is no such row. The callers that use the result unchecked have just inserted
// the ID or looked it up.
std::optional<QSqlRecord> paymentRow(Context& ctx, qint64 id) {
    return ctx.db.row(QStringLiteral("SELECT * FROM payments WHERE id = ?"), {id});
}

// Extends `accountId`'s plan `planId` by `seconds`: from its end when the same plan is still
// running, from now otherwise.
void extendPlan(Context& ctx, qint64 accountId, const QString& planId, qint64 seconds) {
    model::Account account = model::loadAccount(ctx, accountId);
    const model::Plan current = model::effectivePlan(ctx, account);
    // Compares slugs, not row IDs, so a pro_yearly payment extends a running pro_weekly. A trial
    // does not count as the same plan, so paid time replaces what is left of it.
    const bool same = !current.free && !account.planIsTrial &&
                      slugOfPlanRow(ctx, account.planId) == slugOfPlanRow(ctx, planId);
    if (same && account.planExpiresAt == 0)
        return; // a plan that never ends needs no more time
    // With 10 days left on the same plan, a monthly payment makes it end in 40 days; coming from a
    // different plan, it ends 30 days from now. The max keeps an end already past from eating into
    // the paid time.
    const qint64 from = same ? std::max(account.planExpiresAt, model::now()) : model::now();
    // Moves the account to the plan row that was paid for and clears the trial flag, so the next
    // payment for this plan is recognised as an extension.
    ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_id = ?, plan_expires_at = ?, "
                               "plan_is_trial = 0 WHERE id = ?"),
                {planId, from + seconds, accountId});
    // A free session running while the payment lands goes on without its end.
    if (current.free)
        model::liftFreeLimits(ctx, accountId);
}

// An address that expired this long ago may be given out again.
constexpr qint64 kDedicatedIpReuseSeconds = 90 * 24 * 3600;

// The account's running dedicated IP in the country, which a payment extends.
std::optional<QSqlRecord> runningDedicatedIp(Context& ctx, qint64 accountId,
                                             const QString& country) {
    return ctx.db.row(QStringLiteral("SELECT id, expires_at FROM dedicated_ips WHERE "
                                     "account_id = ? AND country = ? AND expires_at > ?"),
                      {accountId, country, model::now()});
}

// The address a new dedicated IP in the country would get, if one is free. The pool is the
// country's address prefix, so countries that share a prefix (Tanzania and Kenya; South Africa,
// Germany and the United Kingdom) share one pool.
std::optional<QString> freeDedicatedAddress(Context& ctx, const QString& country) {
    const QString prefix =
        ctx.db
            .scalar(QStringLiteral("SELECT ip_prefix FROM dedicated_ip_countries WHERE code = ?"),
                    {country})
            .toString();
    if (prefix.isEmpty())
        return std::nullopt;
    QSet<QString> taken;
    // Reads the addresses of all countries, not just this one, since a prefix may be shared. An
    // address that ended within the last 90 days still counts as taken.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT ip FROM dedicated_ips WHERE expires_at >= ?"),
                              {model::now() - kDedicatedIpReuseSeconds});
    while (q.next())
        taken.insert(q.value(0).toString());
    // Hosts 130 to 254 give 125 addresses per prefix, and the lowest free one is chosen.
    for (int host = 130; host < 255; ++host) {
        const QString ip = prefix + QString::number(host);
        if (!taken.contains(ip))
            return ip;
    }
    return std::nullopt;
}

// The one test behind the sale, the settling and the message of a pending payment, so they go by
// the same rule. An account with a running address there can extend it even when the pool is
// empty.
bool dedicatedIpPossible(Context& ctx, qint64 accountId, const QString& country) {
    return runningDedicatedIp(ctx, accountId, country) || freeDedicatedAddress(ctx, country);
}

void setUpDedicatedIp(Context& ctx, qint64 accountId, const QString& country, qint64 seconds) {
    if (const auto mine = runningDedicatedIp(ctx, accountId, country)) {
        // Adds to the address's own end, so paying early loses nothing: 5 days left plus a month
        // make 35 days.
        ctx.db.exec(QStringLiteral("UPDATE dedicated_ips SET expires_at = ? WHERE id = ?"),
                    {mine->value(1).toLongLong() + seconds, mine->value(0)});
        return;
    }
    const auto ip = freeDedicatedAddress(ctx, country);
    if (!ip) // settle() checks first; this is not reached
        throw DatabaseError("no dedicated address left in " + country.toStdString());
    // freeDedicatedAddress may return an address whose old row ended more than 90 days ago. That
    // row goes first, so the address is left with one row and one holder.
    ctx.db.exec(QStringLiteral("DELETE FROM dedicated_ips WHERE ip = ?"), {*ip});
    ctx.db.exec(QStringLiteral("INSERT INTO dedicated_ips (account_id, country, ip, expires_at) "
                               "VALUES (?, ?, ?, ?)"),
                {accountId, country, *ip, model::now() + seconds});
}

// The inviter's days for a friend's first completed payment, once a friend, within a cap.
void creditInviter(Context& ctx, qint64 accountId, qint64 paymentId) {
    const QVariant inviter = ctx.db.scalar(
        QStringLiteral("SELECT referred_by FROM accounts WHERE id = ? AND referred_by IS NOT NULL"),
        {accountId});
    if (!inviter.isValid() || inviter.isNull())
        return;
    const qint64 days = metaInteger(ctx, "referral_reward_days", 30);
    const qint64 cap = metaInteger(ctx, "referral_reward_cap_days", 60);
    // Counted from the friends' own records, which the invitation overview shows.
    const qint64 earned =
        ctx.db
            .scalar(QStringLiteral("SELECT COALESCE(SUM(referral_reward_days), 0) FROM accounts "
                                   "WHERE referred_by = ? AND referral_paid_at > ?"),
                    {inviter, model::now() - 365 * 24 * 3600})
            .toLongLong();
    // All or nothing. With the defaults of 30 days and a cap of 60, the first two friends within
    // 365 days earn 30 days each; for the third, 60 + 30 is over 60 and the inviter gets none.
    // With 45 already earned, the 15 still open would not be paid out either.
    const bool capped = earned + days > cap;
    // This insert is what limits the reward to once a friend: a second payment by the same friend
    // meets the invitee_id conflict, changes no row and ends here. A capped friend is recorded
    // too, so their later payments earn nothing even when the cap has room again.
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("INSERT INTO invite_payment_rewards (invitee_id, inviter_id, payment_id, "
                       "status, days, created_at) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(invitee_id) DO NOTHING"),
        {accountId, inviter, paymentId,
         capped ? QStringLiteral("capped") : QStringLiteral("rewarded"), capped ? 0 : days,
         model::now()});
    if (q.numRowsAffected() != 1)
        return;
    // The sum above reads this record next time, so it has to match the reward really given: 0
    // days when capped.
    ctx.db.exec(QStringLiteral("UPDATE accounts SET referral_paid_at = ?, referral_reward_days = ? "
                               "WHERE id = ?"),
                {model::now(), capped ? 0 : days, accountId});
    if (capped)
        return;
    addRewardTime(ctx, inviter.toLongLong(), days * 24 * 3600);
}

// Moves a pending payment to `status` and applies what it bought. The conditional update
// makes the first caller the only one: a second poll in the same moment finds nothing to do.
bool settle(Context& ctx, qint64 paymentId, const QString& status) {
    // The result is true only if this call moved the payment. False covers an unknown ID, a
    // dedicated IP with no address free, and a payment no longer pending; decideBankPayment tells
    // the last two apart.
    const auto p = paymentRow(ctx, paymentId);
    if (!p)
        return false;
    const bool dedicated = p->value("kind").toString() == QLatin1String("dedicated_ip");
    const qint64 accountId = p->value("account_id").toLongLong();
    // A dedicated IP paid for when none is free stays pending (its message says why) until an
    // address frees up: the account's reads never meet a half-settled payment.
    if (status == QLatin1String("completed") && dedicated &&
        !dedicatedIpPossible(ctx, accountId, p->value("country").toString()))
        return false;
    // The status changes before the purchase is applied. If applying it throws, the caller's
    // transaction has to undo both, as the one in decideBankPayment does.
    QSqlQuery q = ctx.db.exec(QStringLiteral("UPDATE payments SET status = ?, settled_at = ? "
                                             "WHERE id = ? AND status = 'pending'"),
                              {status, model::now(), paymentId});
    if (q.numRowsAffected() != 1)
        return false;
    // A failed payment buys nothing, but it did move, so the caller still gets true.
    if (status != QLatin1String("completed"))
        return true;
    const qint64 seconds = cycleSeconds(p->value("cycle").toString());
    if (dedicated)
        setUpDedicatedIp(ctx, accountId, p->value("country").toString(), seconds);
    else
        extendPlan(ctx, accountId, p->value("plan_id").toString(), seconds);
    // Reached by both kinds of purchase, so a dedicated IP counts as a friend's first payment just
    // as a plan does.
    creditInviter(ctx, accountId, paymentId);
    return true;
}

// Mobile-money payments whose PIN prompt has been answered by now.
void settleDue(Context& ctx, qint64 accountId) {
    // A payment is settled when a read comes by, not at the moment settles_at is reached:
    // plansAnswer, status and a repeated startPayment call this before they answer. Bank payments
    // are left out because an operator decides them.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, phone FROM payments WHERE account_id = ? "
                                             "AND status = 'pending' AND method <> 'bank' "
                                             "AND settles_at <= ?"),
                              {accountId, model::now()});
    // Collected first, since settle updates the table this query reads.
    QList<QPair<qint64, QString>> due;
    while (q.next())
        due.append({q.value(0).toLongLong(), q.value(1).toString()});
    for (const auto& [id, phone] : due) {
        // The number is stored as typed, so only its digits are compared. The declined number
        // matches in its national form and also with 255 in place of the leading 0, which the + 1
        // skips.
        const QString digits = QString(phone).remove(QRegularExpression(QStringLiteral("\\D")));
        const bool declined = digits == QLatin1String(kDeclinedNumber) ||
                              digits == QStringLiteral("255") + QLatin1String(kDeclinedNumber + 1);
        // A payment that settle holds back for want of a free address stays pending and due, so
        // the next call tries it again.
        settle(ctx, id, declined ? QStringLiteral("failed") : QStringLiteral("completed"));
    }
}

// Due payments are settled first, so the plan shown and the list of pending payments already
// reflect them. The rest is read from the tables in the request's language: offers matched to plan
// rows by slug, pending payments, dedicated IPs and the ways to pay. Where a row needs further
// queries through helpers or for its features, the rows are read into a list beforehand.
QJsonObject plansAnswer(Context& ctx) {
    const qint64 accountId = ctx.accountId();
    settleDue(ctx, accountId);
    model::Account account = model::loadAccount(ctx, accountId);
    const model::Plan plan = model::effectivePlan(ctx, account);

    QJsonObject current{{"name", plan.name},
                        {"is_trial", account.planIsTrial},
                        {"plan", slugOfPlanRow(ctx, account.planId)}};
    if (account.planExpiresAt > 0)
        current.insert("expires_at", model::eatDateTime(account.planExpiresAt));

    const QString lang = ctx.swahili ? QStringLiteral("_sw") : QString();
    QJsonArray plans;
    QSqlQuery offers =
        ctx.db.exec(QStringLiteral("SELECT slug, description%1, popular, "
                                   "price_monthly_usd FROM plan_offers ORDER BY sort")
                        .arg(lang));
    QList<QSqlRecord> offerRows;
    while (offers.next())
        offerRows.append(offers.record());
    for (const QSqlRecord& o : offerRows) {
        const QString slug = o.value(0).toString();
        QJsonObject p{{"slug", slug},
                      {"description", o.value(1).toString()},
                      {"popular", o.value(2).toBool()}};
        QSqlQuery rows = ctx.db.exec(QStringLiteral("SELECT id, cycle, price_tsh, is_free, %1 "
                                                    "FROM plans ORDER BY sort")
                                         .arg(ctx.swahili ? "name_sw" : "name"));
        // One offer gathers the plan rows of its slug: pro_weekly and pro_monthly become
        // price_weekly and price_monthly of a single entry. Each match overwrites the name, so the
        // last row in sort order gives it.
        while (rows.next()) {
            const QString cycle = rows.value(1).toString();
            if (slugOf(rows.value(0).toString(), cycle) != slug)
                continue;
            p.insert("name", rows.value(4).toString());
            if (rows.value(3).toBool())
                p.insert("price_monthly", 0);
            else if (kCycles.contains(cycle))
                p.insert("price_" + cycle, rows.value(2).toLongLong());
        }
        // An offer without a plan row has no name or price to show and is left out.
        if (!p.contains("name"))
            continue;
        // The dollar price needs a monthly price in shillings above 0, so it is not shown for a
        // free plan.
        if (!o.value(3).isNull() && p.value("price_monthly").toDouble() > 0)
            p.insert("price_monthly_usd", o.value(3).toDouble());
        QJsonArray features;
        QSqlQuery f = ctx.db.exec(QStringLiteral("SELECT included, text%1 FROM plan_features "
                                                 "WHERE slug = ? ORDER BY sort")
                                      .arg(lang),
                                  {slug});
        while (f.next())
            features.append(
                QJsonObject{{"included", f.value(0).toBool()}, {"text", f.value(1).toString()}});
        p.insert("features", features);
        plans.append(p);
    }

    QJsonArray pending;
    // The limit is the same as startPayment's cap on waiting payments, so none that it let through
    // is left out. The ID orders payments made in the same second.
    QSqlQuery pq =
        ctx.db.exec(QStringLiteral("SELECT id FROM payments WHERE account_id = ? AND "
                                   "status = 'pending' ORDER BY created_at DESC, id DESC "
                                   "LIMIT ?"),
                    {accountId, kPendingMax});
    QList<qint64> pendingIds;
    while (pq.next())
        pendingIds.append(pq.value(0).toLongLong());
    for (qint64 id : pendingIds) {
        const auto p = paymentRow(ctx, id);
        const QJsonObject j = paymentJson(ctx, *p);
        pending.append(QJsonObject{{"reference", j["reference"]},
                                   {"status", j["status"]},
                                   {"description", j["description"]},
                                   {"amount", j["amount"]},
                                   {"method", j["method"]},
                                   {"message", j["message"]}});
    }

    // Kept as a list because a QJsonObject sorts its keys and would lose the order of the sort
    // column.
    QList<QPair<QString, QJsonValue>> countries;
    QSqlQuery c = ctx.db.exec(QStringLiteral("SELECT code, %1 FROM dedicated_ip_countries "
                                             "ORDER BY sort")
                                  .arg(ctx.swahili ? "name_sw" : "name"));
    while (c.next())
        countries.append({c.value(0).toString(), c.value(1).toString()});
    QJsonArray mine;
    QSqlQuery m = ctx.db.exec(QStringLiteral("SELECT country, ip, expires_at FROM dedicated_ips "
                                             "WHERE account_id = ? AND expires_at > ? ORDER BY id"),
                              {accountId, model::now()});
    QList<QSqlRecord> mineRows;
    while (m.next())
        mineRows.append(m.record());
    for (const QSqlRecord& r : mineRows)
        mine.append(QJsonObject{{"name", countryName(ctx, r.value(0).toString())},
                                {"country", r.value(0).toString()},
                                {"ip", r.value(1).toString()},
                                {"expires_at", model::eatDateTime(r.value(2).toLongLong())}});
    const QJsonObject dedicated{
        // In display order, as the map is written out.
        {"countries", orderedObject(countries)},
        {"mine", mine},
        {"price_monthly", metaInteger(ctx, "dedicated_ip_price_monthly", 6000)},
        {"price_yearly", metaInteger(ctx, "dedicated_ip_price_yearly", 60000)}};

    QJsonArray methods;
    // The bank transfer's label is a phrase and is translated; brand names are sent as they are.
    for (const Method& mt : kMethods)
        methods.append(QJsonObject{{"id", mt.id},
                                   {"label", QLatin1String(mt.id) == QLatin1String("bank")
                                                 ? ctx.t(mt.label)
                                                 : QString::fromUtf8(mt.label)}});
    QJsonArray banks;
    for (const char* b : kBanks)
        banks.append(QString::fromUtf8(b));

    return QJsonObject{
        {"current", current},
        {"plans", plans},
        {"pending", pending},
        {"dedicated_ip", dedicated},
        {"payment_methods", methods},
        {"banks", banks},
        {"bank_instructions",
         ctx.t("Pay to TavoVPN Ltd, CRDB Bank account 0150 3927 4100 (branch: Azikiwe, Dar es "
               "Salaam), with your email as the payment reference. Then fill in the details below "
               "so that we can match your payment.")}};
}

// The payment fields common to a plan and a dedicated IP; returns the new or repeated payment.
QJsonObject startPayment(Context& ctx, const QString& kind, const QString& planId,
                         const QString& country, const QString& cycle, qint64 amount) {
    // The order of the checks matters: a confirmed address, then a repeated request, then the
    // limit on waiting payments, then the form. A repeat is thus answered with its first payment
    // even when five are waiting, and the payment fields it brings this time are not looked at.
    // The caller has already worked out plan, country and amount. The insert leaves the payment
    // pending; settle is what completes it.
    const qint64 accountId = ctx.accountId();
    if (!model::loadAccount(ctx, accountId).emailVerified)
        ctx.fail(403, QStringLiteral("email_unverified"), "Confirm your email first, then pay.");
    const std::optional<QString> requestId = ctx.optionalString(QStringLiteral("request_id"));
    if (requestId) {
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
        if (!valid.match(*requestId).hasMatch())
            ctx.fail(400, QStringLiteral("invalid"),
                     "“{0}” must be 8 to 64 letters, digits, “-” or “_”.", {"request_id"});
        // The client sent this request before (its connection dropped): the first payment is
        // the answer, never a second one.
        const QVariant first = ctx.db.scalar(
            QStringLiteral("SELECT id FROM payments WHERE account_id = ? AND request_id = ?"),
            {accountId, *requestId});
        // The ID is looked up within the account, so two accounts may use the same one. Due
        // payments are settled before the row is read, so a retry sees the present state.
        if (first.isValid()) {
            settleDue(ctx, accountId);
            return QJsonObject{{"payment", paymentJson(ctx, *paymentRow(ctx, first.toLongLong()))}};
        }
    }

    // Each pending payment is a row someone must look at (a bank transfer waits for the
    // operator), so an account has only a few at once.
    const qint64 pendingNow =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE account_id = ? AND "
                                   "status = 'pending'"),
                    {accountId})
            .toLongLong();
    if (pendingNow >= kPendingMax)
        ctx.fail(429, QStringLiteral("too_many_payments"),
                 "You have {0} payments waiting. Pay again once one of them is settled.",
                 {QString::number(kPendingMax)});

    QStringList methodIds;
    for (const Method& m : kMethods)
        methodIds << QString::fromLatin1(m.id);
    const QString method = ctx.requiredString(QStringLiteral("method"));
    if (!methodIds.contains(method))
        ctx.fail(400, QStringLiteral("method"), "This payment method is not offered.");

    // The fields of the way not chosen stay unset and are stored as NULL. For a bank transfer
    // settles_at is one of them, so no time is set for it to complete by itself.
    QVariant phone, bankName, payerName, bankReference, paidOn, note, settlesAt;
    if (method == QLatin1String("bank")) {
        const QString bank = ctx.requiredString(QStringLiteral("bank_name"));
        bool known = false;
        for (const char* b : kBanks)
            known = known || bank == QString::fromUtf8(b);
        if (!known)
            ctx.fail(400, QStringLiteral("bank"), "Choose one of the banks listed.");
        bankName = bank;
        payerName = boundedText(ctx, "payer_name", 80);
        bankReference = boundedText(ctx, "bank_reference", 40);
        const QString day = ctx.requiredString(QStringLiteral("paid_on"));
        // An impossible day, such as 30 February, or another format gives an invalid date and is
        // refused below.
        const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        // A day's leeway on both sides: the client's calendar may not be on East Africa Time.
        const QDate today = QDate::fromString(model::today(), Qt::ISODate);
        if (!date.isValid() || date < today.addDays(-61) || date > today.addDays(1))
            ctx.fail(400, QStringLiteral("paid_on"),
                     "The payment date must be within the last 60 days.");
        paidOn = date.toString(Qt::ISODate);
        // A blank note is the same as none and is stored as NULL; one that is too long is refused,
        // not cut.
        if (const auto n = ctx.optionalString(QStringLiteral("note"));
            n && !n->trimmed().isEmpty()) {
            if (n->trimmed().size() > 300)
                ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be 1 to {1} characters.",
                         {"note", "300"});
            note = n->trimmed();
        }
    } else {
        const QString number = ctx.requiredString(QStringLiteral("phone")).trimmed();
        static const QRegularExpression shape(QStringLiteral("^\\+?[0-9][0-9 -]*$"));
        const qsizetype digits =
            QString(number).remove(QRegularExpression(QStringLiteral("\\D"))).size();
        // The digit count fits the national form of 10 digits (0 and nine more), 12 with 255 in
        // front, and 9 with neither. The whole length has its own limit because spaces and dashes
        // do not count as digits.
        if (number.size() > 20 || !shape.match(number).hasMatch() || digits < 9 || digits > 12)
            ctx.fail(400, QStringLiteral("phone"), "Enter a valid mobile money number.");
        phone = number;
        // No call waits for this time: settleDue handles the payment on the first read after it,
        // by default five seconds from now.
        settlesAt = model::now() + metaInteger(ctx, "mobile_money_settle_seconds", 5);
    }

    const qint64 id = ctx.db.insert(
        QStringLiteral("INSERT INTO payments (reference, account_id, request_id, kind, plan_id, "
                       "country, cycle, method, amount_tsh, phone, bank_name, payer_name, "
                       "bank_reference, paid_on, note, status, created_at, settles_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)"),
        {newReference(), accountId, requestId ? QVariant(*requestId) : QVariant(), kind,
         planId.isEmpty() ? QVariant() : QVariant(planId),
         country.isEmpty() ? QVariant() : QVariant(country), cycle, method, amount, phone, bankName,
         payerName, bankReference, paidOn, note, model::now(), settlesAt});
    // Failed payments are only history: the newest few are kept.
    ctx.db.keepNewest("payments", accountId, kFailedKept, "status = 'failed'");
    const auto row = paymentRow(ctx, id);
    // The operator needs this reference for decideBankPayment. With the log off, it is found only
    // in the answer and in the table.
    if (method == QLatin1String("bank") && paymentLog)
        QTextStream(stdout) << "Bank payment " << row->value("reference").toString()
                            << " waits for approval (--approve-payment / --reject-payment)"
                            << Qt::endl;
    return QJsonObject{{"payment", paymentJson(ctx, *row)}};
}

QString requiredCycle(Context& ctx) {
    const QString cycle = ctx.requiredString(QStringLiteral("cycle"));
    if (!kCycles.contains(cycle))
        ctx.fail(400, QStringLiteral("cycle"), "Unknown billing cycle “{0}”.", {cycle.left(20)});
    return cycle;
}

QJsonObject upgrade(Context& ctx) {
    const QString slug = ctx.requiredString(QStringLiteral("plan"));
    const QString cycle = requiredCycle(ctx);
    if (slug == QLatin1String("business"))
        ctx.fail(403, QStringLiteral("business_web"), "Business plans are paid on the website.");
    // The price comes from the plan and cycle here, never from the client.
    QString planId;
    qint64 amount = 0;
    QSqlQuery rows = ctx.db.exec(
        QStringLiteral("SELECT id, cycle, price_tsh, is_free FROM plans ORDER BY sort"));
    std::optional<qint64> monthly;
    QString monthlyId;
    while (rows.next()) {
        const QString id = rows.value(0).toString(), rowCycle = rows.value(1).toString();
        // Free rows are skipped, so asking for a free plan ends at the error for a plan not on
        // sale.
        if (slugOf(id, rowCycle) != slug || rows.value(3).toBool())
            continue;
        if (rowCycle == cycle) {
            planId = id;
            amount = rows.value(2).toLongLong();
        }
        if (rowCycle == QLatin1String("monthly")) {
            monthly = rows.value(2).toLongLong();
            monthlyId = id;
        }
    }
    // A plan without a yearly row is sold for twelve monthly prices: 10000 a month becomes 120000.
    // The monthly row's ID is stored with the cycle "yearly", and settle takes the 365 days from
    // the payment's cycle, not from the plan row.
    if (planId.isEmpty() && cycle == QLatin1String("yearly") && monthly) {
        planId = monthlyId;
        amount = *monthly * 12;
    }
    if (planId.isEmpty() || amount <= 0)
        ctx.fail(400, QStringLiteral("plan"), "This plan is not on sale for that billing cycle.");
    return startPayment(ctx, QStringLiteral("plan"), planId, {}, cycle, amount);
}

QJsonObject dedicatedIp(Context& ctx) {
    const QString country = ctx.requiredString(QStringLiteral("country"));
    const QString cycle = requiredCycle(ctx);
    if (countryName(ctx, country).isEmpty())
        ctx.fail(400, QStringLiteral("country"), "A dedicated IP is not offered in that country.");
    if (cycle == QLatin1String("weekly"))
        ctx.fail(400, QStringLiteral("cycle"), "A dedicated IP is paid monthly or yearly.");
    // Checks but reserves nothing: another account may take the last address before this payment
    // settles, which is why settle checks again and may leave the payment pending.
    if (!dedicatedIpPossible(ctx, ctx.accountId(), country))
        ctx.fail(409, QStringLiteral("sold_out"),
                 "No dedicated IP is left in that country. Choose another country.");
    const qint64 monthly = metaInteger(ctx, "dedicated_ip_price_monthly", 6000);
    const qint64 amount = cycle == QLatin1String("yearly")
                              ? metaInteger(ctx, "dedicated_ip_price_yearly", monthly * 12)
                              : monthly;
    return startPayment(ctx, QStringLiteral("dedicated_ip"), {}, country, cycle, amount);
}

// Looks the ID up, settles what is due and only then reads the payment, so the first poll after
// the settling time already gets the result. The 40 characters kept of the reference are more than
// the 23 that newReference makes.
QJsonObject status(Context& ctx) {
    const QString reference = ctx.requiredString(QStringLiteral("reference"));
    const qint64 accountId = ctx.accountId();
    // Only the caller's own payments: another account's reference is as unknown as a wrong one.
    const QVariant id = ctx.db.scalar(
        QStringLiteral("SELECT id FROM payments WHERE reference = ? AND account_id = ?"),
        {reference.left(40), accountId});
    if (!id.isValid())
        ctx.fail(404, QStringLiteral("payment_not_found"), "There is no such payment.");
    settleDue(ctx, accountId);
    return QJsonObject{{"payment", paymentJson(ctx, *paymentRow(ctx, id.toLongLong()))}};
}

} // namespace

// "status" is the branch without a test: it relies on ctx.action handing back one of the four
// names given to it. A fifth action needs both a name in that list and a test before the last
// line.
QJsonObject handleBilling(Context& ctx) {
    const QString action = ctx.action({QStringLiteral("plans"), QStringLiteral("upgrade"),
                                       QStringLiteral("dedicated_ip"), QStringLiteral("status")});
    if (action == QLatin1String("plans"))
        return plansAnswer(ctx);
    if (action == QLatin1String("upgrade"))
        return upgrade(ctx);
    if (action == QLatin1String("dedicated_ip"))
        return dedicatedIp(ctx);
    return status(ctx);
}

// Reward days go onto the plan the account has; only an account without a paid plan starts Pro
// with them. A paid plan is never swapped for another (a year of Business stays Business).
void addRewardTime(Context& ctx, qint64 accountId, qint64 seconds) {
    model::Account account = model::loadAccount(ctx, accountId);
    // There is no paid time to add to, so extendPlan starts Pro from now and also lifts the limits
    // of a running free session.
    if (model::effectivePlan(ctx, account).free) {
        extendPlan(ctx, accountId, QStringLiteral("pro_monthly"), seconds);
        return;
    }
    if (account.planExpiresAt == 0)
        return; // a plan that never ends needs no more time
    // Only the end moves: plan_id and plan_is_trial are not touched, so a trial that effectivePlan
    // does not call free gets longer and stays a trial. With 12 days left, 30 reward days make 42.
    ctx.db.exec(QStringLiteral("UPDATE accounts SET plan_expires_at = ? WHERE id = ?"),
                {std::max(account.planExpiresAt, model::now()) + seconds, accountId});
}

void settleDuePayments(Context& ctx, qint64 accountId) {
    settleDue(ctx, accountId);
}

// Applies an operator's decision in one transaction, so the new status, what was bought and the
// inviter's reward are saved together or not at all. Returns 0 on success and 1 otherwise; the
// text in message is set either way, so the pointer must not be null.
int decideBankPayment(Database& db, const QString& reference, bool approve, QString* message) {
    Context ctx(db, {}, false, {});
    try {
        db.begin();
        const auto row = db.row(QStringLiteral("SELECT id, method, status FROM payments WHERE "
                                               "reference = ?"),
                                {reference});
        if (!row) {
            db.rollback();
            *message = QStringLiteral("no payment with the reference %1").arg(reference);
            return 1;
        }
        if (row->value(1).toString() != QLatin1String("bank")) {
            db.rollback();
            *message = QStringLiteral("%1 is not a bank payment").arg(reference);
            return 1;
        }
        // The row was read before settle ran. If its status was "pending", settle stopped for want
        // of an address; otherwise the payment had been decided earlier, and the message names
        // that outcome.
        if (!settle(ctx, row->value(0).toLongLong(),
                    approve ? QStringLiteral("completed") : QStringLiteral("failed"))) {
            db.rollback();
            *message =
                row->value(2).toString() == QLatin1String("pending")
                    ? QStringLiteral("%1 stays pending: no dedicated address is free in "
                                     "its country")
                          .arg(reference)
                    : QStringLiteral("%1 is already %2").arg(reference, row->value(2).toString());
            return 1;
        }
        db.commit();
        *message = QStringLiteral("%1 %2").arg(reference, approve ? "approved" : "rejected");
        return 0;
    } catch (const ApiError& e) {
        db.rollback();
        *message = e.message;
        return 1;
    } catch (const std::exception& e) {
        db.rollback();
        *message = QString::fromUtf8(e.what());
        return 1;
    }
}

void setPaymentLog(bool on) {
    paymentLog = on;
}
