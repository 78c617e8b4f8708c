/*
 * Holds what the endpoints share: a table leading from a name to its handler, helpers that read
 * typed members of the request body, and the writer that turns a handler's object into JSON text.
 * The helpers refuse bad input by throwing an ApiError, so a handler can use what they return
 * without testing for an error. An object with a fixed member order carries that order inside
 * itself until the writer uses it up.
 */
#include "api.h"

#include "messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {
// After the name come needsSession and optionalSession, in that order. The sign-in endpoints have
// both false, while "ip-check" sets only the second.
const Endpoint kEndpoints[] = {
    {"account", true, false, handleAccount},
    {"app-login", false, false, handleAppLogin},
    {"app-register", false, false, handleAppRegister},
    {"app-google", false, false, handleAppGoogle},
    {"app-logout", true, false, handleAppLogout},
    {"devices", true, false, handleDevices},
    {"verify-email", true, false, handleVerifyEmail},
    {"rewards", true, false, handleRewards},
    {"servers", true, false, handleServers},
    {"settings", true, false, handleSettings},
    {"parental-pin", true, false, handleParentalPin},
    {"ip-check", false, true, handleIpCheck},
    {"vpn", true, false, handleVpn},
    {"wg-peer", true, false, handleWgPeer},
    {"speedtest", true, false, handleSpeedTestSave}, // ?mode=save; its transfers are raw
    {"billing", true, false, handleBilling},
    {"support", true, false, handleSupport},
    {"chat", true, false, handleChat},
    {"link-check", false, true, handleLinkCheck},
    {"scam-lookup", false, true, handleScamLookup}, // action "report" needs a session
};

} // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and the caller does not own it; an unknown name gives null.
const Endpoint* findEndpoint(const QString& name) {
    for (const Endpoint& e : kEndpoints)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

QString Context::t(const char* english, const QStringList& args) const {
    return messages::translate(english, swahili, args);
}

// The message is translated before the throw, so the error carries finished text in the language
// of the request.
void Context::fail(int status, const QString& code, const char* english, const QStringList& args,
                   const QJsonObject& extra) const {
    throw ApiError{status, code, t(english, args), extra};
}

const Session& Context::requireSession() const {
    if (!session)
        fail(401, QStringLiteral("token"), "Please sign in again.");
    return *session;
}

// An empty text counts as present and is returned; only an absent or null member is refused as
// missing.
QString Context::requiredString(const QString& key) const {
    auto v = optionalString(key);
    if (!v)
        fail(400, QStringLiteral("invalid"), "“{0}” is missing.", {key});
    return *v;
}

std::optional<QString> Context::optionalString(const QString& key) const {
    const QJsonValue v = body.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(400, QStringLiteral("invalid"), "“{0}” must be text.", {key});
    return v.toString();
}

qint64 Context::requiredInteger(const QString& key) const {
    const QJsonValue v = body.value(key);
    if (v.isUndefined() || v.isNull())
        fail(400, QStringLiteral("invalid"), "“{0}” is missing.", {key});
    const double d = v.toDouble(std::nan(""));
    // The limit lies below 2^53, where a double still holds every whole number exactly, so the
    // cast neither rounds nor overflows. 3.0 is accepted as 3, while 3.5 and 1e16 are refused.
    if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        fail(400, QStringLiteral("invalid"), "“{0}” must be a whole number.", {key});
    return qint64(d);
}

std::optional<bool> Context::optionalBool(const QString& key) const {
    const QJsonValue v = body.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        fail(400, QStringLiteral("invalid"), "“{0}” must be true or false.", {key});
    return v.toBool();
}

bool Context::requiredBool(const QString& key) const {
    auto v = optionalBool(key);
    // This tests whether a value is there, not what it is, so an explicit false passes.
    if (!v)
        fail(400, QStringLiteral("invalid"), "“{0}” is missing.", {key});
    return *v;
}

QString Context::action(const QStringList& known) const {
    const QString a = requiredString(QStringLiteral("action"));
    if (!known.contains(a))
        fail(400, QStringLiteral("action"), "Unknown action “{0}”.", {a.left(40)});
    return a;
}

namespace {

// Not a key any answer uses: a control character no member name holds.
const QString kOrderKey = QStringLiteral("\u0001order");

// Writes listed members first, skipping names that are repeated or not in the object, then the
// remaining ones in the object's own order. With the list b, a and the members a, b, c it writes
// b, a, c. Nested values go through the same function, so ordered objects work at any depth.
void writeJson(QByteArray& out, const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        QStringList keys;
        for (const QJsonValue& k : o.value(kOrderKey).toArray())
            if (o.contains(k.toString()) && !keys.contains(k.toString()))
                keys << k.toString();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != kOrderKey && !keys.contains(it.key()))
                keys << it.key();
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i)
                out += ',';
            // The key is written as a text value, which leaves its quoting and escaping to Qt.
            writeJson(out, keys.at(i));
            out += ':';
            writeJson(out, o.value(keys.at(i)));
        }
        out += '}';
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            writeJson(out, a.at(i));
        }
        out += ']';
    } else {
        // Texts, numbers and the rest as Qt writes them: one element, brackets cut off.
        const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        out += one.mid(1, one.size() - 2);
    }
}

// Searches the whole tree, because an ordered object may sit deep inside a plain one.
bool holdsOrder(const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.contains(kOrderKey))
            return true;
        for (const QJsonValue& member : o)
            if (holdsOrder(member))
                return true;
    } else if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (holdsOrder(item))
                return true;
    }
    return false;
}

} // namespace

// A repeated key keeps its last value but its first position: insert replaces the value, and the
// writer ignores the second mention in the list.
QJsonObject orderedObject(const QList<QPair<QString, QJsonValue>>& members) {
    QJsonObject o;
    QJsonArray order;
    for (const auto& [key, value] : members) {
        o.insert(key, value);
        order.append(key);
    }
    o.insert(kOrderKey, order);
    return o;
}

QByteArray answerJson(const QJsonObject& answer) {
    // Qt's own writer would print the private order list as a member, so it is used only when the
    // answer holds none.
    if (!holdsOrder(answer))
        return QJsonDocument(answer).toJson(QJsonDocument::Compact);
    QByteArray out;
    writeJson(out, answer);
    return out;
}
