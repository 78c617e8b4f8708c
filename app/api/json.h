#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading service answers. A JSON null counts as missing everywhere.
namespace json {
bool isTrue(const QJsonValue& v); // exactly the JSON value true
// A number with the fraction dropped; none when missing, not a number, or outside 64 bits.
std::optional<qint64> integer(const QJsonValue& v);
// A number as a real; none when missing or not a number.
std::optional<double> number(const QJsonValue& v);
// Any present value as text; "" when missing or null.
QString text(const QJsonValue& v);
// The member as text; none when missing or null.
std::optional<QString> optionalText(const QJsonObject& o, QLatin1String key);
// The member when it is an object; none otherwise.
std::optional<QJsonObject> object(const QJsonObject& o, QLatin1String key);
// {"action": name}. Built outside coroutines: GCC 12 mishandles brace lists in co_await.
QJsonObject action(const QString& name);
} // namespace json
