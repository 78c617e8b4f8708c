// The account picture and the small account settings.
#include "api.h"
#include "database.h"
#include "model.h"

#include <QSqlRecord>

QJsonObject handleAccount(Context& ctx) {
    // A payment that completed since the last look shows in the plan at once.
    settleDuePayments(ctx, ctx.accountId());
    return model::accountAnswer(ctx);
}

// Sets the favorite to the state asked for instead of toggling it, so a client can repeat a
// request. Deleting an absent row does nothing, and the insert passes over a row that the table's
// constraints refuse as a duplicate.
QJsonObject handleServers(Context& ctx) {
    ctx.action({QStringLiteral("favorite")});
    const qint64 serverId = ctx.requiredInteger(QStringLiteral("server_id"));
    const bool on = ctx.requiredBool(QStringLiteral("on"));
    // fail throws, so neither statement below runs for an id that matches no server.
    if (!ctx.db.scalar(QStringLiteral("SELECT 1 FROM servers WHERE id = ?"), {serverId}).isValid())
        ctx.fail(404, QStringLiteral("server_not_found"), "This server no longer exists.");
    if (on)
        ctx.db.exec(QStringLiteral("INSERT OR IGNORE INTO favorites (account_id, server_id) "
                                   "VALUES (?, ?)"),
                    {ctx.accountId(), serverId});
    else
        ctx.db.exec(QStringLiteral("DELETE FROM favorites WHERE account_id = ? AND server_id = ?"),
                    {ctx.accountId(), serverId});
    return QJsonObject{{"server_id", serverId}, {"favorite", on}};
}

// Changes the level only after the name, the plan and the parental PIN have been dealt with, in
// that order. The update stays last, so an exception from an earlier step leaves the stored level
// as it was.
QJsonObject handleSettings(Context& ctx) {
    ctx.action({QStringLiteral("threat")});
    const QString level = ctx.requiredString(QStringLiteral("level"));
    static const QStringList levels{QStringLiteral("off"), QStringLiteral("malware"),
                                    QStringLiteral("ads"), QStringLiteral("family")};
    // The refused text is cut to 40 characters, which bounds the message whatever length the
    // client sent.
    if (!levels.contains(level))
        ctx.fail(400, QStringLiteral("invalid"), "Unknown protection level “{0}”.",
                 {level.left(40)});
    model::Account account = model::loadAccount(ctx, ctx.accountId());
    const model::Plan plan = model::effectivePlan(ctx, account);
    // Only "ads" and "family" depend on the plan; "off" and "malware" pass this test without the
    // capability.
    if ((level == QLatin1String("ads") || level == QLatin1String("family")) &&
        !plan.capabilities.contains(QLatin1String("threat_pro")))
        ctx.fail(403, QStringLiteral("plan_required"),
                 "Blocking ads and adult sites needs the Pro plan.");
    model::requireParentalPin(ctx, account, ctx.optionalString(QStringLiteral("parental_pin")));
    ctx.db.exec(QStringLiteral("UPDATE accounts SET threat_level = ? WHERE id = ?"),
                {level, account.id});
    return QJsonObject{{"threat_protection", QJsonObject{{"level", level}}},
                       {"message", ctx.t("Protection level saved.")}};
}

QJsonObject handleParentalPin(Context& ctx) {
    const QString pin = ctx.requiredString(QStringLiteral("pin"));
    const model::Account account = model::loadAccount(ctx, ctx.accountId());
    // The answer below is sent whenever this call returns, so a refusal has to leave it as an
    // exception.
    model::checkParentalPin(ctx, account, pin);
    return QJsonObject{{"message", ctx.t("PIN accepted.")}};
}

namespace {
// The country name follows the language of the request and is used in three places: the top level,
// the server object and the message. The city comes from the same column in both languages.
QJsonObject protectedAnswer(Context& ctx, const QSqlRecord& server) {
    const QString city = server.value("city").toString();
    const QString country = server.value(ctx.swahili ? "country_sw" : "country").toString();
    return QJsonObject{
        {"status", "protected"},
        {"protected", true},
        {"ip", server.value("exit_ip").toString()},
        {"country", country},
        {"server", QJsonObject{{"id", server.value("id").toLongLong()},
                               {"name", server.value("name").toString()},
                               {"country", country},
                               {"country_code", server.value("country_code").toString()}}},
        {"message", ctx.t("Websites see a TavoVPN address in {0}, {1}. Your own address is hidden.",
                          {city, country})}};
}
} // namespace

// Answers "protected" only when a server id is found and its row can still be read. If either is
// missing, control falls through to the "leaking" answer, which shows the caller's own address.
QJsonObject handleIpCheck(Context& ctx) {
    if (auto serverId = model::serverCarrying(ctx)) {
        if (auto server =
                ctx.db.row(QStringLiteral("SELECT * FROM servers WHERE id = ?"), {*serverId}))
            return protectedAnswer(ctx, *server);
    }
    QHostAddress remote = ctx.remote;
    bool mapped = false;
    // An IPv4 caller can arrive as an IPv4-mapped IPv6 address. Converting it shows the familiar
    // dotted form; for any other IPv6 address the flag stays false and the address is kept.
    const QHostAddress v4(remote.toIPv4Address(&mapped));
    if (mapped)
        remote = v4;
    return QJsonObject{
        {"status", "leaking"},
        {"protected", false},
        {"ip", remote.toString()},
        {"message", ctx.t("Websites see your own IP address. Connect to TavoVPN to hide it.")}};
}
