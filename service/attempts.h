#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

class Context;
class Database;

// Wrong passwords and two-step codes, counted per key (an account, a source address). After a
// key's free attempts each further wrong one locks it for twice as long as the last, so guessing
// slows to a crawl, and a locked key is refused before any costly password check.
namespace attempts {

enum class Kind {
    password, // per e-mail address, whether or not it has an account
    twoStep,  // per account: reached only with the right password
    source,   // per source address (an IPv6 /64), shared by both kinds of guess
    signUp,   // new accounts per source address: each one counts, none is wrong
};

QString key(Kind kind, const QString& id);
// The source address as counted: IPv4 as it is, IPv6 by its /64.
QString sourceId(const QHostAddress& address);

// Refuses with 429 "too_many_attempts" (and "retry_after" seconds) while a key is locked.
void requireOpen(Context& ctx, const QStringList& keys);
// Whether the key had a wrong guess within the longest password lock (15 minutes).
bool recentlyWrong(Context& ctx, const QString& key);
// Counts one wrong guess against each key.
void recordFailure(Context& ctx, const QStringList& keys);
// A right answer starts the key's count again (never a source's: it may be the guesser).
void clear(Context& ctx, const QString& key);

// Forgets counts a day after their last wrong guess.
void purge(Database& db);

} // namespace attempts
