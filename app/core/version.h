#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class VpnEngine;

// The process-wide app version; empty until loadAppVersion has run.
QString& appVersion();

// Reads the version from the build manifest, else asks the engine, else "0.0.0".
QCoro::Task<>
loadAppVersion(VpnEngine* engine,
               QString manifestPath = QStringLiteral(":/tavovpn/build-manifest.yaml"));

// Compares the first three numeric parts; a part that is not a number counts as 0.
bool isNewerVersion(const QString& candidate, const QString& current);

// The Windows announcement held in updateInfo["app_update"] when it is newer than
// `current` and the executable is not a store installation.
std::optional<QJsonObject> updateNotice(const QJsonObject& updateInfo, const QString& current,
                                        const QString& executablePath);
