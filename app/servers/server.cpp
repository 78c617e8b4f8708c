#include "servers/server.h"

bool Server::wellFormed(const QJsonObject& o) {
    return json::integer(o.value(QLatin1String("id"))).has_value() &&
           o.value(QLatin1String("name")).isString();
}

qint64 Server::id() const {
    return json::integer(data.value(QLatin1String("id"))).value_or(0);
}
QString Server::name() const {
    return data.value(QLatin1String("name")).toString();
}
QString Server::country() const {
    return data.value(QLatin1String("country")).toString();
}
QString Server::code() const {
    return data.value(QLatin1String("country_code")).toString().toLower();
}
QString Server::flag() const {
    return flagOf(code());
}

QString Server::tier() const {
    const QJsonValue v = data.value(QLatin1String("tier"));
    return v.isString() ? v.toString() : QStringLiteral("free");
}

bool Server::favorite() const {
    return json::isTrue(data.value(QLatin1String("favorite")));
}

std::optional<QString> Server::endpoint() const {
    const QJsonValue v = data.value(QLatin1String("endpoint"));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QString> Server::deniedReason() const {
    const QJsonValue v = data.value(QLatin1String("denied_reason"));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

int Server::load() const {
    return int(json::integer(data.value(QLatin1String("load_percent"))).value_or(0));
}
int Server::latency() const {
    return int(json::integer(data.value(QLatin1String("latency_ms"))).value_or(0));
}
bool Server::online() const {
    return data.value(QLatin1String("status")).toString() == QLatin1String("online");
}
bool Server::allowed() const {
    return json::isTrue(data.value(QLatin1String("allowed")));
}
bool Server::ready() const {
    return json::isTrue(data.value(QLatin1String("wireguard_ready")));
}

QString flagOf(const QString& code) {
    if (code.size() != 2)
        return QStringLiteral("\U0001F310");
    QString flag;
    for (const QChar c : code.toUpper()) {
        const char32_t cp = char32_t(c.unicode()) + 127397;
        flag += QString::fromUcs4(&cp, 1);
    }
    return flag;
}
