#include "servers_screen_state.h"

#include "core/log.h"

#include <algorithm>

namespace {

QVariantList toVariants(const QList<Server>& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const Server& s : list)
        out.append(QVariant::fromValue(s));
    return out;
}

} // namespace

void ServersScreenState::setApp(AppState* app) {
    // The rows are the catalogue's servers: they follow the catalogue, not the language.
    if (!m_app.set(app, this))
        return;
    QObject::disconnect(m_listener);
    if (app)
        m_listener = QObject::connect(app->servers(), &ServerCatalogue::serversChanged, this,
                                      &ServersScreenState::recompute);
    emit appChanged();
    recompute();
}

// Runs when the catalogue or the search changes; the lists are read once each.
void ServersScreenState::recompute() {
    const QList<Server> matched = matches();
    m_matchList = toVariants(matched);
    m_favouriteList = toVariants(favouritesOf(matched));
    m_recentList = toVariants(recentOf(matched));
    emit listChanged();
}

void ServersScreenState::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    emit searchChanged();
    recompute();
}

QList<Server> ServersScreenState::matches() const {
    if (!m_app)
        return {};
    // Lower-cased but not trimmed: a trailing blank is part of the query.
    return m_app->servers()->matching(m_search);
}

QList<Server> ServersScreenState::favouritesOf(const QList<Server>& matched) {
    QList<Server> out;
    for (const Server& s : matched)
        if (s.favorite())
            out.append(s);
    return out;
}

QList<Server> ServersScreenState::recentOf(const QList<Server>& matched) const {
    if (!m_app)
        return {};
    QList<Server> out;
    for (qint64 id : m_app->servers()->recentIds()) {
        auto it = std::find_if(matched.begin(), matched.end(),
                               [id](const Server& s) { return s.id() == id; });
        if (it != matched.end())
            out.append(*it);
        if (out.size() == 3)
            break;
    }
    return out;
}

QList<Server> ServersScreenState::favourites() const {
    return favouritesOf(matches());
}

QList<Server> ServersScreenState::recent() const {
    return recentOf(matches());
}

void ServersScreenState::pickFromView(const QVariant& server) {
    std::optional<Server> chosen;
    if (server.canConvert<Server>() && server.value<Server>().valid())
        chosen = server.value<Server>();
    startDetached(
        [](QPointer<ServersScreenState> self, std::optional<Server> s) -> QCoro::Task<> {
            if (self)
                co_await self->pick(std::move(s));
        }(this, std::move(chosen)),
        lcApp, "server choice");
}

QCoro::Task<ServersScreenState::Outcome> ServersScreenState::pick(std::optional<Server> server) {
    QPointer<ServersScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return Outcome::refused;
    if (server && !server->usable()) {
        const QString reason = app->servers()->unavailableText(*server);
        if (server->online() && server->ready() && !server->allowed() &&
            server->tier() != QLatin1String("free")) {
            auto answer = m_upgrade.ask();
            emit upgradeRequested(server->name(), reason);
            const std::optional<QVariant> upgrade = co_await answer;
            if (self && upgrade && upgrade->toBool())
                emit self->pageRequested(QStringLiteral("PlansScreen"),
                                         {{QStringLiteral("cycle"), QStringLiteral("monthly")}});
            co_return Outcome::upgradeOffered;
        }
        emit toast(reason, true);
        co_return Outcome::refused;
    }
    // A pushed page closes before the choice (which may reconnect) goes ahead.
    if (!m_embedded)
        emit closeRequested();
    // A failed reconnection is reported by the connection's own events. The id is worked out
    // before the co_await: GCC 12 mishandles a conditional inside one.
    const std::optional<qint64> id = server ? std::optional<qint64>(server->id()) : std::nullopt;
    co_await app->connection()->chooseServer(id);
    co_return Outcome::chosen;
}
