#include "api/json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace json {

bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = std::trunc(v.toDouble());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || d >= limit || d < -limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QString text(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<QString> optionalText(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return text(v);
}

std::optional<QJsonObject> object(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QJsonObject action(const QString& name) {
    return QJsonObject{{QStringLiteral("action"), name}};
}

} // namespace json
