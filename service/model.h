#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

class Context;
class Database;

// The account's picture as the client sees it, composed from the tables.
namespace model {

qint64 now();
// Days follow East Africa Time: a free bundle resets at midnight in Dar es Salaam.
QString today();
QString dayBefore(const QString& day);
QString eatDateTime(qint64 secs); // "yyyy-MM-dd HH:mm" in East Africa Time
int eatMinuteOfDay(qint64 secs);

struct Plan {
    QString id;
    QString name;
    QString cycle;
    qint64 priceTsh = 0;
    QStringList capabilities;
    bool free = true;
    int deviceLimit = 0; // 0: no limit
};

struct Account {
    qint64 id = 0;
    QString email;
    QString name;
    bool emailVerified = false;
    QString planId;
    qint64 planExpiresAt = 0; // 0: never
    bool planIsTrial = false;
    QString totpSecret;
    QString referralCode;
    QString trialPlanId;
    int trialDays = 7;
    bool trialUsed = false;
    QString threatLevel;
    bool parentalManaged = false;
    bool parentalPinRequired = false;
    QString parentalPinHash;
    QString parentName;
};

Account loadAccount(Context& ctx, qint64 id);
// The plan in force: an expired paid plan or trial falls back to the free plan here.
Plan effectivePlan(Context& ctx, Account& account);
Plan loadPlan(Context& ctx, const QString& id);

QJsonObject userJson(const Account& account);
QJsonObject planJson(Context& ctx, const Account& account, const Plan& plan);

struct FreeDay {
    double dailyMb = 0;
    double bonusMb = 0;
    double usedMb = 0;
    bool emergencyUsed = false;
    double remainingMb() const { return std::max(0.0, dailyMb + bonusMb - usedMb); }
};
// Brings today's usage up to date with the running free sessions, then reads it.
FreeDay freeDay(Context& ctx, qint64 accountId);
void addBonusMb(Context& ctx, qint64 accountId, double mb);
QJsonObject freeJson(Context& ctx, qint64 accountId);
// The trial on offer, or an empty object when there is none.
QJsonObject trialJson(Context& ctx, const Account& account, const Plan& plan);
QJsonObject streakJson(Context& ctx, qint64 accountId);

struct ServerAccess {
    bool allowed = false;
    QString deniedReason;
};
ServerAccess serverAccess(Context& ctx, const QSqlRecord& server, const Account& account,
                          const Plan& plan);
QJsonObject serverJson(Context& ctx, const QSqlRecord& server, const Account& account,
                       const Plan& plan, bool favorite);
QJsonArray serversJson(Context& ctx, const Account& account, const Plan& plan);
QJsonArray recentServerIds(Context& ctx, qint64 accountId);

// Whether a parental schedule has the internet off now, and until when (EAT "HH:mm").
struct Block {
    bool internetOff = false;
    QString scheduleName;
    QString until;
};
Block parentalBlock(Context& ctx, const Account& account);
QJsonObject parentalJson(Context& ctx, const Account& account);

QJsonObject accountAnswer(Context& ctx);

// Checks a parental PIN with a limit on wrong attempts; refuses with "parental_pin".
void checkParentalPin(Context& ctx, const Account& account, const std::optional<QString>& pin);
// The same, only when the account's parental control protects its actions with the PIN.
void requireParentalPin(Context& ctx, const Account& account, const std::optional<QString>& pin);

// A device signed in to the account (it holds a token that has not expired).
struct Device {
    qint64 row = 0;
    QString name;
    QString platform;
    QString os;
    qint64 lastSeen = 0;
    bool overLimit = false;
};
// The account's signed-in devices, the most recently used first. With a limit, the devices
// after the first `limit` are over it: signing in or connecting counts as use, so the device
// in the user's hand is never the one left out.
QList<Device> signedInDevices(Context& ctx, qint64 accountId, int limit);
// Refuses a device that is over the plan's device limit ("device_limit").
void requireDeviceWithinLimit(Context& ctx, const Account& account, const Plan& plan,
                              qint64 deviceRow);

// Ends free sessions whose time is up and books their data use.
void settleConnections(Context& ctx, qint64 accountId);
// A plan without limits took over: the open free sessions are settled up to now and
// run on without an end.
void liftFreeLimits(Context& ctx, qint64 accountId);

// The server this request travels through, if any: with real servers, the one whose tunnel
// subnet it arrives from; otherwise the caller's device's open connection stands for it.
std::optional<qint64> serverCarrying(Context& ctx);

} // namespace model
