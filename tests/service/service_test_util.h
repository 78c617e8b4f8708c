#pragma once

#include "local_service.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSqlDatabase>
#include <QUrl>

#include <memory>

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

// What every service suite starts from: the service with fresh demo data, a client for it, and
// demo accounts signed in.
class ServiceFixture {
public:
    explicit ServiceFixture(QStringList serviceArgs = {}) : service(std::move(serviceArgs)) {}

    // Starts the service and signs in each demo account named ("demo" signs in as
    // demo@tavovpn.co.tz with demo12345); false, with the reason in `failure`, when either fails.
    bool start(const QStringList& accounts = {});
    // The token of an account `start` signed in.
    QString token(const QString& account) const { return tokens_.value(account); }

    LocalService service;
    std::unique_ptr<Api> api;
    QString failure;

private:
    QHash<QString, QString> tokens_;
};
