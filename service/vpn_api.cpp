// Connections (free sessions, the daily emergency session) and WireGuard peers.
#include "api.h"
#include "crypto.h"
#include "database.h"
#include "model.h"
#include "wireguard.h"

#include <QSet>

namespace {
// Looks the server up and refuses it when this account may not use it now.
QSqlRecord usableServer(Context& ctx, model::Account& account, const model::Plan& plan) {
    // Access is checked before the server's state, so an account that may not use the server gets
    // the 403 with its reason and never learns whether the server is offline or not ready.
    const qint64 serverId = ctx.requiredInteger(QStringLiteral("server_id"));
    auto server = ctx.db.row(QStringLiteral("SELECT * FROM servers WHERE id = ?"), {serverId});
    // The lines below dereference server, so this relies on ctx.fail leaving the function and not
    // returning.
    if (!server)
        ctx.fail(404, QStringLiteral("server_not_found"), "This server no longer exists.");
    const model::ServerAccess access = model::serverAccess(ctx, *server, account, plan);
    if (!access.allowed)
        throw ApiError{403, QStringLiteral("server_denied"), access.deniedReason, {}};
    if (server->value("status").toString() != QLatin1String("online"))
        ctx.fail(409, QStringLiteral("server_offline"), "This server is not available right now.");
    if (!server->value("wireguard_ready").toBool())
        ctx.fail(409, QStringLiteral("server_not_ready"),
                 "This server is not ready yet. Choose another one.");
    return *server;
}

// Gives the device's newest open connection, or null when it has none. If two started in the same
// second, the higher id wins.
QJsonValue connectionJson(Context& ctx, qint64 accountId, qint64 deviceRow) {
    auto c =
        ctx.db.row(QStringLiteral("SELECT id, server_id, started_at, ends_at, emergency FROM "
                                  "connections WHERE account_id = ? AND device_row = ? AND "
                                  "ended_at IS NULL ORDER BY started_at DESC, id DESC LIMIT 1"),
                   {accountId, deviceRow});
    if (!c)
        return QJsonValue::Null;
    QJsonObject o{{"id", c->value(0).toLongLong()},
                  {"server_id", c->value(1).toLongLong()},
                  {"started_at", c->value(2).toLongLong()},
                  {"emergency", c->value(4).toBool()}};
    // A plan that is not free gets no ends_at from connect, so null here means no time limit.
    // Otherwise the rest is in seconds and never negative: with ends_at 1000, now 940 gives 60 and
    // now 1010 gives 0.
    if (c->value(3).isNull())
        o.insert("ends_in", QJsonValue::Null);
    else
        o.insert("ends_in", std::max<qint64>(0, c->value(3).toLongLong() - model::now()));
    return o;
}

// Settling covers the whole account and comes first, while this device's rows are still open. The
// update then closes this device's rows alone, and rows that ended earlier keep their time.
void endConnections(Context& ctx, qint64 accountId, qint64 deviceRow) {
    model::settleConnections(ctx, accountId);
    ctx.db.exec(QStringLiteral("UPDATE connections SET ended_at = ? WHERE account_id = ? AND "
                               "device_row = ? AND ended_at IS NULL"),
                {model::now(), accountId, deviceRow});
}

// Extra data for connect's free_limit refusals, so that the client gets the current free figures
// together with the error.
QJsonObject freeLimit(Context& ctx, const model::Account& account, const model::Plan& plan) {
    QJsonObject extra{{"free", model::freeJson(ctx, account.id)}};
    const QJsonObject trial = model::trialJson(ctx, account, plan);
    if (!trial.isEmpty())
        extra.insert("trial", trial);
    return extra;
}

// The device limit and the server are checked before the running connection is ended, so a refusal
// there does not cut it off. One clock reading then serves last_seen, started_at and ends_at,
// which keeps the stored length exact.
QJsonObject connect(Context& ctx) {
    const Session& s = ctx.requireSession();
    const bool emergency = ctx.optionalBool(QStringLiteral("emergency")).value_or(false);
    model::Account account = model::loadAccount(ctx, s.accountId);
    const model::Plan plan = model::effectivePlan(ctx, account);
    model::requireDeviceWithinLimit(ctx, account, plan, s.deviceRow);
    const QSqlRecord server = usableServer(ctx, account, plan);
    // A new connection replaces whatever this device had running.
    endConnections(ctx, account.id, s.deviceRow);
    const qint64 t = model::now();
    ctx.db.exec(QStringLiteral("UPDATE devices SET last_seen = ? WHERE id = ?"), {t, s.deviceRow});
    QJsonObject answer;
    if (plan.free) {
        const model::FreeDay day = model::freeDay(ctx, account.id);
        const QJsonObject free = model::freeJson(ctx, account.id);
        qint64 seconds = 0;
        if (emergency) {
            // The emergency session does not look at remainingMb, so it also starts with an empty
            // bundle. The mark belongs to the account, not to the device.
            if (day.emergencyUsed)
                ctx.fail(403, QStringLiteral("free_limit"),
                         "Dharura was already used today. It is back tomorrow.", {},
                         freeLimit(ctx, account, plan));
            // The day may already have a row, hence the upsert: it changes emergency_used and
            // leaves the other columns alone. The mark is set at the start, however short the
            // session turns out to be.
            ctx.db.exec(QStringLiteral("INSERT INTO free_days (account_id, day, emergency_used) "
                                       "VALUES (?, ?, 1) ON CONFLICT(account_id, day) DO UPDATE "
                                       "SET emergency_used = 1"),
                        {account.id, model::today()});
            seconds = qint64(free.value("emergency_minutes").toInt()) * 60;
        } else {
            if (day.remainingMb() <= 0)
                ctx.fail(403, QStringLiteral("free_limit"), "Today's free bundle is used up.", {},
                         freeLimit(ctx, account, plan));
            seconds = qint64(free.value("session_minutes").toInt()) * 60;
        }
        ctx.db.insert(
            QStringLiteral("INSERT INTO connections (account_id, device_row, server_id, "
                           "started_at, ends_at, emergency, free) VALUES (?, ?, ?, ?, ?, ?, 1)"),
            {account.id, s.deviceRow, server.value("id"), t, t + seconds, emergency});
        // Asked for again, because the emergency mark and the new connection were written after
        // the first reading.
        answer.insert("free", model::freeJson(ctx, account.id));
    } else {
        // On this kind of plan the emergency flag is stored as sent, but it neither sets an end
        // time nor touches free_days.
        ctx.db.insert(QStringLiteral("INSERT INTO connections (account_id, device_row, server_id, "
                                     "started_at, emergency, free) VALUES (?, ?, ?, ?, ?, 0)"),
                      {account.id, s.deviceRow, server.value("id"), t, emergency});
    }
    answer.insert("connection", connectionJson(ctx, account.id, s.deviceRow));
    return answer;
}

// Each branch settles the account once, since endConnections does so itself. The answer is built
// afterwards, so after a disconnect its connection is null.
QJsonObject status(Context& ctx, bool disconnect) {
    const Session& s = ctx.requireSession();
    model::Account account = model::loadAccount(ctx, s.accountId);
    const model::Plan plan = model::effectivePlan(ctx, account);
    if (disconnect)
        endConnections(ctx, account.id, s.deviceRow);
    else
        model::settleConnections(ctx, account.id);
    QJsonObject answer{{"connection", connectionJson(ctx, account.id, s.deviceRow)}};
    if (plan.free)
        answer.insert("free", model::freeJson(ctx, account.id));
    return answer;
}

// Spreads the host number over the last two octets: subnet 5 and host 300 give 300 >> 8 = 1 and
// 300 & 0xff = 44, so 10.5.1.44. Host must fit in 16 bits.
QString hostAddress4(int subnet, int host) {
    return QStringLiteral("10.%1.%2.%3").arg(subnet).arg(host >> 8).arg(host & 0xff);
}

// Picks the resolver's host number for a threat level. Results must stay below 16, where peer
// addresses begin; host 1 is the address that bringUp gives the interface itself.
int dnsHost(const QString& level) {
    if (level == QLatin1String("off"))
        return 1;
    if (level == QLatin1String("ads"))
        return 3;
    if (level == QLatin1String("family"))
        return 4;
    return 2; // malware, the default
}
} // namespace

QJsonObject handleVpn(Context& ctx) {
    const QString action = ctx.action(
        {QStringLiteral("connect"), QStringLiteral("status"), QStringLiteral("disconnect")});
    if (action == QLatin1String("connect"))
        return connect(ctx);
    // Whatever is not connect or disconnect runs as a status query, so a new action needs its own
    // branch above.
    return status(ctx, action == QLatin1String("disconnect"));
}

// Turns a device's public key into a tunnel config for one server. The request is checked first,
// then the host number is found or chosen, the row is stored, the running interface is told and
// the config is built. A repeat call for the same device and server replaces the key but keeps the
// address.
QJsonObject handleWgPeer(Context& ctx) {
    ctx.action({QStringLiteral("create")});
    const Session& s = ctx.requireSession();
    const QString publicKey = ctx.requiredString(QStringLiteral("public_key")).trimmed();
    if (!crypto::isKey(publicKey))
        ctx.fail(400, QStringLiteral("invalid"),
                 "“public_key” must be a WireGuard public key (Base64 of 32 bytes).");
    const QString mode = ctx.optionalString(QStringLiteral("tunnel_mode")).value_or("full");
    if (mode != QLatin1String("full"))
        ctx.fail(400, QStringLiteral("invalid"), "Unknown tunnel mode “{0}”.", {mode.left(40)});
    const QString protocol = ctx.optionalString(QStringLiteral("protocol")).value_or("wireguard");
    if (protocol != QLatin1String("wireguard"))
        ctx.fail(400, QStringLiteral("invalid"), "Unknown protocol “{0}”.", {protocol.left(40)});
    model::Account account = model::loadAccount(ctx, s.accountId);
    const model::Plan plan = model::effectivePlan(ctx, account);
    // A peer is a way in on a real server: a device over the limit gets none.
    model::requireDeviceWithinLimit(ctx, account, plan, s.deviceRow);
    const QSqlRecord server = usableServer(ctx, account, plan);
    const qint64 serverId = server.value("id").toLongLong();
    const int subnet = server.value("subnet").toInt();

    // One public key is one peer on a server: another device may not take it over.
    if (ctx.db
            .scalar(QStringLiteral("SELECT 1 FROM peers WHERE server_id = ? AND public_key = ? AND "
                                   "NOT (account_id = ? AND device_row = ?)"),
                    {serverId, publicKey, account.id, s.deviceRow})
            .isValid())
        ctx.fail(409, QStringLiteral("key_in_use"),
                 "This key is already in use. Reset the tunnels in Settings and try again.");

    // Must be read before the insert below overwrites public_key, because setPeer needs the old
    // key to take it off the interface. It is empty for a first peer.
    const QString oldKey =
        ctx.db
            .scalar(QStringLiteral("SELECT public_key FROM peers WHERE account_id = ? AND "
                                   "device_row = ? AND server_id = ?"),
                    {account.id, s.deviceRow, serverId})
            .toString();
    // A device keeps its address on a server; a new one takes the lowest free host number.
    QVariant host = ctx.db.scalar(
        QStringLiteral(
            "SELECT host FROM peers WHERE account_id = ? AND device_row = ? AND server_id = ?"),
        {account.id, s.deviceRow, serverId});
    if (!host.isValid()) {
        QSet<int> used;
        QSqlQuery q =
            ctx.db.exec(QStringLiteral("SELECT host FROM peers WHERE server_id = ?"), {serverId});
        while (q.next())
            used.insert(q.value(0).toInt());
        // Host numbers below 16 are the server's own (gateway and resolvers).
        int candidate = 16;
        // Last octets 0 and 255 are skipped: with 16 to 254 taken, 255 and 256 are passed over and
        // 257 is chosen, which ends in .1.1. The scan starts at the bottom each time, so gaps are
        // filled again.
        while (candidate <= 0xfffe &&
               (used.contains(candidate) || (candidate & 0xff) == 0 || (candidate & 0xff) == 0xff))
            ++candidate;
        if (candidate > 0xfffe)
            ctx.fail(503, QStringLiteral("server_full"),
                     "This server is full. Choose another one.");
        host = candidate;
    }
    // The update branch leaves host out, which is how a repeat call keeps its address. It does
    // move created_at, so that column dates the latest registration and not the first.
    ctx.db.exec(QStringLiteral("INSERT INTO peers (account_id, device_row, server_id, public_key, "
                               "host, tunnel_mode, threat_level, created_at) VALUES "
                               "(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(account_id, device_row, "
                               "server_id) DO UPDATE SET public_key = excluded.public_key, "
                               "tunnel_mode = excluded.tunnel_mode, threat_level = "
                               "excluded.threat_level, created_at = excluded.created_at"),
                {account.id, s.deviceRow, serverId, publicKey, host, mode, account.threatLevel,
                 model::now()});

    const int h = host.toInt();
    const QString address = QStringLiteral("%1/32, fd74:6176:%2::%3/128")
                                .arg(hostAddress4(subnet, h))
                                .arg(subnet, 0, 16)
                                .arg(h, 0, 16);
    const QString dns = hostAddress4(subnet, dnsHost(account.threatLevel));
    QString endpoint = QStringLiteral("%1:%2")
                           .arg(server.value("host").toString())
                           .arg(server.value("port").toInt());
    // Without a running instance the endpoint from the servers table stands. setPeer also fails
    // for a server that start did not load, since it has no interface here.
    if (WireGuardServers* wg = WireGuardServers::instance()) {
        // A peer that the real server does not know would get a tunnel that never answers.
        if (!wg->setPeer(serverId, publicKey, h, oldKey))
            ctx.fail(503, QStringLiteral("server_not_ready"),
                     "This server is not ready yet. Choose another one.");
        // The interface listens on the port that start derives from the server id, not on the one
        // in the table.
        endpoint = wg->endpoint(serverId);
    }
    const QString serverKey = server.value("public_key").toString();
    // The service receives only the public key, so __PRIVATE_KEY__ marks where the device's own
    // private key belongs. One arg call fills all four places in a single pass, so a percent sign
    // inside a value is not taken for a place.
    const QString config = QStringLiteral("[Interface]\n"
                                          "PrivateKey = __PRIVATE_KEY__\n"
                                          "Address = %1\n"
                                          "DNS = %2\n"
                                          "MTU = 1420\n"
                                          "\n"
                                          "[Peer]\n"
                                          "PublicKey = %3\n"
                                          "AllowedIPs = 0.0.0.0/0, ::/0\n"
                                          "Endpoint = %4\n"
                                          "PersistentKeepalive = 25\n")
                               .arg(address, dns, serverKey, endpoint);
    return QJsonObject{{"tunnel", QJsonObject{{"config", config},
                                              {"server_id", serverId},
                                              {"address", address},
                                              {"dns", dns},
                                              {"endpoint", endpoint},
                                              {"server_public_key", serverKey},
                                              {"public_key", publicKey},
                                              {"threat_level", account.threatLevel}}}};
}
