#pragma once

#include "servers/server.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SafeStore;
class TavoVpnApi;

// The account's server catalogue, the recent servers and the user's choice, with
// the one ranking rule and the one usability rule.
class ServerCatalogue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue belongs to the app state")
    Q_PROPERTY(QVariantList servers READ serverList NOTIFY serversChanged)
    Q_PROPERTY(QVariant chosenServerId READ chosenServerIdValue NOTIFY choiceChanged)
    Q_PROPERTY(Server chosenServer READ chosenServerValue NOTIFY targetChanged)
    Q_PROPERTY(Server fastest READ fastestValue NOTIFY targetChanged)
    Q_PROPERTY(Server target READ targetValue NOTIFY targetChanged)

public:
    ServerCatalogue(SafeStore& store, TavoVpnApi& api, QObject* parent = nullptr);

    // Reads the stored choice; anything but a decimal number is automatic.
    QCoro::Task<> load();
    // Replaces the catalogue (malformed entries are skipped) and the recent ids.
    void replace(const QJsonArray& servers, const QJsonArray& recentIds);
    void clear();

    const QList<Server>& servers() const { return m_servers; }
    const QList<qint64>& recentIds() const { return m_recentIds; }
    std::optional<qint64> chosenServerId() const { return m_chosenId; }
    std::optional<Server> server(std::optional<qint64> id) const;
    std::optional<Server> chosenServer() const { return server(m_chosenId); }
    // The usable server with the smallest latency + load; the catalogue order breaks ties.
    std::optional<Server> fastest() const;
    // The chosen server when the catalogue has it (usable or not), else the fastest.
    std::optional<Server> target() const;

    // Servers whose name or country contains `query` (case-insensitive, not trimmed):
    // usable ones first, each group by latency + load.
    QList<Server> matching(const QString& query) const;
    // Why the user cannot use `server`: the service's reason, else the rule's text.
    QString unavailableText(const Server& server) const;
    // Ranks by latency + load (milliseconds plus percent, as plain numbers).
    static bool faster(const Server& a, const Server& b);

    // Sets and stores the choice; none means automatic.
    QCoro::Task<> choose(std::optional<qint64> id);
    // Marks or unmarks a favourite on the service; silent on failure.
    QCoro::Task<> toggleFavorite(Server server);
    Q_INVOKABLE QCoro::QmlTask qmlToggleFavorite(qint64 serverId);

signals:
    void serversChanged();
    void choiceChanged();
    // The chosen, fastest or target server may have changed.
    void targetChanged();

private:
    QVariantList serverList() const;
    QVariant chosenServerIdValue() const;
    Server chosenServerValue() const { return chosenServer().value_or(Server()); }
    Server fastestValue() const { return fastest().value_or(Server()); }
    Server targetValue() const { return target().value_or(Server()); }

    SafeStore& m_store;
    TavoVpnApi& m_api;
    QList<Server> m_servers;
    QList<qint64> m_recentIds;
    std::optional<qint64> m_chosenId;
};
