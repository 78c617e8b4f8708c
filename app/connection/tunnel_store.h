#pragma once

#include "servers/server.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

class SafeStore;
class TavoVpnApi;
class VpnEngine;

// The device's tunnel configurations, one per server, kept in the settings store as
// {"<server id>": {"private": key, "config": text}}.
class TunnelStore {
public:
    TunnelStore(SafeStore& store, TavoVpnApi& api, VpnEngine& engine)
        : m_store(store), m_api(api), m_engine(engine) {}

    // Every stored record; an unreadable store counts as empty.
    QCoro::Task<QJsonObject> all();
    QCoro::Task<bool> has(const Server& server);
    // The configuration for `server`: the stored one (pointed at the server's current
    // endpoint), or, when there is none or `fresh`, a new key pair and a new peer.
    QCoro::Task<QString> config(Server server, bool fresh = false);
    // Drops every configuration: the next connection makes new keys.
    QCoro::Task<> reset();

private:
    QCoro::Task<> save(const QJsonObject& all);

    SafeStore& m_store;
    TavoVpnApi& m_api;
    VpnEngine& m_engine;
};
