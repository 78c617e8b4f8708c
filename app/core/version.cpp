#include "core/version.h"

#include "core/log.h"

#include <QFile>
#include <QJsonValue>
#include <QRegularExpression>

QString& appVersion() {
    static QString version;
    return version;
}

static QString& buildSuffix() {
    static QString suffix;
    return suffix;
}

QCoro::Task<> loadAppVersion(VersionSource fallback, QString manifestPath) {
    QString& version = appVersion();
    if (!version.isEmpty())
        co_return;
    buildSuffix().clear();
    QFile manifest(manifestPath);
    if (manifest.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^version:\\s*([0-9.]+)(\\S*)"),
                                             QRegularExpression::MultilineOption);
        const auto match = line.match(QString::fromUtf8(manifest.readAll()));
        if (match.hasMatch()) {
            version = match.captured(1);
            buildSuffix() = match.captured(2);
        }
    }
    if (version.isEmpty() && fallback) {
        try {
            version = (co_await fallback()).value_or(QString());
        } catch (const std::exception& e) {
            qCInfo(lcApp, "no platform version: %s", e.what());
        }
    }
    if (version.isEmpty())
        version = QStringLiteral("0.0.0");
}

QString shownAppVersion() {
#ifdef Q_OS_WIN
    return appVersion();
#else
    // The package's own version, as the package manager and `tavovpn --version` show it.
    return appVersion() + buildSuffix();
#endif
}

static qint64 versionPart(const QStringList& parts, int i) {
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const qint64 n = parts.at(i).toLongLong(&ok, 10);
    return ok ? n : 0;
}

bool isNewerVersion(const QString& candidate, const QString& current) {
    const QStringList a = candidate.split(QLatin1Char('.'));
    const QStringList b = current.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const qint64 x = versionPart(a, i);
        const qint64 y = versionPart(b, i);
        if (x != y)
            return x > y;
    }
    return false;
}

bool isStoreInstallation(const QString& executablePath) {
    // Qt gives Windows paths with forward slashes; the store's folder is matched either way.
    QString path = executablePath.toLower();
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path.contains(QLatin1String("\\windowsapps"));
}

QString clientPlatform() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

std::optional<QJsonObject> updateNotice(const QJsonObject& updateInfo, const QString& current,
                                        const QString& executablePath, const QString& platform) {
    if (isStoreInstallation(executablePath))
        return std::nullopt;
    const QJsonValue update = updateInfo.value(QLatin1String("app_update"));
    if (!update.isObject())
        return std::nullopt;
    // Only this platform's download: another platform's would install nothing here.
    const QJsonValue entry = update.toObject().value(platform);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject notice = entry.toObject();
    const QJsonValue v = notice.value(QLatin1String("version"));
    QString text;
    if (v.isUndefined() || v.isNull())
        text = QStringLiteral("null");
    else if (v.isDouble())
        text = QString::number(v.toDouble());
    else
        text = v.toVariant().toString();
    if (isNewerVersion(text, current))
        return notice;
    return std::nullopt;
}

UpdateNotice UpdateNotice::from(const std::optional<QJsonObject>& announcement) {
    UpdateNotice n;
    if (!announcement)
        return n;
    n.present = true;
    const QJsonValue version = announcement->value(QLatin1String("version"));
    n.version = version.isDouble() ? QString::number(version.toDouble()) : version.toString();
    const QJsonValue url = announcement->value(QLatin1String("url"));
    n.url = url.isString() ? url.toString() : QString();
    return n;
}
