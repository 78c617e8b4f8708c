/*
 * Stores the results of a speed test and serves the raw traffic the client measures. Both entry
 * points ask for a session first. Saving checks the four measured values, inserts a row, trims the
 * account's older rows and answers with a verdict and the stored entry. Transfers are picked by
 * mode: a tiny ping, a download of zeros, an upload that is only counted, and the saved history.
 * Both paths turn rows into JSON the same way.
 */
#include "api.h"
#include "database.h"
#include "model.h"
#include "speedtest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {
const qint64 kMaxDownloadBytes = 25 * 1024 * 1024;
const int kHistoryLength = 20;
// Results kept per account; the history shows the newest of them.
const int kResultsKept = 100;

// Missing and null are refused first, so they get their own message; a string or boolean falls
// through to the range error.
double requiredRate(Context& ctx, const QString& key) {
    const QJsonValue v = ctx.body.value(key);
    if (v.isUndefined() || v.isNull())
        ctx.fail(400, QStringLiteral("invalid"), "“{0}” is missing.", {key});
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d < 0 || d > 100000)
        ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be a number from {1} to {2}.",
                 {key, QStringLiteral("0"), QStringLiteral("100000")});
    // Rounds to two decimals: 12.3456 becomes 1234.56, then 1235, and is kept as 12.35.
    return std::round(d * 100) / 100;
}

qint64 requiredMilliseconds(Context& ctx, const QString& key) {
    const qint64 v = ctx.requiredInteger(key);
    if (v < 0 || v > 600000)
        ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be a number from {1} to {2}.",
                 {key, QStringLiteral("0"), QStringLiteral("600000")});
    return v;
}

// The bands are tested from fastest to slowest, so the order matters. 30 Mbps with a 120 ms ping
// misses the first test and lands in the second. Upload and jitter play no part.
QString verdict(Context& ctx, double downloadMbps, qint64 pingMs) {
    if (downloadMbps >= 25 && pingMs < 100)
        return ctx.t("Fast: good for HD video, calls and big downloads.");
    if (downloadMbps >= 5)
        return ctx.t("Good for video calls and streaming.");
    if (downloadMbps >= 1)
        return ctx.t("Fine for browsing, messages and music.");
    return ctx.t("Slow: messages work, but video will struggle.");
}

QJsonObject entryJson(const QSqlRecord& r) {
    return QJsonObject{{"via_vpn", r.value("via_vpn").toLongLong() != 0},
                       {"download_mbps", r.value("download_mbps").toDouble()},
                       {"upload_mbps", r.value("upload_mbps").toDouble()},
                       {"ping_ms", r.value("ping_ms").toLongLong()},
                       {"jitter_ms", r.value("jitter_ms").toLongLong()},
                       {"created_at", model::eatDateTime(r.value("created_at").toLongLong())}};
}

// Transfers skip the JSON envelope, so the "ok" flag is added here, to a by-value copy of the
// caller's object.
QByteArray compact(QJsonObject o) {
    o.insert("ok", true);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

QJsonObject handleSpeedTestSave(Context& ctx) {
    const Session& s = ctx.requireSession();
    // All four values are checked before the insert, so a refused request leaves no row.
    const double download = requiredRate(ctx, QStringLiteral("download_mbps"));
    const double upload = requiredRate(ctx, QStringLiteral("upload_mbps"));
    const qint64 ping = requiredMilliseconds(ctx, QStringLiteral("ping_ms"));
    const qint64 jitter = requiredMilliseconds(ctx, QStringLiteral("jitter_ms"));
    // Worked out on the server; the request body has no say in it.
    const bool viaVpn = model::serverCarrying(ctx).has_value();
    const qint64 id = ctx.db.insert(
        QStringLiteral("INSERT INTO speed_tests (account_id, device_row, via_vpn, download_mbps, "
                       "upload_mbps, ping_ms, jitter_ms, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {s.accountId, s.deviceRow, viaVpn ? 1 : 0, download, upload, ping, jitter, model::now()});
    ctx.db.keepNewest("speed_tests", s.accountId, kResultsKept, "1", "created_at");
    const auto row = ctx.db.row(QStringLiteral("SELECT * FROM speed_tests WHERE id = ?"), {id});
    return QJsonObject{{"verdict", verdict(ctx, download, ping)}, {"result", entryJson(*row)}};
}

RawAnswer speedTestTransfer(Context& ctx, const QString& mode, bool isPost, const QUrlQuery& query,
                            const QByteArray& body) {
    const Session& s = ctx.requireSession();
    // Called inside each known mode, so an unknown mode gets the 400 below rather than a refusal
    // of its method. A POST with mode=ping throws a refusal carrying "GET".
    auto needs = [&](bool post) {
        if (post != isPost)
            throw RawRefusal{post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET")};
    };
    if (mode == QLatin1String("ping")) {
        needs(false);
        return {200, "text/plain", "pong"};
    }
    if (mode == QLatin1String("download")) {
        needs(false);
        qint64 bytes = 5 * 1024 * 1024;
        // Without `bytes` the download is 5 MiB. A parameter that is present must parse, so an
        // empty or non-numeric value is refused instead of falling back to the default.
        if (query.hasQueryItem(QStringLiteral("bytes"))) {
            bool ok = false;
            bytes = query.queryItemValue(QStringLiteral("bytes")).toLongLong(&ok);
            if (!ok || bytes < 1 || bytes > kMaxDownloadBytes)
                ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be a number from {1} to {2}.",
                         {QStringLiteral("bytes"), QStringLiteral("1"),
                          QString::number(kMaxDownloadBytes)});
        }
        // The body stays empty and the fourth field carries the count, so no buffer of up to 25
        // MiB is built.
        return {200, "application/octet-stream", {}, bytes};
    }
    if (mode == QLatin1String("upload")) {
        needs(true);
        return {200, "application/json", compact(QJsonObject{{"received", qint64(body.size())}})};
    }
    if (mode == QLatin1String("history")) {
        needs(false);
        // Results saved in the same second share `created_at`; the id puts the later one first.
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT * FROM speed_tests WHERE account_id = ? "
                                                 "ORDER BY created_at DESC, id DESC LIMIT ?"),
                                  {s.accountId, kHistoryLength});
        QJsonArray history;
        while (q.next())
            history.append(entryJson(q.record()));
        return {200, "application/json", compact(QJsonObject{{"history", history}})};
    }
    // Only 40 characters of the unknown mode are echoed. No return follows, so this relies on
    // `fail` not coming back.
    ctx.fail(400, QStringLiteral("invalid"), "Unknown speed test mode “{0}”.", {mode.left(40)});
}
