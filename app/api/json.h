#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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
// A JSON object's members in the order the document gives them.
using Members = QList<QPair<QString, QJsonValue>>;

// QJsonObject sorts its keys; a map the service sends in display order is read here from
// the answer's bytes instead.
struct OrderedObject {
    bool valid = false; // the whole text is one well-formed JSON value
    bool found = false; // the value at the path is an object
    Members members;    // its members, each key once: first place, last value
    QString error;      // why the text is not valid, with the byte offset
};
// The object reached from the top one through `path` (one key per level; a repeated key
// counts as its last occurrence, as QJsonObject reads it).
OrderedObject orderedObject(QByteArrayView text, const QStringList& path);

// {"action": name}. Built outside coroutines: GCC 12 mishandles brace lists in co_await.
QJsonObject action(const QString& name);
} // namespace json
