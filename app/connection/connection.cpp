/*
 * Runs the tunnel's life around one status and keeps the service, the engine and the local store
 * in step with it. connect() leads through Connecting to On; a ticker then polls the engine, feeds
 * the link health and enforces the session end, and takeDown() or stop() leads back to Off. The
 * long steps are coroutines over the same members, so after a wait they check the status, the
 * tunnel generation or a QPointer to the object, because another call may have run meanwhile.
 * Signals go out when a value really changes.
 */
#include "connection/connection.h"

#include "account/account.h"
#include "api/api.h"
#include "connection/engine_texts.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/safe_store.h"
#include "servers/catalogue.h"
#include "settings/store_keys.h"
#include "vpn/tunnel_config.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

namespace {

// Serves the stored server id and the stored start time in milliseconds. Text that is not a whole
// decimal number counts as missing.
std::optional<qint64> storedId(const std::optional<QString>& stored) {
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qint64 id = stored->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

Connection::Connection(TavoVpnApi& api, SafeStore& store, std::shared_ptr<VpnEngine> engine,
                       Account& account, ServerCatalogue& catalogue, QObject* parent)
    : QObject(parent), m_api(api), m_store(store), m_engine(std::move(engine)), m_account(account),
      m_catalogue(catalogue), m_tunnels(store, api, *m_engine) {
    m_ticker.setInterval(tickInterval);
    QObject::connect(&m_ticker, &QTimer::timeout, this,
                     [this] { startDetached(tick(), lcVpn, "tick"); });
    // A new plan (a trial, a payment) changes the running session's end on the service
    // at once; the countdown follows its answer rather than the next connection.
    QObject::connect(&account, &Account::planChanged, this, [this] {
        // While connecting there is nothing to restore: connect() takes the end from its own
        // answer.
        if (m_status == Status::On)
            startDetached(restoreSessionEnd(), lcVpn, "session end after a plan change");
    });
}

Connection::~Connection() = default;

QString Connection::t(const QString& text) const {
    return i18n::tr(text, m_api.language);
}

// The function captures `this`, so it must not outlive the Connection.
std::function<QString(const QString&)> Connection::translator() const {
    return [this](const QString& text) { return t(text); };
}

// ---- state changes, each announced only when something changed ----

void Connection::setStatus(Status status, std::optional<QString> text) {
    // Both comparisons and both assignments come before the signals, so a slot for statusChanged
    // already reads the new text.
    const bool statusMoved = status != m_status;
    const bool textMoved = text != m_statusText;
    m_status = status;
    m_statusText = std::move(text);
    if (statusMoved)
        emit statusChanged();
    if (textMoved)
        emit statusTextChanged();
}

void Connection::setConnected(std::optional<Server> server, std::optional<QDateTime> at) {
    // The same server with the same start time is the same tunnel, which keeps its health record
    // and its generation.
    if (server == m_connectedServer && at == m_connectedAt)
        return;
    m_connectedServer = std::move(server);
    m_connectedAt = std::move(at);
    // A new tunnel (or none) starts with no evidence against it.
    m_linkHealth.reset();
    // probeLink() compares this number across its wait, so a probe sent through the former tunnel
    // cannot judge the new one.
    ++m_tunnelGeneration;
    setHealth(Health::Good);
    emit connectedServerChanged();
    emit elapsedChanged();
}

qint64 Connection::elapsedSeconds() const {
    // Held at 0 because a clock set back behind the start would give a negative time.
    return m_connectedAt ? std::max<qint64>(0, m_connectedAt->secsTo(now())) : 0;
}

void Connection::setStats(const TunnelStats& stats) {
    if (stats == m_stats)
        return;
    m_stats = stats;
    emit statsChanged();
}

void Connection::setHealth(Health health) {
    if (health == m_health)
        return;
    m_health = health;
    emit healthChanged();
}

void Connection::setSessionEnd(std::optional<QDateTime> end) {
    if (end == m_sessionEnd)
        return;
    m_sessionEnd = std::move(end);
    // A different end is a new occasion, so tick() may act on it even if it handled the former
    // one.
    m_endHandled = false;
    emit sessionEndChanged();
}

void Connection::setEndingSoon(bool soon) {
    if (soon == m_endingSoon)
        return;
    m_endingSoon = soon;
    emit endingSoonChanged();
}

void Connection::fail(const QString& message) {
    m_lastError = message;
    qCInfo(lcVpn, "connection failure: %s", qUtf8Printable(message));
    emit failed(message);
}

void Connection::requestFreeChoices(FreeChoices reason) {
    emit freeChoicesRequested(reason);
}

void Connection::dropPooledConnections() {
    // A kept-alive connection to the service was made over the old route; after the tunnel
    // changes it would only answer with a time-out.
    m_api.client().clearConnectionCache();
}

void Connection::showHealth(LinkHealth::State state) {
    switch (state) {
    case LinkHealth::State::good:
        setHealth(Health::Good);
        break;
    case LinkHealth::State::unstable:
        setHealth(Health::Unstable);
        break;
    case LinkHealth::State::down:
        setHealth(Health::Down);
        break;
    }
}

QCoro::Task<> Connection::probeLink() {
    QPointer<Connection> self(this);
    const quint64 generation = m_tunnelGeneration;
    m_linkHealth.probeStarted(now());
    bool answered = false;
    // A probe that throws leaves `answered` false and counts as unanswered.
    try {
        // Made outside the co_await: GCC 12 can destroy a temporary of a co_await twice.
        QCoro::Task<bool> asking = probe ? probe() : probeTcp(m_api.baseUrl, probeTimeout);
        answered = co_await std::move(asking);
    } catch (const std::exception& e) {
        qCDebug(lcVpn, "link probe: %s", e.what());
    }
    // The wait may outlast the object, the tunnel or the connection; the answer then says nothing
    // about what runs now and is dropped.
    if (!self || generation != m_tunnelGeneration || m_status != Status::On)
        co_return;
    showHealth(m_linkHealth.probeFinished(answered));
}

QCoro::Task<bool> Connection::probeTcp(QUrl url, std::chrono::milliseconds timeout) {
    // A bare TCP handshake: a few bytes, so a link that is only asked about now and then
    // costs the user's bundle next to nothing. Any answer, a refusal included, came back
    // through the tunnel. A service on loopback is a relay whose own connection goes
    // through the tunnel: only an HTTP answer passed on by it tells.
    const auto port = quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    const bool relay =
        QHostAddress(url.host()).isLoopback() || url.host() == QLatin1String("localhost");
    QTcpSocket socket;
    // One deadline covers both waits below. Each gets what is left of it, so connecting and
    // reading do not add up to twice the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    socket.connectToHost(url.host(), port);
    // The socket passes through states such as host lookup and connecting, so one state change is
    // not enough. A failed attempt falls back to UnconnectedState, and a wait that times out gives
    // an empty result and ends the loop.
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState) {
        if (left().count() <= 0 ||
            !(co_await qCoro(&socket, &QAbstractSocket::stateChanged, left())))
            break;
    }
    // A refusal leaves the socket unconnected with its own error code. From a relay it comes from
    // this computer and proves nothing about the tunnel, so there it does not count.
    bool answered = socket.state() == QAbstractSocket::ConnectedState ||
                    (!relay && socket.error() == QAbstractSocket::ConnectionRefusedError);
    if (answered && relay && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write("HEAD / HTTP/1.1\r\nHost: " + url.host().toUtf8() +
                     "\r\nConnection: close\r\n\r\n");
        while (socket.bytesAvailable() == 0 && socket.state() == QAbstractSocket::ConnectedState &&
               left().count() > 0) {
            if (!(co_await qCoro(&socket, &QIODevice::readyRead, left())))
                break;
        }
        // Bytes that came before the peer closed still count, whatever the socket's state is now.
        answered = socket.bytesAvailable() > 0;
    }
    socket.abort();
    co_return answered;
}

// ---- connecting ----

QCoro::Task<> Connection::connect(bool emergency) {
    // Goes from a filled catalogue to a usable target, a prepared engine, a configuration, the
    // service's consent and the handshake, in that order. The returns before Connecting is set
    // leave the status alone, so a running tunnel is still shown as On when another server cannot
    // be used.
    QPointer<Connection> self(this);
    m_lastError.reset();
    m_endHandled = false;
    if (m_catalogue.servers().isEmpty()) {
        std::optional<QString> failure;
        try {
            co_await m_account.refresh();
        } catch (const ApiException& e) {
            failure = e.message;
        }
        if (!self)
            co_return;
        if (failure) {
            fail(*failure);
            co_return;
        }
    }
    const std::optional<Server> target = m_catalogue.target();
    if (!target) {
        fail(t(QStringLiteral("No server is available on your plan right now.")));
        co_return;
    }
    if (!target->usable()) {
        fail(m_catalogue.unavailableText(*target));
        co_return;
    }

    const QString permission = engine_texts::rights(engine_texts::Rights::asking,
                                                    engine_texts::buildPlatform(), translator());
    setStatus(Status::Connecting,
              elevated()
                  ? t(QStringLiteral("Setting up the VPN on this computer (first time only)…"))
                  : permission);
    // Starts as false so that an exception and a negative answer take the same way out.
    bool prepared = false;
    try {
        prepared = co_await m_engine->prepare();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "prepare failed: %s", e.what());
    }
    if (!self)
        co_return;
    if (!prepared) {
        setStatus(Status::Off);
        fail(t(QStringLiteral(
            "Could not set up the VPN on this computer. Check the internet and try again.")));
        co_return;
    }
    setStatus(Status::Connecting, elevated() ? t(QStringLiteral("Connecting…")) : permission);

    // Failures are collected first: a handler cannot wait.
    std::optional<ApiException> apiFailure;
    bool denied = false;
    std::optional<QString> otherFailure;
    std::exception_ptr fault;
    try {
        // Asked before config() so that `known` means a configuration stored before this attempt;
        // it decides how long to wait and whether a renewal is tried.
        const bool known = co_await m_tunnels.has(*target);
        const QString configuration = co_await m_tunnels.config(*target);
        QJsonObject body{{QStringLiteral("action"), QStringLiteral("connect")},
                         {QStringLiteral("server_id"), target->id()}};
        if (emergency)
            body.insert(QStringLiteral("emergency"), true);
        const QJsonObject answer = co_await m_api.call(QStringLiteral("vpn"), body);
        if (auto free = json::object(answer, QLatin1String("free")))
            m_account.takeFree(*free);
        const QJsonValue connection = answer.value(QLatin1String("connection"));
        // A missing ends_in gives 0, and the clamp precedes the narrowing to int: -5 becomes 0 and
        // 3000000000 becomes 2147483647.
        const int session = int(std::clamp<qint64>(
            json::integer(connection.toObject().value(QLatin1String("ends_in"))).value_or(0), 0,
            std::numeric_limits<int>::max()));
        const int wait = known ? storedPeerWaitSeconds : newPeerWaitSeconds;
        Handshake result = co_await m_engine->connect(configuration, session, wait);
        dropPooledConnections();
        // Silence on a stored configuration may mean that the server no longer knows it, so it is
        // renewed and tried once more. A new one that stays quiet goes straight to the failure
        // below.
        if (result == Handshake::quiet && known && m_status == Status::Connecting) {
            setStatus(
                Status::Connecting,
                t(QStringLiteral("Preparing the server for this computer (up to 30 seconds)…")));
            const QString renewed = co_await m_tunnels.config(*target, true);
            result = co_await m_engine->connect(renewed, session, freshPeerWaitSeconds);
            dropPooledConnections();
        }
        // A disconnect pressed meanwhile wins.
        if (m_status == Status::Connecting) {
            if (result == Handshake::up) {
                const QDateTime started = now();
                // Written once the tunnel is up, so that adoptRunningTunnel() can name the server
                // and its start after the program is started again.
                co_await m_store.write(keys::connectedServer, QString::number(target->id()));
                co_await m_store.write(keys::connectedSince,
                                       QString::number(started.toMSecsSinceEpoch()));
                // Set before the status, so a slot that reacts to On finds the server and the
                // start time in place.
                setConnected(target, started);
                setStatus(Status::On);
                co_await applySessionEnd(connection);
                startTicker();
                // The service recorded the connection: its recent servers moved.
                startDetached(m_account.refresh(), lcApi, "refresh after connecting");
            } else {
                co_await stop();
                fail(t(QStringLiteral(
                    "The server did not answer. Try again, or choose another server.")));
            }
        }
    } catch (const ApiException& e) {
        apiFailure = e;
    } catch (const VpnPermissionDenied&) {
        denied = true;
    } catch (const std::logic_error&) {
        // An exception_ptr keeps the original type for the rethrow after the clean-up. This
        // handler must stand before the one for std::exception, which would otherwise take the
        // error and show it as an ordinary failure.
        fault = std::current_exception();
    } catch (const std::exception& e) {
        otherFailure =
            engine_texts::failure(t(QStringLiteral("Could not start the VPN")), e, translator());
    }

    if (fault) {
        // A fault of ours: leave no half-started state behind, then pass it on.
        co_await stopAfterFailure();
        std::rethrow_exception(fault);
    }
    if (apiFailure) {
        co_await stopAfterFailure();
        // A spent allowance leads to an offer instead of an error text. The refusal's body carries
        // the free and trial state, taken over first so that whoever answers the request reads
        // current figures.
        if (apiFailure->code == QLatin1String("free_limit")) {
            if (auto free = json::object(apiFailure->body, QLatin1String("free")))
                m_account.takeFree(*free);
            if (auto trial = json::object(apiFailure->body, QLatin1String("trial")))
                m_account.takeTrial(*trial);
            requestFreeChoices(emergency ? FreeChoices::EmergencyUsed : FreeChoices::Bundle);
        } else {
            fail(apiFailure->message);
        }
        // Holds for status 401 with the code "token"; a 401 with another code keeps the sign-in.
        if (apiFailure->signedOut())
            co_await m_account.forgetSignIn();
    } else if (denied) {
        co_await stopAfterFailure();
        fail(engine_texts::rights(engine_texts::Rights::connectRefused,
                                  engine_texts::buildPlatform(), translator()));
    } else if (otherFailure) {
        co_await stopAfterFailure();
        fail(*otherFailure);
    }
}

// ---- disconnecting ----

QCoro::Task<> Connection::disconnect() {
    // The user asks: a session end the ticker gave up on may ask for permission again.
    m_endHandled = false;
    co_await takeDown();
}

// Serves the user's disconnect and the session end in tick(). A second call while one is under way
// returns at once. Connecting is let through, so an attempt can be called off; connect() notices
// the changed status after its handshake wait.
QCoro::Task<> Connection::takeDown() {
    if (m_status == Status::Off || m_status == Status::Disconnecting)
        co_return;
    // Kept so that a refused permission can put back what was shown, as the tunnel is still up
    // then.
    const Status before = m_status;
    const std::optional<QString> beforeText = m_statusText;
    setStatus(Status::Disconnecting);
    // Without administrator rights the refusal has to be caught here: stop() logs an engine
    // failure and goes on to Off, which would be shown with the tunnel still running.
    if (!elevated()) {
        bool denied = false;
        try {
            co_await m_engine->disconnect();
            dropPooledConnections();
        } catch (const VpnPermissionDenied&) {
            denied = true;
        } catch (const std::exception& e) {
            // The elevated stop below tries again; what the computer says then counts.
            qCInfo(lcVpn, "disconnect failed: %s", e.what());
        }
        if (denied) {
            setStatus(before, beforeText);
            fail(engine_texts::rights(engine_texts::Rights::disconnectRefused,
                                      engine_texts::buildPlatform(), translator()));
            co_return;
        }
    }
    co_await stop();
    // Comes last, when the tunnel is down and the pooled connections are dropped, so the call is
    // made over the new route.
    co_await tellServiceDisconnected();
}

// A failure is logged and goes no further, since the tunnel on this side is down already and the
// callers have nothing to undo.
QCoro::Task<> Connection::tellServiceDisconnected() {
    try {
        co_await m_api.call(QStringLiteral("vpn"), json::action(QStringLiteral("disconnect")));
    } catch (const ApiException& e) {
        qCInfo(lcApi, "the service did not hear of the disconnect: %s", e.what());
    }
}

void Connection::startTicker() {
    m_ticker.start();
}

void Connection::cancelTicker() {
    m_ticker.stop();
}

// Resets the tunnel's state even when the engine fails, so the status ends at Off either way. The
// ticker stops first, so no new tick fires while the engine works.
QCoro::Task<> Connection::stop() {
    cancelTicker();
    try {
        co_await m_engine->disconnect();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "disconnect failed: %s", e.what());
    }
    dropPooledConnections();
    setStatus(Status::Off);
    setConnected(std::nullopt, std::nullopt);
    setStats(TunnelStats::zero());
    // Tested while the end is still set; clearing it first would skip the cancel and leave the
    // engine's schedule standing.
    if (m_sessionEnd) {
        try {
            co_await m_engine->cancelEnd();
        } catch (const std::exception& e) {
            qCInfo(lcVpn, "could not cancel the session end: %s", e.what());
        }
    }
    setSessionEnd(std::nullopt);
    setEndingSoon(false);
    // With this entry gone, a later start has no server id to give to a tunnel it finds.
    co_await m_store.remove(keys::connectedServer);
}

QCoro::Task<> Connection::stopAfterFailure() {
    if (elevated()) {
        co_await stop();
        co_return;
    }
    // Without administrator rights a tunnel change would ask again: only re-read.
    cancelTicker();
    // Off has to be set before syncEngine(), which adopts a running tunnel from Off: if the tunnel
    // outlived the failure, the status comes back to On that way.
    setStatus(Status::Off);
    setConnected(std::nullopt, std::nullopt);
    setStats(TunnelStats::zero());
    try {
        co_await syncEngine();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "could not read the tunnel after a failure: %s", e.what());
    }
}

// ---- following the computer ----

QCoro::Task<> Connection::syncEngine() {
    // Mends two mismatches, a tunnel that is up while Off is shown and one that is down while On
    // is shown. Connecting and Disconnecting are left to the coroutine that set them. The status
    // is read after the wait, so a change made meanwhile counts.
    const bool up = co_await m_engine->isUp();
    if (up && m_status == Status::Off)
        co_await adoptRunningTunnel(Adoption::afterResume);
    else if (!up && m_status == Status::On)
        co_await stop();
}

// Shows a tunnel found running, without bringing one up. The stored start time is read at startup;
// after a resume, or when none is stored, m_connectedAt stands in, and failing that the present
// moment.
QCoro::Task<> Connection::adoptRunningTunnel(Adoption how) {
    QPointer<Connection> self(this);
    const auto id = storedId(co_await m_store.read(keys::connectedServer));
    std::optional<QDateTime> since;
    if (how == Adoption::atStartup) {
        if (auto ms = storedId(co_await m_store.read(keys::connectedSince)))
            since = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    }
    if (!self)
        co_return;
    std::optional<Server> server = m_catalogue.server(id);
    // After a resume the current target stands in for a server that cannot be found; at startup
    // the server stays empty.
    if (!server && how == Adoption::afterResume)
        server = m_catalogue.target();
    if (!since)
        since = m_connectedAt ? *m_connectedAt : now();
    setConnected(server, since);
    setStatus(Status::On);
    startTicker();
    // Detached, so On is shown without waiting for the service.
    startDetached(restoreSessionEnd(), lcVpn, "session end of a running tunnel");
}

QCoro::Task<> Connection::tick() {
    // The engine calls may outlast the interval; the flag makes the next tick return instead of
    // running beside this one.
    if (m_status != Status::On || m_tickRunning)
        co_return;
    // Hidden, only the session-end rules run, and they need the engine only once the end
    // has come.
    const bool endCame = m_sessionEnd && *m_sessionEnd <= now();
    if (!m_foreground && !endCame) {
        // A warning once raised is not lowered here; applySessionEnd() and stop() take it back.
        if (m_sessionEnd)
            setEndingSoon(m_endingSoon || now().secsTo(*m_sessionEnd) <= endingSoonWindow.count());
        co_return;
    }
    QPointer<Connection> self(this);
    m_tickRunning = true;
    // Clears the flag on every way out, early returns and exceptions included. It goes through the
    // QPointer because the object may be gone after a wait.
    struct Release {
        QPointer<Connection> self;
        ~Release() {
            if (self)
                self->m_tickRunning = false;
        }
    } release{self};

    try {
        const bool up = co_await m_engine->isUp();
        if (!self || m_status != Status::On)
            co_return;
        if (!up) {
            // Decided before stop(), which clears the end. A tunnel found gone after its end is an
            // expired session, so the choices are offered and the service is told; one gone
            // earlier just turns to Off.
            const bool passed = m_sessionEnd && *m_sessionEnd <= now();
            co_await stop();
            if (passed && self) {
                requestFreeChoices(FreeChoices::Ended);
                startDetached(m_account.refresh(), lcApi, "refresh after a session end");
                startDetached(tellServiceDisconnected(), lcApi, "disconnect after a session end");
            }
            co_return;
        }
        const TunnelStats stats = co_await m_engine->stats();
        if (!self)
            co_return;
        // The time and the figures move together: one redraw a second.
        setStats(stats);
        emit elapsedChanged();
        // Only a warning: the tunnel stays up (and the kill switch in force) whatever it says.
        showHealth(m_linkHealth.feed(now(), stats));
        // Detached, so a slow probe does not hold the running flag and stall the figures.
        if (m_linkHealth.probeWanted(now()))
            startDetached(probeLink(), lcVpn, "link probe");
    } catch (const std::exception& e) {
        qCDebug(lcVpn, "tick: %s", e.what());
    }
    // An engine failure above is caught and leads here too, so the session end is enforced even
    // when the figures cannot be read.
    if (!self || !m_sessionEnd || m_status != Status::On)
        co_return;
    // Negative once the end has passed. With a grace of 10 seconds, for example, a run without
    // administrator rights acts from 11 seconds past the end (-11 < -10), an elevated one at 0.
    const qint64 left = now().secsTo(*m_sessionEnd);
    if (left <= endingSoonWindow.count())
        setEndingSoon(true);
    // Without administrator rights the helper's own end task gets the first seconds, and a
    // declined permission prompt is not raised again every second.
    if (left <= 0 && (elevated() || left < -helperEndGrace.count()) && !m_endHandled) {
        // Cleared again by a changed session end, by connect() and by disconnect().
        m_endHandled = true;
        co_await takeDown();
        if (!self)
            co_return;
        requestFreeChoices(FreeChoices::Ended);
        startDetached(m_account.refresh(), lcApi, "refresh after a session end");
    }
}

QCoro::Task<> Connection::applySessionEnd(QJsonValue connection) {
    setEndingSoon(false);
    const auto endsIn = json::integer(connection.toObject().value(QLatin1String("ends_in")));
    // No ends_in means a session without an end, so the end kept here and the engine's schedule
    // are both dropped.
    if (!endsIn) {
        setSessionEnd(std::nullopt);
        try {
            co_await m_engine->cancelEnd();
        } catch (const std::exception& e) {
            qCInfo(lcVpn, "could not cancel the session end: %s", e.what());
        }
        co_return;
    }
    // ends_in counts seconds from now: 3600 received at 14:00 puts the end at 15:00.
    setSessionEnd(now().addSecs(*endsIn));
    // Kept for engines that announce the end themselves.
    (void)t(QStringLiteral("Your free session ends in 5 minutes."));
    (void)t(QStringLiteral("Your free session has ended. Open TavoVPN to connect again."));
    // A failure is tolerable because tick() watches m_sessionEnd itself and ends the session while
    // the program runs.
    try {
        co_await m_engine->scheduleEnd();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "could not schedule the session end: %s", e.what());
    }
}

QCoro::Task<> Connection::restoreSessionEnd() {
    QPointer<Connection> self(this);
    QJsonObject answer;
    try {
        answer = co_await m_api.call(QStringLiteral("vpn"), json::action(QStringLiteral("status")));
    } catch (const ApiException& e) {
        // Without an answer the end already known stays in force.
        qCInfo(lcApi, "no session status: %s", e.what());
        co_return;
    }
    if (!self)
        co_return;
    const QJsonValue connection = answer.value(QLatin1String("connection"));
    // An answer without a connection means that the service holds the session to be over. With
    // administrator rights the tunnel is stopped here; without them that would raise a permission
    // prompt nobody asked for, so the user is told to disconnect. The status is tested again
    // because it may have changed during the call.
    if ((connection.isNull() || connection.isUndefined()) && m_status == Status::On) {
        if (!elevated())
            fail(t(QStringLiteral("Your free session has ended. Press Disconnect.")));
        else
            co_await stop();
        co_return;
    }
    co_await applySessionEnd(connection);
}

// ---- server choice, keys, IP check ----

QCoro::Task<> Connection::chooseServer(std::optional<qint64> id) {
    co_await m_catalogue.choose(id);
    if (m_status != Status::On)
        co_return;
    const auto next = m_catalogue.target();
    const std::optional<qint64> nextId = next ? std::optional(next->id()) : std::nullopt;
    const std::optional<qint64> currentId =
        m_connectedServer ? std::optional(m_connectedServer->id()) : std::nullopt;
    // Compares where the choice leads, not the id passed in: with no id, target() may well name
    // the server already in use, and the tunnel then stays up.
    if (nextId != currentId)
        co_await connect();
}

QCoro::Task<> Connection::resetTunnels() {
    co_await m_tunnels.reset();
}

QCoro::Task<QJsonObject> Connection::ipCheck() {
    co_return co_await m_api.call(QStringLiteral("ip-check"));
}

// An undefined or null value from QML means no particular server.
QCoro::QmlTask Connection::qmlChooseServer(const QVariant& id) {
    const std::optional<qint64> chosen =
        id.isValid() && !id.isNull() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    // The lambda takes its data as parameters, which are copied into the coroutine's frame;
    // captures would live in the temporary closure and be gone after the first suspension.
    // Exceptions are logged here and do not travel on into QML.
    return [](QPointer<Connection> self, std::optional<qint64> chosen) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->chooseServer(chosen);
        } catch (const std::exception& e) {
            qCWarning(lcVpn, "choosing a server failed: %s", e.what());
        }
    }(this, chosen);
}
