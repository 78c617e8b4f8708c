#include "servers/catalogue.h"

#include "api/api.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/safe_store.h"
#include "settings/store_keys.h"

#include <QJsonArray>

#include <algorithm>

ServerCatalogue::ServerCatalogue(SafeStore& store, TavoVpnApi& api, QObject* parent)
    : QObject(parent), m_store(store), m_api(api) {}

QCoro::Task<> ServerCatalogue::load() {
    std::optional<qint64> chosen;
    if (auto stored = co_await m_store.read(keys::server)) {
        bool ok = false;
        const qint64 id = stored->toLongLong(&ok, 10);
        if (ok)
            chosen = id;
    }
    if (chosen != m_chosenId) {
        m_chosenId = chosen;
        emit choiceChanged();
        emit targetChanged();
    }
}

void ServerCatalogue::replace(const QJsonArray& servers, const QJsonArray& recentIds) {
    // A malformed entry is skipped; the rest of the catalogue stays usable.
    QList<Server> catalogue;
    for (const QJsonValue& v : servers) {
        if (v.isObject() && Server::wellFormed(v.toObject()))
            catalogue.append(Server(v.toObject()));
        else
            qCInfo(lcApi, "skipped a malformed catalogue entry");
    }
    QList<qint64> recent;
    for (const QJsonValue& v : recentIds) {
        if (auto id = json::integer(v))
            recent.append(*id);
    }
    if (catalogue == m_servers && recent == m_recentIds)
        return;
    m_servers = std::move(catalogue);
    m_recentIds = std::move(recent);
    emit serversChanged();
    emit targetChanged();
}

void ServerCatalogue::clear() {
    replace({}, {});
}

std::optional<Server> ServerCatalogue::server(std::optional<qint64> id) const {
    if (!id)
        return std::nullopt;
    for (const Server& s : m_servers) {
        if (s.id() == *id)
            return s;
    }
    return std::nullopt;
}

bool ServerCatalogue::faster(const Server& a, const Server& b) {
    return qint64(a.latency()) + a.load() < qint64(b.latency()) + b.load();
}

std::optional<Server> ServerCatalogue::fastest() const {
    std::optional<Server> best;
    for (const Server& s : m_servers) {
        // Strictly faster only: the earlier of two equal servers wins.
        if (s.usable() && (!best || faster(s, *best)))
            best = s;
    }
    return best;
}

std::optional<Server> ServerCatalogue::target() const {
    if (auto chosen = chosenServer())
        return chosen;
    return fastest();
}

QList<Server> ServerCatalogue::matching(const QString& query) const {
    const QString q = query.toLower();
    QList<Server> found;
    for (const Server& s : m_servers) {
        if (q.isEmpty() || s.name().toLower().contains(q) || s.country().toLower().contains(q))
            found.append(s);
    }
    std::stable_sort(found.begin(), found.end(), [](const Server& a, const Server& b) {
        if (a.usable() != b.usable())
            return a.usable();
        return faster(a, b);
    });
    return found;
}

QString ServerCatalogue::unavailableText(const Server& server) const {
    if (auto reason = server.deniedReason())
        return *reason;
    return i18n::tr(server.ready()
                        ? QStringLiteral("This server is not available right now.")
                        : QStringLiteral("This server is not ready yet. Choose another one."),
                    m_api.language);
}

QCoro::Task<> ServerCatalogue::choose(std::optional<qint64> id) {
    const bool changed = id != m_chosenId;
    m_chosenId = id;
    if (id)
        co_await m_store.write(keys::server, QString::number(*id));
    else
        co_await m_store.remove(keys::server);
    if (changed) {
        emit choiceChanged();
        emit targetChanged();
    }
}

QCoro::Task<> ServerCatalogue::toggleFavorite(Server server) {
    const bool on = !server.favorite();
    QJsonObject body = json::action(QStringLiteral("favorite"));
    body.insert(QStringLiteral("server_id"), server.id());
    body.insert(QStringLiteral("on"), on);
    try {
        co_await m_api.call(QStringLiteral("servers"), body);
    } catch (const ApiException& e) {
        qCInfo(lcApi, "favourite not changed: %s", e.what());
        co_return;
    }
    bool found = false;
    for (Server& s : m_servers) {
        if (s.id() == server.id()) {
            s.data.insert(QStringLiteral("favorite"), on);
            found = true;
        }
    }
    if (found)
        emit serversChanged();
}

QCoro::QmlTask ServerCatalogue::qmlToggleFavorite(qint64 serverId) {
    if (auto s = server(serverId))
        return toggleFavorite(*s);
    return []() -> QCoro::Task<> { co_return; }();
}

QVariantList ServerCatalogue::serverList() const {
    QVariantList list;
    list.reserve(m_servers.size());
    for (const Server& s : m_servers)
        list.append(QVariant::fromValue(s));
    return list;
}

QVariant ServerCatalogue::chosenServerIdValue() const {
    return m_chosenId ? QVariant(*m_chosenId) : QVariant();
}
