// Connection controller: connect, disconnect, the ticker and free-session ends.
#include "core/app_state.h"
#include "vpn/tunnel_config.h"

#include <QJsonDocument>

namespace {

const QString kTunnels = QStringLiteral("tunnels");

QString displayText(const std::exception& e) {
    if (auto engineError = dynamic_cast<const EngineError*>(&e))
        return engineError->displayText();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<QJsonObject> AppState::tunnels() {
    const auto stored = co_await store.read(kTunnels);
    const QJsonDocument doc =
        QJsonDocument::fromJson(stored.value_or(QStringLiteral("{}")).toUtf8());
    co_return doc.isObject() ? doc.object() : QJsonObject();
}

QCoro::Task<QString> AppState::config(Server server, bool fresh) {
    QJsonObject saved = co_await tunnels();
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
            co_await store.write(
                kTunnels, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
            co_return *moved;
        }
    }
    const KeyPair pair = engine->keyPair();
    QJsonObject request = json::action(QStringLiteral("create"));
    request.insert(QStringLiteral("server_id"), server.id());
    request.insert(QStringLiteral("public_key"), pair.publicKey);
    request.insert(QStringLiteral("tunnel_mode"), QStringLiteral("full"));
    request.insert(QStringLiteral("protocol"), QStringLiteral("wireguard"));
    const QJsonObject answer = co_await api.call(QStringLiteral("wg-peer"), request);
    const QJsonValue text =
        answer.value(QLatin1String("tunnel")).toObject().value(QLatin1String("config"));
    if (!text.isString())
        throw ProgramFault("the peer answer has no configuration text");
    QString completed = text.toString();
    completed.replace(QStringLiteral("__PRIVATE_KEY__"), pair.privateKey);
    // Re-read: another connection may have stored a peer while we waited.
    saved = co_await tunnels();
    QJsonObject record;
    record.insert(QStringLiteral("private"), pair.privateKey);
    record.insert(QStringLiteral("config"), completed);
    saved.insert(key, record);
    co_await store.write(kTunnels,
                         QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    co_return completed;
}

QCoro::Task<> AppState::connect(bool emergency) {
    error.reset();
    // 2.
    if (servers.isEmpty()) {
        std::optional<QString> failure;
        try {
            co_await refresh();
        } catch (const ApiException& e) {
            failure = e.message;
        }
        if (failure) {
            error = failure;
            notifyListeners();
            co_return;
        }
    }
    // 3.-4.
    const std::optional<Server> target = this->target();
    if (!target) {
        error = t(QStringLiteral("No server is available on your plan right now."));
        notifyListeners();
        co_return;
    }
    if (!target->usable()) {
        if (auto reason = target->deniedReason())
            error = *reason;
        else if (target->ready())
            error = t(QStringLiteral("This server is not available right now."));
        else
            error = t(QStringLiteral("This server is not ready yet. Choose another one."));
        notifyListeners();
        co_return;
    }
    // 5.-7.
    const QString permission =
        t(QStringLiteral("Windows asks for permission to change the network. Choose Yes."));
    status = VpnStatus::connecting;
    statusText = elevated()
                     ? t(QStringLiteral("Setting up the VPN on this computer (first time only)…"))
                     : permission;
    notifyListeners();
    bool prepared = false;
    try {
        prepared = co_await engine->prepare();
    } catch (...) {
        prepared = false;
    }
    if (!prepared) {
        status = VpnStatus::off;
        statusText.reset();
        error = t(QStringLiteral(
            "Could not set up the VPN on this computer. Check the internet and try again."));
        notifyListeners();
        co_return;
    }
    status = VpnStatus::connecting;
    statusText = elevated() ? t(QStringLiteral("Connecting…")) : permission;
    notifyListeners();

    // 8.-15. Failures are collected first: a handler cannot wait.
    std::optional<ApiException> apiFailure;
    bool denied = false;
    std::optional<QString> otherFailure;
    std::exception_ptr fault;
    try {
        const QJsonObject saved = co_await tunnels();
        const bool known = saved.contains(QString::number(target->id()));
        const QString configuration = co_await config(*target);
        QJsonObject body{{QStringLiteral("action"), QStringLiteral("connect")},
                         {QStringLiteral("server_id"), target->id()}};
        if (emergency)
            body.insert(QStringLiteral("emergency"), true);
        const QJsonObject answer = co_await api.call(QStringLiteral("vpn"), body);
        if (answer.value(QLatin1String("free")).isObject())
            free = answer.value(QLatin1String("free")).toObject();
        const QJsonValue connection = answer.value(QLatin1String("connection"));
        const int session =
            int(json::integer(connection.toObject().value(QLatin1String("ends_in"))).value_or(0));
        QString result = co_await engine->connect(configuration, session, known ? 12 : 55);
        dropPooledConnections();
        if (result == QLatin1String("QUIET") && known && status == VpnStatus::connecting) {
            statusText =
                t(QStringLiteral("Preparing the server for this phone (up to 30 seconds)…"));
            notifyListeners();
            const QString renewed = co_await config(*target, true);
            result = co_await engine->connect(renewed, session, 50);
            dropPooledConnections();
        }
        // A disconnect pressed meanwhile wins.
        if (status == VpnStatus::connecting) {
            if (result == QLatin1String("UP")) {
                const QDateTime started = now();
                connectedServer = target;
                connectedAt = started;
                co_await store.write(QStringLiteral("connected_server"),
                                     QString::number(target->id()));
                co_await store.write(QStringLiteral("connected_since"),
                                     QString::number(started.toMSecsSinceEpoch()));
                status = VpnStatus::on;
                statusText.reset();
                co_await applySessionEnd(connection);
                startTicker();
            } else {
                co_await stop();
                error = t(QStringLiteral(
                    "The server did not answer. Try again, or choose another server."));
            }
        }
    } catch (const ApiException& e) {
        apiFailure = e;
    } catch (const VpnPermissionDenied&) {
        denied = true;
    } catch (const std::logic_error&) {
        fault = std::current_exception();
    } catch (const std::exception& e) {
        otherFailure = displayText(e);
    }

    if (fault) {
        // A fault of ours: leave no half-started state behind, then pass it on.
        co_await stopAfterFailure();
        notifyListeners();
        std::rethrow_exception(fault);
    }
    if (apiFailure) {
        co_await stopAfterFailure();
        if (apiFailure->code == QLatin1String("free_limit")) {
            const QJsonObject& body = apiFailure->body;
            if (body.value(QLatin1String("free")).isObject())
                free = body.value(QLatin1String("free")).toObject();
            if (body.value(QLatin1String("trial")).isObject())
                trial = body.value(QLatin1String("trial")).toObject();
            m_freeChoicesReason =
                emergency ? QStringLiteral("emergency_used") : QStringLiteral("bundle");
            ++m_freeChoicesRequest;
        } else {
            error = apiFailure->message;
        }
        if (apiFailure->signedOut())
            co_await forgetSignIn();
    } else if (denied) {
        co_await stopAfterFailure();
        error = t(QStringLiteral("Windows did not get permission, so nothing changed. Press "
                                 "Connect again and choose Yes."));
    } else if (otherFailure) {
        co_await stopAfterFailure();
        error = t(QStringLiteral("Could not start the VPN")) + QStringLiteral(": ") + *otherFailure;
    }
    notifyListeners();
}

QCoro::Task<> AppState::disconnect() {
    if (status == VpnStatus::off || status == VpnStatus::disconnecting)
        co_return;
    const VpnStatus before = status;
    status = VpnStatus::disconnecting;
    notifyListeners();
    if (!elevated()) {
        bool denied = false;
        try {
            co_await engine->disconnect();
            dropPooledConnections();
        } catch (const VpnPermissionDenied&) {
            denied = true;
        } catch (...) {
        }
        if (denied) {
            status = before;
            error = t(QStringLiteral("Windows did not get permission, so the VPN is still on."));
            notifyListeners();
            co_return;
        }
    }
    co_await stop();
    try {
        co_await api.call(QStringLiteral("vpn"), json::action(QStringLiteral("disconnect")));
    } catch (...) {
    }
    notifyListeners();
}

void AppState::dropPooledConnections() {
    // A kept-alive connection to the service was made over the old route; after the tunnel
    // changes it would only answer with a time-out.
    api.client().clearConnectionCache();
}

void AppState::cancelTicker() {
    if (!ticker)
        return;
    ticker->stop();
    // The tick that got us here may still be running inside the timer's signal.
    ticker.release()->deleteLater();
}

QCoro::Task<> AppState::stop() {
    cancelTicker();
    try {
        co_await engine->disconnect();
    } catch (...) {
    }
    dropPooledConnections();
    status = VpnStatus::off;
    statusText.reset();
    connectedServer.reset();
    connectedAt.reset();
    stats = TunnelStats::zero();
    if (sessionEnd) {
        try {
            co_await engine->cancelEnd();
        } catch (...) {
        }
    }
    sessionEnd.reset();
    m_endingSoon = false;
    co_await store.remove(QStringLiteral("connected_server"));
}

QCoro::Task<> AppState::stopAfterFailure() {
    if (elevated()) {
        co_await stop();
        co_return;
    }
    // Without administrator rights a tunnel change would ask again: only re-read.
    cancelTicker();
    status = VpnStatus::off;
    statusText.reset();
    connectedServer.reset();
    connectedAt.reset();
    stats = TunnelStats::zero();
    try {
        co_await syncEngine();
    } catch (...) {
    }
}

QCoro::Task<> AppState::syncEngine() {
    const bool up = co_await engine->isUp();
    if (up && status == VpnStatus::off) {
        status = VpnStatus::on;
        std::optional<Server> found;
        if (auto stored = co_await store.read(QStringLiteral("connected_server"))) {
            bool ok = false;
            const qint64 id = stored->toLongLong(&ok, 10);
            if (ok)
                found = server(id);
        }
        if (!found)
            found = chosenServer();
        if (!found)
            found = fastest();
        connectedServer = found;
        if (!connectedAt)
            connectedAt = now();
        startTicker();
        startDetached(restoreSessionEnd());
        notifyListeners();
    } else if (!up && status == VpnStatus::on) {
        co_await stop();
        notifyListeners();
    }
}

void AppState::startTicker() {
    cancelTicker();
    ticker = std::make_unique<QTimer>();
    ticker->setInterval(1000);
    QObject::connect(ticker.get(), &QTimer::timeout, this, [this] { startDetached(tick()); });
    ticker->start();
}

QCoro::Task<> AppState::tick() {
    if (status != VpnStatus::on)
        co_return;
    try {
        const bool up = co_await engine->isUp();
        if (!up) {
            const bool passed = sessionEnd && *sessionEnd <= now();
            co_await stop();
            if (passed) {
                m_freeChoicesReason = QStringLiteral("ended");
                ++m_freeChoicesRequest;
                startDetached(refresh());
                startDetached([](TavoVpnApi* api) -> QCoro::Task<> {
                    co_await api->call(QStringLiteral("vpn"),
                                       json::action(QStringLiteral("disconnect")));
                }(&api));
            }
            notifyListeners();
            co_return;
        }
        stats = co_await engine->stats();
    } catch (...) {
    }
    if (sessionEnd) {
        const qint64 left = now().secsTo(*sessionEnd);
        if (left <= 300)
            m_endingSoon = true;
        // Without administrator rights the helper's own end task gets the first 30 seconds.
        if (left <= 0 && (elevated() || left < -30)) {
            co_await disconnect();
            m_freeChoicesReason = QStringLiteral("ended");
            ++m_freeChoicesRequest;
            startDetached(refresh());
        }
    }
    notifyListeners();
}

QCoro::Task<> AppState::applySessionEnd(QJsonValue connection) {
    m_endingSoon = false;
    const auto endsIn = json::integer(connection.toObject().value(QLatin1String("ends_in")));
    if (!endsIn) {
        sessionEnd.reset();
        try {
            co_await engine->cancelEnd();
        } catch (...) {
        }
        co_return;
    }
    sessionEnd = now().addSecs(*endsIn);
    // Kept for engines that announce the end themselves.
    (void)t(QStringLiteral("Your free session ends in 5 minutes."));
    (void)t(QStringLiteral("Your free session has ended. Open TavoVPN to connect again."));
    try {
        co_await engine->scheduleEnd();
    } catch (...) {
    }
}

QCoro::Task<> AppState::restoreSessionEnd() {
    QJsonObject answer;
    try {
        answer = co_await api.call(QStringLiteral("vpn"), json::action(QStringLiteral("status")));
    } catch (...) {
        co_return;
    }
    const QJsonValue connection = answer.value(QLatin1String("connection"));
    if ((connection.isNull() || connection.isUndefined()) && status == VpnStatus::on) {
        if (!elevated())
            error = t(QStringLiteral("Your free session has ended. Press Disconnect."));
        else
            co_await stop();
        notifyListeners();
        co_return;
    }
    co_await applySessionEnd(connection);
    notifyListeners();
}
