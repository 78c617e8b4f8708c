/*
 * Counts failed guesses per key in the guess_counts table and turns the count into a lock that
 * doubles with each further failure. A caller builds its keys with key and sourceId, asks
 * requireOpen before any costly check, then reports the result through recordFailure or clear. The
 * prefix that key puts in front of an ID is what policyOf and the messages of requireOpen go by.
 * No state is held in memory: a row carries the count, the end of the lock and the time of the
 * last failure until clear or purge deletes it.
 */
#include "attempts.h"

#include "api.h"
#include "database.h"
#include "model.h"

#include <QJsonObject>
#include <algorithm>

namespace attempts {

namespace {
struct Policy {
    int free;         // wrong guesses before the first lock
    qint64 firstLock; // seconds
    qint64 longest;
};

// A shared address (a mobile network's NAT) gets more room than one account. A password lock
// stays short, since anyone may cause it for an address they know; a two-step lock can be long,
// since only someone with the password gets that far.
Policy policyOf(const QString& key) {
    if (key.startsWith(QLatin1String("twostep:")))
        return {5, 15 * 60, 24 * 3600};
    if (key.startsWith(QLatin1String("source:")))
        return {20, 30, 15 * 60};
    // Room for a family or an office behind one address, not for a stream of throw-away
    // accounts (each also costs a slow password hash).
    if (key.startsWith(QLatin1String("signup:")))
        return {10, 10 * 60, 24 * 3600};
    return {5, 30, 15 * 60};
}

// The longest lock is 24 hours too, so a row this old has no lock left to lose. If a policy's
// longest is ever raised above this, the second condition in purge keeps the locked rows.
const qint64 kForgetAfter = 24 * 3600;
} // namespace

QString key(Kind kind, const QString& id) {
    switch (kind) {
    case Kind::password:
        return QStringLiteral("password:") + id.trimmed().toLower();
    case Kind::twoStep:
        return QStringLiteral("twostep:") + id;
    case Kind::signUp:
        return QStringLiteral("signup:") + id;
    case Kind::source:
        break;
    }
    return QStringLiteral("source:") + id;
}

QString sourceId(const QHostAddress& address) {
    // toIPv4Address also converts an IPv4-mapped IPv6 address, so such a client shares the count
    // of its plain IPv4 form.
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString();
    // One subscriber usually holds a whole /64.
    Q_IPV6ADDR ip6 = address.toIPv6Address();
    std::fill(ip6.c + 8, ip6.c + 16, quint8(0));
    return QHostAddress(ip6).toString() + QStringLiteral("/64");
}

void requireOpen(Context& ctx, const QStringList& keys) {
    const qint64 now = model::now();
    qint64 until = 0;
    bool twoStep = false;
    for (const QString& k : keys) {
        const qint64 locked =
            ctx.db
                .scalar(QStringLiteral("SELECT locked_until FROM guess_counts WHERE key = ?"), {k})
                .toLongLong();
        // A key without a row reads as 0 and is open. When several keys are locked, the one that
        // ends last sets the wait and the wording.
        if (locked > now && locked > until) {
            until = locked;
            twoStep = k.startsWith(QLatin1String("twostep:"));
        }
    }
    if (until == 0)
        return;
    const qint64 wait = until - now;
    // Rounds up: 61 seconds left become 2 minutes, 60 become 1.
    const QString minutes = QString::number((wait + 59) / 60);
    const QJsonObject extra{{"retry_after", wait}};
    if (std::any_of(keys.begin(), keys.end(),
                    [](const QString& k) { return k.startsWith(QLatin1String("signup:")); }))
        ctx.fail(429, QStringLiteral("too_many_accounts"),
                 "Too many new accounts from this network. Try again in {0} minutes.", {minutes},
                 extra);
    if (twoStep)
        ctx.fail(429, QStringLiteral("too_many_attempts"),
                 "Too many wrong codes: two-step sign-in is locked. Try again in {0} minutes.",
                 {minutes}, extra);
    if (wait <= 60)
        ctx.fail(429, QStringLiteral("too_many_attempts"),
                 "Too many wrong attempts. Try again in a minute.", {}, extra);
    ctx.fail(429, QStringLiteral("too_many_attempts"),
             "Too many wrong attempts. Try again in {0} minutes.", {minutes}, extra);
}

// A password lock ends at most this window after the failure that set it, so a source stays recent
// for as long as the lock it caused.
bool recentlyWrong(Context& ctx, const QString& key) {
    return ctx.db
        .scalar(QStringLiteral("SELECT 1 FROM guess_counts WHERE key = ? AND last_failure > ?"),
                {key, model::now() - policyOf(QStringLiteral("password:")).longest})
        .isValid();
}

void recordFailure(Context& ctx, const QStringList& keys) {
    const qint64 now = model::now();
    for (const QString& k : keys) {
        const Policy p = policyOf(k);
        const int failures =
            ctx.db
                .scalar(QStringLiteral("INSERT INTO guess_counts (key, failures, locked_until, "
                                       "last_failure) VALUES (?, 1, 0, ?) ON CONFLICT(key) DO "
                                       "UPDATE SET failures = failures + 1, last_failure = "
                                       "excluded.last_failure RETURNING failures"),
                        {k, now})
                .toInt();
        if (failures < p.free)
            continue;
        // With the default policy the 5th failure locks for 30 seconds, the 6th for 60 and the 9th
        // for 480; the 10th would get 960 but is held at 900. The limit of 30 keeps the shift
        // inside 64 bits however high the count grows.
        const int doublings = std::min(failures - p.free, 30);
        const qint64 lock = std::min(p.firstLock << doublings, p.longest);
        ctx.db.exec(QStringLiteral("UPDATE guess_counts SET locked_until = ? WHERE key = ?"),
                    {now + lock, k});
    }
}

void clear(Context& ctx, const QString& key) {
    ctx.db.exec(QStringLiteral("DELETE FROM guess_counts WHERE key = ?"), {key});
}

void purge(Database& db) {
    const qint64 now = model::now();
    db.exec(QStringLiteral("DELETE FROM guess_counts WHERE last_failure < ? AND locked_until < ?"),
            {now - kForgetAfter, now});
}

} // namespace attempts
