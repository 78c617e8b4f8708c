#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The process-wide app version; empty until loadAppVersion has run.
QString& appVersion();

// Where a version comes from when the manifest has none (the platform's own record).
using VersionSource = std::function<QCoro::Task<std::optional<QString>>()>;

// Reads the version from the build manifest, else asks `fallback`, else "0.0.0".
QCoro::Task<>
loadAppVersion(VersionSource fallback,
               QString manifestPath = QStringLiteral(":/tavovpn/build-manifest.yaml"));

// Whether the executable at `path` (either kind of separator) is a store installation.
bool isStoreInstallation(const QString& executablePath);

// The version the settings page shows: on Linux with the manifest's build suffix (1.0.2+3), as
// the package and `--version` name it; on Windows `appVersion()`.
QString shownAppVersion();

// Compares the first three numeric parts; a part that is not a number counts as 0.
bool isNewerVersion(const QString& candidate, const QString& current);

// The platform this client was built for, as it reports itself at sign-in and as the service
// names its update announcements: "windows", "linux" or "macos".
QString clientPlatform();

// The announcement for `platform` held in updateInfo["app_update"] when it is newer than
// `current` and the executable is not a store installation.
std::optional<QJsonObject> updateNotice(const QJsonObject& updateInfo, const QString& current,
                                        const QString& executablePath,
                                        const QString& platform = clientPlatform());

// The update banner's announcement; `present` is false when there is nothing to show.
struct UpdateNotice {
    Q_GADGET
    QML_VALUE_TYPE(updateNotice)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString url MEMBER url)
public:
    bool present = false;
    QString version;
    QString url;

    static UpdateNotice from(const std::optional<QJsonObject>& announcement);
    bool operator==(const UpdateNotice&) const = default;
};
