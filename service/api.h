#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// A refusal: becomes the failure envelope with this status, code and message.
struct ApiError {
    int status;
    QString code;
    QString message;
    QJsonObject extra; // context members of the answer (for example "free" and "trial")
};

// Who is calling: the account and device behind the bearer token.
struct Session {
    qint64 accountId = 0;
    qint64 deviceRow = 0;
    QString tokenHash;
};

class Context {
public:
    Context(Database& db, const QJsonObject& body, bool swahili, const QHostAddress& remote)
        : db(db), body(body), swahili(swahili), remote(remote) {}

    Database& db;
    const QJsonObject body;
    const bool swahili;
    const QHostAddress remote;
    std::optional<Session> session;

    // The English text, or its Swahili translation; "{0}", "{1}"... are filled afterwards.
    QString t(const char* english, const QStringList& args = {}) const;
    [[noreturn]] void fail(int status, const QString& code, const char* english,
                           const QStringList& args = {}, const QJsonObject& extra = {}) const;

    const Session& requireSession() const;
    qint64 accountId() const { return requireSession().accountId; }

    // Typed members of the request body. A member of the wrong type is refused with 400;
    // a required member that is missing too.
    QString requiredString(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    qint64 requiredInteger(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    bool requiredBool(const QString& key) const;
    // The "action" member, checked against the actions the endpoint knows.
    QString action(const QStringList& known) const;
};

using Handler = QJsonObject (*)(Context&);

struct Endpoint {
    const char* name;
    bool needsSession; // false: a token is used when present but not required
    bool optionalSession;
    Handler handler;
};

// Endpoint handlers, one function per endpoint.
QJsonObject handleAccount(Context& ctx);
QJsonObject handleAppLogin(Context& ctx);
QJsonObject handleAppRegister(Context& ctx);
QJsonObject handleAppGoogle(Context& ctx);
QJsonObject handleAppLogout(Context& ctx);
QJsonObject handleDevices(Context& ctx);
QJsonObject handleVerifyEmail(Context& ctx);
QJsonObject handleRewards(Context& ctx);
QJsonObject handleServers(Context& ctx);
QJsonObject handleSettings(Context& ctx);
QJsonObject handleParentalPin(Context& ctx);
QJsonObject handleIpCheck(Context& ctx);
QJsonObject handleVpn(Context& ctx);
QJsonObject handleWgPeer(Context& ctx);
QJsonObject handleSpeedTestSave(Context& ctx);
QJsonObject handleBilling(Context& ctx);

// Reward days go onto the account's own plan; only an account without a paid plan starts Pro.
void addRewardTime(Context& ctx, qint64 accountId, qint64 seconds);
// Mobile-money payments of the account whose time has come are completed (or fail).
void settleDuePayments(Context& ctx, qint64 accountId);
// The operator's decision on a bank payment (command line); 0 when it was settled now.
int decideBankPayment(Database& db, const QString& reference, bool approve, QString* message);
// Whether a new bank payment is announced on standard output (off with --quiet).
void setPaymentLog(bool on);
QJsonObject handleSupport(Context& ctx);
QJsonObject handleChat(Context& ctx);
QJsonObject handleLinkCheck(Context& ctx);
QJsonObject handleScamLookup(Context& ctx);

const Endpoint* findEndpoint(const QString& name);

// A map whose members the client shows in the order sent (QJsonObject sorts its keys): the
// members with a private list of their order, which `answerJson` follows and leaves out.
QJsonObject orderedObject(const QList<QPair<QString, QJsonValue>>& members);
// The compact JSON text of an answer, ordered maps in their order.
QByteArray answerJson(const QJsonObject& answer);

// This service sends no mail: "<email> <purpose> <code>" lines are appended to the outbox file.
void setOutboxPath(const QString& path);
void deliverMail(const QString& email, const QString& purpose, const QString& code);
