#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSqlDatabase>
#include <QUrl>

struct Reply {
    int status = 0; // 0: no HTTP answer
    QJsonObject json;
    QByteArray raw;
    QList<QPair<QByteArray, QByteArray>> headers;

    bool ok() const { return json.value("ok").toBool(); }
    QString code() const { return json.value("code").toString(); }
    QString message() const { return json.value("message").toString(); }
    QByteArray header(const QByteArray& name) const;
};

// A small synchronous client for the service's JSON API.
class Api {
public:
    explicit Api(const QUrl& base) : base_(base) {}

    const Reply post(const QString& endpoint, const QJsonObject& body = {},
                     const QString& token = {}, const QByteArray& language = "en");
    const Reply send(const QByteArray& method, const QString& path, const QByteArray& body,
                     const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // Signs in (no two-step code) and returns the token, "" on failure.
    QString login(const QString& email, const QString& password,
                  const QString& deviceId = QStringLiteral("test-device"));

    QNetworkAccessManager& nam() { return nam_; }

private:
    QUrl base_;
    QNetworkAccessManager nam_;
};

QJsonObject deviceFields(const QString& deviceId);
QJsonObject withDevice(QJsonObject body, const QString& deviceId = QStringLiteral("test-device"));

// Opens the service's SQLite file for reading alongside the running service.
QSqlDatabase openServiceDb(const QString& path, bool writable = false);
QVariant dbScalar(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
