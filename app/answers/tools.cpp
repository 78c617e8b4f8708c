/*
 * Reads tool answers into structs that start from their defaults. Verdicts and risks are accepted
 * as text alone, while speed figures go through asReceived, which takes numbers too. Where two key
 * names can hold the same thing, the presence of the first decides, even when its value is null.
 */
#include "answers/tools.h"

#include "api/json.h"

#include <QJsonArray>
#include <QLocale>

namespace {
// A number or a text of the service, written as it came.
QString asReceived(const QJsonValue& v) {
    // Uses the fewest digits that read back as the same double, so 93.4 stays "93.4" without
    // rounding noise.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.isString() ? v.toString() : QString();
}
} // namespace

IpCheck IpCheck::read(const QJsonObject& o) {
    IpCheck c;
    const QJsonValue ip = o.value(QLatin1String("ip"));
    if (!ip.isUndefined() && !ip.isNull())
        c.ip = json::text(ip);
    const QJsonValue status = o.value(QLatin1String("status"));
    // This flag and the next are set independently: a status of "leaking" together with a true
    // `protected` sets both.
    c.isProtected =
        status == QLatin1String("protected") || json::isTrue(o.value(QLatin1String("protected")));
    c.leaking = status == QLatin1String("leaking");
    const QJsonValue server = o.value(QLatin1String("server"));
    // An empty object still counts as a server; its name is then read from a missing value.
    c.hasServer = server.isObject();
    if (c.hasServer)
        c.serverName = json::text(server.toObject().value(QLatin1String("name")));
    c.message = json::text(o.value(QLatin1String("message")));
    return c;
}

CheckAnswer CheckAnswer::read(const QJsonObject& o) {
    // Accepts text alone, so a number or a boolean sent as a verdict gives "" instead of its
    // written form.
    auto word = [&o](QLatin1String key) {
        const QJsonValue v = o.value(key);
        return v.isString() ? v.toString() : QString();
    };
    CheckAnswer c;
    c.verdict = word(QLatin1String("verdict"));
    c.risk = word(QLatin1String("risk"));
    c.host = json::text(o.value(QLatin1String("host")));
    for (const QJsonValue& reason : o.value(QLatin1String("reasons")).toArray())
        if (!reason.isNull() && !reason.isUndefined())
            c.reasons << json::text(reason);
    c.number = json::text(o.value(QLatin1String("number")));
    c.reports = json::integer(o.value(QLatin1String("reports"))).value_or(0);
    c.category = json::text(o.value(QLatin1String("category")));
    c.message = json::text(o.value(QLatin1String("message")));
    return c;
}

SpeedResult SpeedResult::read(const QJsonObject& o) {
    SpeedResult r;
    r.viaVpn = json::isTrue(o.value(QLatin1String("via_vpn")));
    r.download = asReceived(o.value(QLatin1String("download_mbps")));
    r.upload = asReceived(o.value(QLatin1String("upload_mbps")));
    r.ping = asReceived(o.value(QLatin1String("ping_ms")));
    // With a null `created_at` beside a filled `at`, the date is empty: the fallback needs the
    // first key to be absent.
    r.date =
        asReceived(o.contains(QLatin1String("created_at")) ? o.value(QLatin1String("created_at"))
                                                           : o.value(QLatin1String("at")));
    // Read a second time as numbers. A figure sent as the text "93.4" keeps its text above but
    // gives 0 here.
    r.downloadMbps = o.value(QLatin1String("download_mbps")).toDouble();
    r.uploadMbps = o.value(QLatin1String("upload_mbps")).toDouble();
    return r;
}

SpeedHistory SpeedHistory::read(const QJsonObject& o) {
    // A null `history` hides a filled `results` and gives an empty list.
    const QJsonValue list = o.contains(QLatin1String("history"))
                                ? o.value(QLatin1String("history"))
                                : o.value(QLatin1String("results"));
    SpeedHistory h;
    for (const QJsonValue& item : list.toArray())
        h.results.append(SpeedResult::read(item.toObject()));
    return h;
}

SpeedTestSaved SpeedTestSaved::read(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("verdict"));
    return {v.isString() ? v.toString() : QString()};
}
