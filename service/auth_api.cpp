// Sign-in, registration, sign-out and e-mail confirmation.
#include "api.h"
#include "attempts.h"
#include "crypto.h"
#include "database.h"
#include "housekeeping.h"
#include "model.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// Path of the file deliverMail appends to; setOutboxPath must have run before the first code is
// sent.
QString g_outbox;

const qint64 kTokenLifetime = 90LL * 24 * 3600;
const qint64 kCodeLifetime = 30 * 60;
// Wrong tries per code, not per account: sendVerificationCode sets the count back to 0. With five
// codes an hour, that leaves about 25 guesses an hour at a six-digit code.
const int kCodeMaxAttempts = 5;
const int kCodesPerHour = 5;

// Trims before cutting, so leading spaces do not use up the limit. A missing value gives a null
// string, which the COALESCE calls in registerDevice store as ''.
QString limited(const std::optional<QString>& v, int max) {
    return v ? v->trimmed().left(max) : QString();
}

// Every sign-in records the device it came from; the token belongs to that device.
qint64 registerDevice(Context& ctx, qint64 accountId) {
    QString deviceId = limited(ctx.optionalString(QStringLiteral("device_id")), 200);
    // A client that sends no ID gets a fresh one at each sign-in, so it is recorded as a new
    // device every time.
    if (deviceId.isEmpty())
        deviceId = QStringLiteral("unnamed-") + crypto::newToken().left(12);
    const QString platform = limited(ctx.optionalString(QStringLiteral("platform")), 40);
    const QString name = limited(ctx.optionalString(QStringLiteral("device_name")), 200);
    const QString os = limited(ctx.optionalString(QStringLiteral("os_version")), 100);
    const QString app = limited(ctx.optionalString(QStringLiteral("app_version")), 40);
    const qint64 t = model::now();
    // The upsert keeps the row's id and first_seen when the device is known, so tokens and
    // connections that point at the row still match after a new sign-in.
    ctx.db.exec(
        QStringLiteral(
            "INSERT INTO devices (account_id, device_id, platform, device_name, os_version, "
            "app_version, first_seen, last_seen) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), "
            "COALESCE(?, ''), COALESCE(?, ''), ?, ?) "
            "ON CONFLICT(account_id, device_id) DO UPDATE SET platform = excluded.platform, "
            "device_name = excluded.device_name, os_version = excluded.os_version, "
            "app_version = excluded.app_version, last_seen = excluded.last_seen"),
        {accountId, deviceId, platform, name, os, app, t, t});
    return ctx.db
        .scalar(QStringLiteral("SELECT id FROM devices WHERE account_id = ? AND device_id = ?"),
                {accountId, deviceId})
        .toLongLong();
}

// Shared last step of handleAppLogin and handleAppRegister, which have settled who the caller is.
// The device row comes first because the token refers to it. Only the token's hash goes into the
// table; the token itself is handed out in the answer.
QJsonObject signIn(Context& ctx, qint64 accountId) {
    const qint64 deviceRow = registerDevice(ctx, accountId);
    const QString token = crypto::newToken();
    const qint64 t = model::now();
    ctx.db.exec(
        QStringLiteral("INSERT INTO tokens (token_hash, account_id, device_row, created_at, "
                       "expires_at) VALUES (?, ?, ?, ?, ?)"),
        {crypto::fastHash(token.toLatin1()), accountId, deviceRow, t, t + kTokenLifetime});
    model::Account account = model::loadAccount(ctx, accountId);
    housekeeping::boundAccount(ctx, accountId, deviceRow,
                               model::effectivePlan(ctx, account).deviceLimit);
    return QJsonObject{{"token", token}, {"user", model::userJson(account)}};
}

// Ties the digits to one account: code 123456 for account 42 hashes "42:123456", so the same
// digits hash differently for another account. Sending and checking must both go through here.
QString codeHash(qint64 accountId, const QString& code) {
    return crypto::fastHash(QStringLiteral("%1:%2").arg(accountId).arg(code).toUtf8());
}

// An account has one waiting code: a new one overwrites the old, restarts its 30 minutes and
// clears its wrong tries. The mail_log row is what the hourly limit in handleVerifyEmail counts,
// so the code sent at registration uses up one of the five. The mail goes out last, when the row
// it must match exists.
void sendVerificationCode(Context& ctx, const model::Account& account) {
    const QString code = crypto::randomDigits(6);
    const qint64 t = model::now();
    ctx.db.exec(
        QStringLiteral("INSERT INTO email_codes (account_id, code_hash, expires_at, attempts) "
                       "VALUES (?, ?, ?, 0) ON CONFLICT(account_id) DO UPDATE SET "
                       "code_hash = excluded.code_hash, expires_at = excluded.expires_at, "
                       "attempts = 0"),
        {account.id, codeHash(account.id, code), t + kCodeLifetime});
    ctx.db.exec(
        QStringLiteral("INSERT INTO mail_log (account_id, purpose, sent_at) VALUES (?, ?, ?)"),
        {account.id, QStringLiteral("verify"), t});
    deliverMail(account.email, QStringLiteral("verify"), code);
}

// A recovery code is told apart from a TOTP code because handleAppLogin then also reports how many
// are left.
enum class SecondFactor { wrong, totp, recovery };

// A 6-digit TOTP code (the current step or one either side, never one used before),
// or one of the account's unused recovery codes.
SecondFactor checkSecondFactor(Context& ctx, const model::Account& account, const QString& code) {
    QString normalized = code;
    // Codes may be typed in groups: "abcd-efgh" and "ABCD EFGH" both become "ABCDEFGH". A stored
    // recovery hash can therefore match only if it was made from the upper-case form without
    // dashes or spaces.
    normalized.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    normalized = normalized.toUpper();
    if (normalized.isEmpty())
        return SecondFactor::wrong;
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // Six digits are tried as a TOTP code and nothing else; a mismatch does not go on to the
    // recovery codes.
    if (sixDigits.match(normalized).hasMatch()) {
        const QByteArray secret = crypto::base32Decode(account.totpSecret.toLatin1());
        const qint64 step = model::now() / 30;
        const qint64 lastUsed =
            ctx.db
                .scalar(QStringLiteral("SELECT totp_last_step FROM accounts WHERE id = ?"),
                        {account.id})
                .toLongLong();
        // At time 3000 the step is 100, and steps 99 to 101 are tried. If 100 was used before,
        // only 101 is left, so a code that was already accepted does not work twice.
        for (qint64 s = step - 1; s <= step + 1; ++s) {
            if (s > lastUsed && crypto::totp(secret, s) == normalized) {
                // Stores the step that matched, not the current one: a code accepted from one step
                // ahead also closes the steps before it.
                ctx.db.exec(QStringLiteral("UPDATE accounts SET totp_last_step = ? WHERE id = ?"),
                            {s, account.id});
                return SecondFactor::totp;
            }
        }
        return SecondFactor::wrong;
    }
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, code_hash FROM recovery_codes WHERE "
                                             "account_id = ? AND used_at IS NULL"),
                              {account.id});
    QList<QPair<qint64, QString>> codes;
    while (q.next())
        codes.append({q.value(0).toLongLong(), q.value(1).toString()});
    for (const auto& [id, hash] : codes) {
        if (crypto::verifySecret(hash, normalized)) {
            // Marked before returning, so the count of codes left in handleAppLogin no longer
            // includes it.
            ctx.db.exec(QStringLiteral("UPDATE recovery_codes SET used_at = ? WHERE id = ?"),
                        {model::now(), id});
            return SecondFactor::recovery;
        }
    }
    return SecondFactor::wrong;
}

// Builds a stem from the name's first five plain letters and adds random digits. Decomposing
// splits an accented letter into its base and a mark, and the mark is dropped: "Café Zoë" gives
// "CAFEZ". A name with fewer than three such letters, as in a non-Latin script, gets the fixed
// stem.
QString newReferralCode(Context& ctx, const QString& name) {
    QString stem;
    for (QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.isLetter() && c.unicode() < 128 && stem.size() < 5)
            stem += c.toUpper();
    if (stem.size() < 3)
        stem = QStringLiteral("TAVO");
    // Three digits give a stem 1000 codes; after 20 taken ones the tail grows to six digits, so a
    // popular stem does not keep the loop running.
    for (int attempt = 0;; ++attempt) {
        const QString code = stem + crypto::randomDigits(attempt < 20 ? 3 : 6);
        if (!ctx.db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE referral_code = ?"), {code})
                 .isValid())
            return code;
    }
}
} // namespace

void setOutboxPath(const QString& path) {
    g_outbox = path;
}

// Adds one line per message: address, purpose, code. The fields are split by spaces, which the
// address pattern in handleAppRegister keeps out of an address. A file that cannot be opened
// throws, so the request does not report a code as sent.
void deliverMail(const QString& email, const QString& purpose, const QString& code) {
    QFile f(g_outbox);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        throw DatabaseError("cannot write the outbox " + g_outbox.toStdString());
    f.write(QStringLiteral("%1 %2 %3\n").arg(email, purpose, code).toUtf8());
}

// Goes from cheap to costly: locks, then the password, then the second step if the account has
// one, then signIn. ctx.fail ends the request, so a failure must be recorded before it. A client
// with two-step sign-in usually calls twice: the answer twofa_required asks it to send email and
// password again together with the code.
QJsonObject handleAppLogin(Context& ctx) {
    const QString email = ctx.requiredString(QStringLiteral("email")).trimmed();
    const QString password = ctx.requiredString(QStringLiteral("password"));
    const std::optional<QString> code = ctx.optionalString(QStringLiteral("code"));
    // Counted by address whether or not it has an account, so a lock tells nothing either.
    const QString source = attempts::key(attempts::Kind::source, attempts::sourceId(ctx.remote));
    const QString byEmail = attempts::key(attempts::Kind::password, email);
    // A locked address slows its guessers, but must not keep its owner out: a source with no
    // wrong guess lately still gets its password checked. Its first wrong one then counts
    // against it, so each source gets one try at a locked address.
    if (attempts::recentlyWrong(ctx, source))
        attempts::requireOpen(ctx, {source, byEmail});
    else
        attempts::requireOpen(ctx, {source});
    auto r = ctx.db.row(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email = ?"),
                        {email});
    // An unknown address costs the same time and gets the same answer as a wrong password.
    bool right = false;
    if (!r || r->value(1).toString().isEmpty())
        crypto::verifyDummy(password);
    else
        right = crypto::verifySecret(r->value(1).toString(), password);
    if (!right) {
        attempts::recordFailure(ctx, {source, byEmail});
        ctx.fail(401, QStringLiteral("credentials"), "Wrong email or password.");
    }
    // The source's count stays. The password count is cleared even if a second step follows, since
    // that step has its own key and longer locks.
    attempts::clear(ctx, byEmail);
    const model::Account account = model::loadAccount(ctx, r->value(0).toLongLong());
    if (!account.totpSecret.isEmpty()) {
        const QString twoStep = attempts::key(attempts::Kind::twoStep, QString::number(account.id));
        attempts::requireOpen(ctx, {twoStep});
        if (!code || code->trimmed().isEmpty())
            ctx.fail(401, QStringLiteral("twofa_required"),
                     "Enter the 6-digit code from your authenticator app.");
        const SecondFactor factor = checkSecondFactor(ctx, account, code->trimmed());
        if (factor == SecondFactor::wrong) {
            // The password was right, so byEmail is not charged. The source is, and its count is
            // shared with wrong passwords.
            attempts::recordFailure(ctx, {source, twoStep});
            ctx.fail(401, QStringLiteral("twofa_invalid"),
                     "That code is not right or was already used. Try the newest code.");
        }
        attempts::clear(ctx, twoStep);
        if (factor == SecondFactor::recovery) {
            // Each recovery code works once: say how many are still there.
            QJsonObject answer = signIn(ctx, account.id);
            // checkSecondFactor has already marked the code just used: of ten unused codes, nine
            // are reported.
            answer.insert("recovery_codes_left",
                          ctx.db
                              .scalar(QStringLiteral("SELECT COUNT(*) FROM recovery_codes WHERE "
                                                     "account_id = ? AND used_at IS NULL"),
                                      {account.id})
                              .toInt());
            return answer;
        }
    }
    return signIn(ctx, account.id);
}

// Tests the cheap things first and counts the sign-up only when all of them pass, so a typing
// mistake does not use up the source's allowance. The account exists and is signed in before its
// address is confirmed; startPayment refuses to sell to it until then.
QJsonObject handleAppRegister(Context& ctx) {
    const QString name = ctx.requiredString(QStringLiteral("name")).trimmed();
    const QString email = ctx.requiredString(QStringLiteral("email")).trimmed();
    const QString password = ctx.requiredString(QStringLiteral("password"));
    const std::optional<QString> confirm = ctx.optionalString(QStringLiteral("confirm"));
    const QString referral =
        ctx.optionalString(QStringLiteral("referral_code")).value_or(QString()).trimmed().toUpper();
    if (name.isEmpty() || name.size() > 80)
        ctx.fail(400, QStringLiteral("invalid"), "Enter your name (up to 80 letters).");
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (email.size() > 254 || !emailShape.match(email).hasMatch())
        ctx.fail(400, QStringLiteral("invalid"), "Enter a valid email address.");
    if (password.size() < 8)
        ctx.fail(400, QStringLiteral("weak_password"), "The password needs at least 8 characters.");
    if (password.size() > 256)
        ctx.fail(400, QStringLiteral("invalid"), "The password is too long.");
    if (confirm && *confirm != password)
        ctx.fail(400, QStringLiteral("invalid"), "The two passwords are not the same.");
    QVariant referrer;
    if (!referral.isEmpty()) {
        referrer = ctx.db.scalar(QStringLiteral("SELECT id FROM accounts WHERE referral_code = ?"),
                                 {referral});
        if (!referrer.isValid())
            ctx.fail(400, QStringLiteral("referral_invalid"), "This invite code is not valid.");
    }
    if (ctx.db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE email = ?"), {email}).isValid())
        ctx.fail(409, QStringLiteral("email_taken"),
                 "An account with this email already exists. Sign in instead.");
    // New accounts per source are counted before the costly hash.
    const QString signUps = attempts::key(attempts::Kind::signUp, attempts::sourceId(ctx.remote));
    attempts::requireOpen(ctx, {signUps});
    // recordFailure serves as a plain counter here. Ten sign-ups pass, the tenth sets a 10-minute
    // lock, and the next one after that lock sets 20 minutes. requireOpen comes first, so a
    // refused try is not counted.
    attempts::recordFailure(ctx, {signUps});
    const QString hash = crypto::hashSecret(password);
    // An empty hash must not be stored: handleAppLogin takes it to mean that the account has no
    // password to check.
    if (hash.isEmpty())
        throw DatabaseError("password hashing failed");
    const QString freePlan =
        ctx.db
            .scalar(QStringLiteral("SELECT id FROM plans WHERE is_free = 1 ORDER BY sort LIMIT 1"))
            .toString();
    // A friend's invitation makes the trial longer.
    const int trialDays =
        referrer.isValid() ? ctx.db.meta(QStringLiteral("referral_trial_days"), "7").toInt() : 7;
    // The account starts on the free plan; the Pro trial is only noted here, as a plan and a
    // number of days. Without a referrer a typed null goes in, so later tests of referred_by for
    // NULL hold.
    const qint64 id = ctx.db.insert(
        QStringLiteral("INSERT INTO accounts (email, name, password_hash, plan_id, referral_code, "
                       "referred_by, trial_plan_id, trial_days, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, 'pro_monthly', ?, ?)"),
        {email, name, hash, freePlan, newReferralCode(ctx, name),
         referrer.isValid() ? referrer : QVariant(QMetaType::fromType<qint64>()), trialDays,
         model::now()});
    sendVerificationCode(ctx, model::loadAccount(ctx, id));
    return signIn(ctx, id);
}

QJsonObject handleAppGoogle(Context& ctx) {
    const std::optional<QString> action = ctx.optionalString(QStringLiteral("action"));
    if (action) {
        if (*action != QLatin1String("config"))
            ctx.fail(400, QStringLiteral("action"), "Unknown action “{0}”.", {action->left(40)});
        return QJsonObject{{"client_id", ctx.db.meta(QStringLiteral("google_client_id"))}};
    }
    ctx.requiredString(QStringLiteral("id_token"));
    // Google's signing keys are out of reach here, so no ID token can be trusted.
    ctx.fail(401, QStringLiteral("google_unverified"),
             "Google sign-in could not be confirmed. Sign in with your email and password.");
}

// The PIN is checked before anything changes. Only this device's session ends: its open
// connections are closed and its token is deleted, while the device row and the tokens of other
// devices stay. settleConnections runs first, while those connections are still open.
QJsonObject handleAppLogout(Context& ctx) {
    model::Account account = model::loadAccount(ctx, ctx.accountId());
    model::requireParentalPin(ctx, account, ctx.optionalString(QStringLiteral("parental_pin")));
    const Session& s = ctx.requireSession();
    model::settleConnections(ctx, account.id);
    ctx.db.exec(QStringLiteral("UPDATE connections SET ended_at = ? WHERE account_id = ? AND "
                               "device_row = ? AND ended_at IS NULL"),
                {model::now(), account.id, s.deviceRow});
    ctx.db.exec(QStringLiteral("DELETE FROM tokens WHERE token_hash = ?"), {s.tokenHash});
    return QJsonObject{{"message", ctx.t("You are signed out.")}};
}

// Two calls in one: "resend" sends a new code, and a call without an action checks one. An address
// already confirmed gets a success from both, so a repeat after a lost answer is not an error.
QJsonObject handleVerifyEmail(Context& ctx) {
    const std::optional<QString> action = ctx.optionalString(QStringLiteral("action"));
    const model::Account account = model::loadAccount(ctx, ctx.accountId());
    if (action) {
        if (*action != QLatin1String("resend"))
            ctx.fail(400, QStringLiteral("action"), "Unknown action “{0}”.", {action->left(40)});
        if (account.emailVerified)
            return QJsonObject{{"message", ctx.t("Your email is already confirmed.")}};
        // A rolling hour, not a clock hour: with five codes sent in the last 3600 seconds, the
        // next one waits until the oldest is an hour old.
        const int recent =
            ctx.db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM mail_log WHERE account_id = ? AND "
                                       "purpose = 'verify' AND sent_at > ?"),
                        {account.id, model::now() - 3600})
                .toInt();
        if (recent >= kCodesPerHour)
            ctx.fail(429, QStringLiteral("too_many_codes"),
                     "We have sent several codes already. Wait a while, then try again.");
        sendVerificationCode(ctx, account);
        return QJsonObject{{"message", ctx.t("We sent a new code to {0}.", {account.email})}};
    }
    const QString code = ctx.requiredString(QStringLiteral("code")).trimmed();
    if (account.emailVerified)
        return QJsonObject{{"message", ctx.t("Your email is already confirmed.")},
                           {"user", model::userJson(account)}};
    auto r = ctx.db.row(QStringLiteral("SELECT code_hash, expires_at, attempts FROM email_codes "
                                       "WHERE account_id = ?"),
                        {account.id});
    if (!r)
        ctx.fail(400, QStringLiteral("code_invalid"),
                 "There is no code waiting. Ask for a new one.");
    if (r->value(1).toLongLong() <= model::now())
        ctx.fail(400, QStringLiteral("code_expired"), "This code has expired. Ask for a new one.");
    // Tested before the comparison, so after five wrong tries even the right code is refused until
    // a new one is sent.
    if (r->value(2).toInt() >= kCodeMaxAttempts)
        ctx.fail(429, QStringLiteral("code_invalid"), "Too many wrong codes. Ask for a new one.");
    if (codeHash(account.id, code) != r->value(0).toString()) {
        ctx.db.exec(
            QStringLiteral("UPDATE email_codes SET attempts = attempts + 1 WHERE account_id = ?"),
            {account.id});
        ctx.fail(400, QStringLiteral("code_invalid"),
                 "That code is not right. Check the email and try again.");
    }
    ctx.db.exec(QStringLiteral("UPDATE accounts SET email_verified = 1 WHERE id = ?"),
                {account.id});
    ctx.db.exec(QStringLiteral("DELETE FROM email_codes WHERE account_id = ?"), {account.id});
    // The friend who invited this account gets a bonus once the address is confirmed.
    auto ref = ctx.db.row(QStringLiteral("SELECT referred_by, referral_rewarded FROM accounts "
                                         "WHERE id = ?"),
                          {account.id});
    // The flag makes this a one-time bonus. It is separate from the days creditInviter gives for a
    // friend's first payment.
    if (ref && !ref->value(0).isNull() && !ref->value(1).toBool()) {
        model::addBonusMb(ctx, ref->value(0).toLongLong(), 1024);
        ctx.db.exec(QStringLiteral("UPDATE accounts SET referral_rewarded = 1 WHERE id = ?"),
                    {account.id});
    }
    return QJsonObject{{"message", ctx.t("Thank you! Your email is confirmed.")},
                       {"user", model::userJson(model::loadAccount(ctx, account.id))}};
}
