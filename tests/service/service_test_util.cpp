/*
 * Lets tests talk to a running service over HTTP and look into its SQLite database.
 * ServiceFixture::start launches the service, creates the Api for its address and keeps one token
 * per account. Requests go through Api::send, which blocks by running an event loop of its own, so
 * a Qt application object must exist.
 */
#include "service_test_util.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

// Ignores case, as HTTP header names do, and returns the first match. A missing header and an
// empty one look the same.
QByteArray Reply::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// An HTTP error status is returned like any other answer. The status is 0 when no HTTP answer came
// at all, and json is empty when the body is not a JSON object.
const Reply Api::send(const QByteArray& method, const QString& path, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(base_.resolved(QUrl(path)));
    for (const auto& [k, v] : headers)
        request.setRawHeader(k, v);
    if (!request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = nam_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as its context, the timer is dropped when the loop goes away and cannot fire
    // after an early answer.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    if (!reply->isFinished())
        reply->abort();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    r.json = QJsonDocument::fromJson(r.raw).object();
    // Everything needed has been copied by now; the reply itself is freed later, once control is
    // back in an event loop.
    reply->deleteLater();
    return r;
}

const Reply Api::post(const QString& endpoint, const QJsonObject& body, const QString& token,
                      const QByteArray& language) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Accept-Language", language}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    // The path has no leading slash, so it is resolved below the base address instead of replacing
    // its path.
    return send("POST", QStringLiteral("api/") + endpoint,
                QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

// Returns an empty string whenever the answer holds no token, which ServiceFixture::start takes as
// a failed sign-in.
QString Api::login(const QString& email, const QString& password, const QString& deviceId) {
    const Reply r = post(QStringLiteral("app-login"),
                         withDevice({{"email", email}, {"password", password}}, deviceId));
    return r.json.value("token").toString();
}

QJsonObject deviceFields(const QString& deviceId) {
    return QJsonObject{{"platform", "windows"},
                       {"device_id", deviceId},
                       {"device_name", "TEST-PC"},
                       {"os_version", "Windows 11"},
                       {"app_version", "1.0.2"}};
}

// A field that is already in the body under the same name is overwritten by the device's.
QJsonObject withDevice(QJsonObject body, const QString& deviceId) {
    const QJsonObject fields = deviceFields(deviceId);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// Each connection gets a fresh unique name, because Qt replaces a connection whose name is used
// again. The busy timeout waits up to 3 seconds for a lock held by the service. Whether opening
// worked is left for the caller to ask.
QSqlDatabase openServiceDb(const QString& path, bool writable) {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QUuid::createUuid().toString());
    db.setDatabaseName(path);
    db.setConnectOptions(writable
                             ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000")
                             : QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
    db.open();
    return db;
}

// Values are bound by position, in the order of the placeholders. A failed query and one without
// rows both give an invalid QVariant.
QVariant dbScalar(const QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// The service has to run before its address is known, so it comes first. Address and password are
// both formed from the account's short name. The first failure ends the start and leaves its
// reason in failure.
bool ServiceFixture::start(const QStringList& accounts) {
    if (!service.start()) {
        failure =
            QStringLiteral("the service did not start: ") + QString::fromUtf8(service.output());
        return false;
    }
    api = std::make_unique<Api>(service.baseUrl());
    for (const QString& account : accounts) {
        const QString token = api->login(account + QStringLiteral("@tavovpn.co.tz"),
                                         account + QStringLiteral("12345"));
        if (token.isEmpty()) {
            failure = account + QStringLiteral(" could not sign in");
            return false;
        }
        tokens_.insert(account, token);
    }
    return true;
}
