/*
 * Keeps the token, device and peer tables within bounds, both for one account and across all of
 * them. releaseDevice is the shared step that signs a device out; the other two functions choose
 * which devices it is applied to. boundAccount trims from the inside out: tokens of one device,
 * then signed-in devices, then signed-out rows. sweep opens its own transaction, whereas the other
 * two open none and work within whatever the caller has begun.
 */
#include "housekeeping.h"

#include "api.h"
#include "attempts.h"
#include "database.h"
#include "model.h"
#include "wireguard.h"

#include <QSqlQuery>

namespace housekeeping {

namespace {
const int kTokensPerDevice = 5;
const int kDevicesBeyondLimit = 5;
const int kDevicesWithoutLimit = 20; // plans without a device limit
const int kSignedOutDevicesKept = 20;

// Reads the first column of the whole result into a list, so the caller can change the same tables
// without a query still running over them.
QList<qint64> ids(Database& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q = db.exec(sql, binds);
    QList<qint64> out;
    while (q.next())
        out.append(q.value(0).toLongLong());
    return out;
}
} // namespace

bool releaseDevice(Context& ctx, qint64 accountId, qint64 deviceRow) {
    if (WireGuardServers* wg = WireGuardServers::instance()) {
        QSqlQuery peers = ctx.db.exec(
            QStringLiteral("SELECT server_id, public_key FROM peers WHERE device_row = ?"),
            {deviceRow});
        // Leaves before any table is written, so the peer rows stay available for a later attempt.
        while (peers.next())
            if (!wg->removePeer(peers.value(0).toLongLong(), peers.value(1).toString()))
                return false;
    }
    model::settleConnections(ctx, accountId);
    // Only open connections get an end time; those that ended earlier keep theirs.
    ctx.db.exec(QStringLiteral("UPDATE connections SET ended_at = ? WHERE device_row = ? AND "
                               "ended_at IS NULL"),
                {model::now(), deviceRow});
    ctx.db.exec(QStringLiteral("DELETE FROM peers WHERE device_row = ?"), {deviceRow});
    ctx.db.exec(QStringLiteral("DELETE FROM tokens WHERE device_row = ?"), {deviceRow});
    return true;
}

void boundAccount(Context& ctx, qint64 accountId, qint64 deviceRow, int deviceLimit) {
    // The newest five tokens stay, so a sixth sign-in drops the oldest. rowid decides between
    // tokens created at the same moment.
    ctx.db.exec(QStringLiteral("DELETE FROM tokens WHERE device_row = ? AND rowid NOT IN (SELECT "
                               "rowid FROM tokens WHERE device_row = ? ORDER BY created_at DESC, "
                               "rowid DESC LIMIT ?)"),
                {deviceRow, deviceRow, kTokensPerDevice});
    // A limit of 3 keeps 3 + 5 = 8 signed-in devices; a limit of 0 or less means none, and 20 are
    // kept.
    const int keep = deviceLimit > 0 ? deviceLimit + kDevicesBeyondLimit : kDevicesWithoutLimit;
    const QList<model::Device> signedIn = model::signedInDevices(ctx, accountId, 0);
    // Position in the list decides who goes: with keep at 8, entries from index 8 on are released.
    // The device that just signed in is spared wherever it stands, so the account may end up one
    // above keep.
    for (qsizetype i = keep; i < signedIn.size(); ++i)
        if (signedIn[i].row != deviceRow)
            releaseDevice(ctx, accountId, signedIn[i].row);
    // Signed-out rows beyond a few are forgotten; their history stays without them.
    const QList<qint64> forgotten =
        ids(ctx.db,
            QStringLiteral("SELECT id FROM devices d WHERE account_id = ? AND NOT EXISTS (SELECT 1 "
                           "FROM tokens t WHERE t.device_row = d.id) AND NOT EXISTS (SELECT 1 FROM "
                           "peers p WHERE p.device_row = d.id) ORDER BY last_seen DESC, id DESC "
                           "LIMIT -1 OFFSET ?"),
            {accountId, kSignedOutDevicesKept});
    // With 23 signed-out rows, OFFSET 20 leaves the 3 least recently seen. LIMIT -1 means no limit
    // in SQLite, which accepts OFFSET only after a LIMIT. A device that still has a peer is not a
    // candidate.
    for (qint64 row : forgotten) {
        // References are cleared before the devices row is deleted. COALESCE closes a connection
        // that is still open and keeps an existing end time.
        ctx.db.exec(QStringLiteral("UPDATE connections SET device_row = NULL, ended_at = "
                                   "COALESCE(ended_at, ?) WHERE device_row = ?"),
                    {model::now(), row});
        ctx.db.exec(QStringLiteral("UPDATE speed_tests SET device_row = NULL WHERE device_row = ?"),
                    {row});
        ctx.db.exec(QStringLiteral("DELETE FROM devices WHERE id = ?"), {row});
    }
}

void sweep(Database& db) {
    // There is no request behind this; the empty Context exists because releaseDevice takes one.
    Context ctx(db, {}, false, QHostAddress());
    db.begin();
    try {
        const qint64 now = model::now();
        // Has to come before the query below, so that a device whose last token has just expired
        // is released in this same sweep.
        db.exec(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"), {now});
        // Devices that hold a peer or an open connection but no token any more.
        QSqlQuery q = db.exec(QStringLiteral(
            "SELECT d.account_id, d.id FROM devices d WHERE NOT EXISTS (SELECT 1 FROM tokens t "
            "WHERE t.device_row = d.id) AND (EXISTS (SELECT 1 FROM peers p WHERE p.device_row = "
            "d.id) OR EXISTS (SELECT 1 FROM connections c WHERE c.device_row = d.id AND "
            "c.ended_at IS NULL))"));
        // Collected first, because releaseDevice changes the very tables the query reads.
        QList<QPair<qint64, qint64>> gone;
        while (q.next())
            gone.append({q.value(0).toLongLong(), q.value(1).toLongLong()});
        for (const auto& [account, row] : gone)
            releaseDevice(ctx, account, row);
        attempts::purge(db);
        db.commit();
    } catch (const DatabaseError&) {
        // The tables go back to their state before the sweep, and the caller still receives the
        // exception.
        db.rollback();
        throw;
    }
}

} // namespace housekeeping
