// The account's devices: the list with the plan's limit, renaming and removing.
#include "api.h"
#include "database.h"
#include "model.h"
#include "wireguard.h"

#include <QSqlQuery>

namespace {
// Counted by QString::size() in UTF-16 units after simplification, so an emoji outside the basic
// plane uses up two of the 60.
const int kNameMax = 60;

QJsonObject list(Context& ctx) {
    const Session& s = ctx.requireSession();
    model::Account account = model::loadAccount(ctx, s.accountId);
    const model::Plan plan = model::effectivePlan(ctx, account);
    QJsonArray devices;
    // The `id` given out here is the devices row, the same number that rename and remove take back
    // as `device_id`.
    for (const model::Device& d : model::signedInDevices(ctx, account.id, plan.deviceLimit)) {
        // A name of blanks only counts as no name and gets the translated placeholder; the stored
        // value is not changed.
        const QString name = d.name.trimmed();
        devices.append(QJsonObject{{"id", d.row},
                                   {"name", name.isEmpty() ? ctx.t("Unnamed device") : name},
                                   {"platform", d.platform.toLower()},
                                   {"os_detail", d.os},
                                   {"this_device", d.row == s.deviceRow},
                                   {"over_limit", d.overLimit},
                                   {"last_used_at", model::eatDateTime(d.lastSeen)}});
    }
    return QJsonObject{{"devices", devices}, {"device_limit", plan.deviceLimit}};
}

// The signed-in device `device_id` of the caller's account; any other id is not found.
qint64 ownDevice(Context& ctx) {
    const qint64 id = ctx.requiredInteger(QStringLiteral("device_id"));
    // An unknown id, another account's device and a device whose tokens have all expired end in
    // the same 404, so the answer does not tell whether the id exists elsewhere. A token expiring
    // exactly now no longer counts, as in sessionFor.
    const bool found =
        ctx.db
            .scalar(QStringLiteral("SELECT 1 FROM devices d WHERE d.id = ? AND d.account_id = ? "
                                   "AND EXISTS (SELECT 1 FROM tokens t WHERE t.device_row = d.id "
                                   "AND t.expires_at > ?)"),
                    {id, ctx.accountId(), model::now()})
            .isValid();
    if (!found)
        ctx.fail(404, QStringLiteral("not_found"), "This device is not on your account.");
    return id;
}

QJsonObject rename(Context& ctx) {
    const qint64 id = ownDevice(ctx);
    // Simplifying also joins inner runs of blanks, so "  My   phone " is stored as "My phone". The
    // empty and length checks below see that form.
    const QString name = ctx.requiredString(QStringLiteral("name")).simplified();
    if (name.isEmpty())
        ctx.fail(400, QStringLiteral("invalid"), "Enter a name for the device.");
    if (name.size() > kNameMax)
        ctx.fail(400, QStringLiteral("invalid"), "The name is too long (at most {0} characters).",
                 {QString::number(kNameMax)});
    // No account condition is needed, because ownDevice has already tied the id to the caller's
    // account.
    ctx.db.exec(QStringLiteral("UPDATE devices SET device_name = ? WHERE id = ?"), {name, id});
    return QJsonObject{{"message", ctx.t("Device renamed.")}};
}

QJsonObject remove(Context& ctx) {
    const Session& s = ctx.requireSession();
    const qint64 id = ownDevice(ctx);
    const model::Account account = model::loadAccount(ctx, s.accountId);
    // Must stay ahead of the first change: handleRequest commits, not rolls back, what was written
    // before an ApiError.
    model::requireParentalPin(ctx, account, ctx.optionalString(QStringLiteral("parental_pin")));

    // Off the real servers first: a peer left there would still carry the device's traffic.
    if (WireGuardServers* wg = WireGuardServers::instance()) {
        QSqlQuery peers = ctx.db.exec(
            QStringLiteral("SELECT server_id, public_key FROM peers WHERE device_row = ?"), {id});
        // The rows are deleted only after each removePeer has succeeded, so a refusal leaves them
        // in the table for another attempt.
        while (peers.next())
            if (!wg->removePeer(peers.value(0).toLongLong(), peers.value(1).toString()))
                ctx.fail(503, QStringLiteral("try_again"),
                         "The device could not be removed just now. Try again.");
    }
    // Runs before the statements below end the connections and delete the peers, so it still finds
    // them as they were.
    model::settleConnections(ctx, account.id);
    ctx.db.exec(QStringLiteral("UPDATE connections SET ended_at = ? WHERE device_row = ? AND "
                               "ended_at IS NULL"),
                {model::now(), id});
    ctx.db.exec(QStringLiteral("DELETE FROM peers WHERE device_row = ?"), {id});
    // This is what signs the device out: without a token row neither sessionFor nor ownDevice
    // finds it. The devices row stays, and boundAccount deletes it later if enough newer ones pile
    // up.
    ctx.db.exec(QStringLiteral("DELETE FROM tokens WHERE device_row = ?"), {id});
    // `signed_out` is true when the caller removed the device it is calling from; its own token is
    // then gone, and the next request with it gets a 401.
    return QJsonObject{{"signed_out", id == s.deviceRow},
                       {"message", ctx.t("The device is removed and signed out.")}};
}
} // namespace

QJsonObject handleDevices(Context& ctx) {
    const QString action =
        ctx.action({QStringLiteral("list"), QStringLiteral("rename"), QStringLiteral("remove")});
    if (action == QLatin1String("list"))
        return list(ctx);
    if (action == QLatin1String("rename"))
        return rename(ctx);
    // Anything but the first two names ends in a removal, so a new action needs its own branch
    // above as well as its place in the list.
    return remove(ctx);
}
