#pragma once

#include <QString>

// The keys of the settings store. Every setting is a string.
namespace keys {
inline const QString language = QStringLiteral("lang");            // "sw" or "en"
inline const QString theme = QStringLiteral("theme");              // "system", "light", "dark"
inline const QString autoConnect = QStringLiteral("auto_connect"); // exactly "1" is on
inline const QString token = QStringLiteral("token");
inline const QString deviceId = QStringLiteral("device_id"); // 32 lowercase hex digits
inline const QString server = QStringLiteral("server");      // chosen server id, decimal
inline const QString connectedServer = QStringLiteral("connected_server");
inline const QString connectedSince = QStringLiteral("connected_since"); // ms since the epoch
inline const QString tunnels = QStringLiteral("tunnels"); // JSON: id -> {private, config}
} // namespace keys
