#include "connection/tunnel_store.h"

#include "api/api.h"
#include "core/safe_store.h"
#include "settings/store_keys.h"
#include "vpn/engine.h"
#include "vpn/tunnel_config.h"

#include <QJsonDocument>

QCoro::Task<QJsonObject> TunnelStore::all() {
    const auto stored = co_await m_store.read(keys::tunnels);
    const QJsonDocument doc =
        QJsonDocument::fromJson(stored.value_or(QStringLiteral("{}")).toUtf8());
    co_return doc.isObject() ? doc.object() : QJsonObject();
}

QCoro::Task<bool> TunnelStore::has(const Server& server) {
    co_return (co_await all()).contains(QString::number(server.id()));
}

QCoro::Task<> TunnelStore::save(const QJsonObject& all) {
    co_await m_store.write(keys::tunnels,
                           QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

QCoro::Task<QString> TunnelStore::config(Server server, bool fresh) {
    QJsonObject saved = co_await all();
    const QString key = QString::number(server.id());
    if (!fresh && saved.value(key).isObject()) {
        QJsonObject entry = saved.value(key).toObject();
        const QJsonValue text = entry.value(QLatin1String("config"));
        if (text.isString()) {
            const auto moved = retargetEndpoint(text.toString(), server.endpoint());
            if (!moved)
                co_return text.toString();
            entry.insert(QStringLiteral("config"), *moved);
            saved.insert(key, entry);
            co_await save(saved);
            co_return *moved;
        }
    }
    const KeyPair pair = m_engine.keyPair();
    QJsonObject request = json::action(QStringLiteral("create"));
    request.insert(QStringLiteral("server_id"), server.id());
    request.insert(QStringLiteral("public_key"), pair.publicKey);
    request.insert(QStringLiteral("tunnel_mode"), QStringLiteral("full"));
    request.insert(QStringLiteral("protocol"), QStringLiteral("wireguard"));
    const QJsonObject answer = co_await m_api.call(QStringLiteral("wg-peer"), request);
    const QJsonValue text =
        answer.value(QLatin1String("tunnel")).toObject().value(QLatin1String("config"));
    if (!text.isString())
        throw ProgramFault("the peer answer has no configuration text");
    QString completed = text.toString();
    completed.replace(QStringLiteral("__PRIVATE_KEY__"), pair.privateKey);
    // Re-read: another connection may have stored a peer while we waited.
    saved = co_await all();
    QJsonObject record;
    record.insert(QStringLiteral("private"), pair.privateKey);
    record.insert(QStringLiteral("config"), completed);
    saved.insert(key, record);
    co_await save(saved);
    co_return completed;
}

QCoro::Task<> TunnelStore::reset() {
    co_await m_store.remove(keys::tunnels);
}
