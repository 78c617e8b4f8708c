/*
 * Keeps three server lists for a view (search matches, favourites and recent ones) and carries out
 * the user's choice of a server. Changes of the app or of the search text lead to recompute(),
 * which derives all three lists from matches() and signals only when one differs. pick() either
 * refuses, offers an upgrade or hands the choice to the app.
 */
#include "servers_screen_state.h"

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
    if (m_app == app)
        return;
    // Without this, the previous app would go on triggering recomputes after the switch.
    QObject::disconnect(m_listener);
    m_app = app;
    if (app)
        m_listener =
            QObject::connect(app, &AppState::changed, this, &ServersScreenState::recompute);
    emit appChanged();
    recompute();
}

void ServersScreenState::recompute() {
    QList<Server> matched = matches(), favoured = favourites(), recently = recent();
    // The app's signal may fire for changes that do not concern servers. Comparing with the last
    // lists keeps the view from rebuilding its rows for nothing.
    if (matched == m_lastMatches && favoured == m_lastFavourites && recently == m_lastRecent)
        return;
    m_lastMatches = std::move(matched);
    m_lastFavourites = std::move(favoured);
    m_lastRecent = std::move(recently);
    m_matchList = toVariants(m_lastMatches);
    m_favouriteList = toVariants(m_lastFavourites);
    m_recentList = toVariants(m_lastRecent);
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
    const QString query = m_search.toLower();
    QList<Server> found;
    for (const Server& s : m_app->servers) {
        if (query.isEmpty() || s.name().toLower().contains(query) ||
            s.country().toLower().contains(query))
            found.append(s);
    }
    // Usable servers come first, then the lower sum of latency and load: 40 + 30 = 70 goes before
    // 20 + 60 = 80. The sort is stable, so equal servers keep the app's order and do not swap
    // places between recomputes.
    std::stable_sort(found.begin(), found.end(), [](const Server& a, const Server& b) {
        if (a.usable() != b.usable())
            return a.usable();
        return a.latency() + a.load() < b.latency() + b.load();
    });
    return found;
}

QList<Server> ServersScreenState::favourites() const {
    QList<Server> out;
    for (const Server& s : matches())
        if (s.favorite())
            out.append(s);
    return out;
}

QList<Server> ServersScreenState::recent() const {
    if (!m_app)
        return {};
    const QList<Server> sorted = matches();
    QList<Server> out;
    // The order is that of the recent ids, not of the sort. Ids that are gone or filtered out by
    // the search are skipped and do not use up one of the three places.
    for (qint64 id : m_app->recentServerIds) {
        auto it = std::find_if(sorted.begin(), sorted.end(),
                               [id](const Server& s) { return s.id() == id; });
        if (it != sorted.end())
            out.append(*it);
        if (out.size() == 3)
            break;
    }
    return out;
}

void ServersScreenState::pickFromView(const QVariant& server) {
    // A value that is not a valid server leaves this empty, and pick() then passes on a choice
    // without a server id.
    std::optional<Server> chosen;
    if (server.canConvert<Server>() && server.value<Server>().valid())
        chosen = server.value<Server>();
    // The lambda takes parameters and captures nothing, because parameters are copied into the
    // coroutine frame while captures would die with the temporary lambda.
    startDetached([](QPointer<ServersScreenState> self, std::optional<Server> s) -> QCoro::Task<> {
        if (self)
            co_await self->pick(std::move(s));
    }(this, std::move(chosen)));
}

QCoro::Task<ServersScreenState::Outcome> ServersScreenState::pick(std::optional<Server> server) {
    QPointer<ServersScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return Outcome::refused;
    if (server && !server->usable()) {
        const std::optional<QString> reason = server->deniedReason();
        // An upgrade is offered only when permission is the sole obstacle: the server is online
        // and ready, and its tier is not "free". Other unusable servers get a message.
        if (server->online() && server->ready() && !server->allowed() &&
            server->tier() != QLatin1String("free")) {
            auto answer = m_upgrade.ask();
            emit upgradeRequested(
                server->name(),
                reason.value_or(app->t(QStringLiteral("This server is not available right now."))));
            const std::optional<QVariant> upgrade = co_await answer;
            if (self && app && upgrade && upgrade->toBool())
                emit self->openUrl(
                    app->api.baseUrl.resolved(QUrl(QStringLiteral("dashboard/subscription"))));
            // Returned whether the user accepted or not; in both cases the page stays open and the
            // server is not chosen.
            co_return Outcome::upgradeOffered;
        }
        emit toast(
            reason.value_or(
                server->ready()
                    ? app->t(QStringLiteral("This server is not available right now."))
                    : app->t(QStringLiteral("This server is not ready yet. Choose another one."))),
            true);
        co_return Outcome::refused;
    }
    // A pushed page closes before the choice (which may reconnect) goes ahead.
    if (!m_embedded)
        emit closeRequested();
    try {
        co_await app->chooseServer(server ? std::optional<qint64>(server->id()) : std::nullopt);
    } catch (...) {
        // A failed reconnection is reported through the state's error.
    }
    co_return Outcome::chosen;
}
