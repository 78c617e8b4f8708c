// Server catalogue: fastest, choice, favourites.
#include "core/app_state.h"

#include <algorithm>

std::optional<Server> AppState::server(std::optional<qint64> id) const {
    if (!id)
        return std::nullopt;
    for (const Server& s : servers) {
        if (s.id() == *id)
            return s;
    }
    return std::nullopt;
}

// The score is latency plus load, the lower the better: 40 + 30 = 70 goes before 20 + 60 = 80. The
// sort is stable, so servers with equal scores keep their order in the list. None when no server
// is usable.
std::optional<Server> AppState::fastest() const {
    QList<Server> usable;
    for (const Server& s : servers) {
        if (s.usable())
            usable.append(s);
    }
    std::stable_sort(usable.begin(), usable.end(), [](const Server& a, const Server& b) {
        // One operand is widened first, so the sum is made in 64 bits.
        return qint64(a.latency()) + a.load() < qint64(b.latency()) + b.load();
    });
    if (usable.isEmpty())
        return std::nullopt;
    return usable.first();
}

std::optional<Server> AppState::target() const {
    if (auto chosen = chosenServer())
        return chosen;
    return fastest();
}

QCoro::Task<> AppState::chooseServer(std::optional<qint64> id) {
    chosenServerId = id;
    if (id)
        co_await store.write(QStringLiteral("server"), QString::number(*id));
    else
        co_await store.remove(QStringLiteral("server"));
    notifyListeners();
    if (status != VpnStatus::on)
        co_return;
    const auto next = target();
    const std::optional<int> nextId = next ? std::optional<int>(next->id()) : std::nullopt;
    const std::optional<int> currentId =
        connectedServer ? std::optional<int>(connectedServer->id()) : std::nullopt;
    // A choice that leads to the server already in use leaves the tunnel alone.
    if (nextId != currentId)
        co_await connect();
}

// The flag changes after the service has accepted it; on a failure the list stays as it was and
// the listeners are not called.
QCoro::Task<> AppState::toggleFavorite(Server server) {
    const bool on = !server.favorite();
    QJsonObject body = json::action(QStringLiteral("favorite"));
    body.insert(QStringLiteral("server_id"), server.id());
    body.insert(QStringLiteral("on"), on);
    try {
        co_await api.call(QStringLiteral("servers"), body);
    } catch (...) {
        co_return;
    }
    // `server` is a copy and the list may have changed during the wait, so the entry is found
    // again by its id.
    for (Server& s : servers) {
        if (s.id() == server.id())
            s.data.insert(QStringLiteral("favorite"), on);
    }
    notifyListeners();
}
