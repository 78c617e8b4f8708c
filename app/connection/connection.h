#pragma once

#include "connection/link_health.h"
#include "connection/tunnel_store.h"
#include "servers/server.h"
#include "vpn/engine.h"

#include <QCoro/QCoroQmlTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Account;
class SafeStore;
class ServerCatalogue;
class TavoVpnApi;

// The tunnel as the client sees it: connecting and disconnecting, the one-second
// ticker of a live tunnel, and the end of timed free sessions.
class Connection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The connection belongs to the app state")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusTextValue NOTIFY statusTextChanged)
    Q_PROPERTY(Server connectedServer READ connectedServerValue NOTIFY connectedServerChanged)
    Q_PROPERTY(QDateTime connectedAt READ connectedAtValue NOTIFY connectedServerChanged)
    // Whole seconds since the tunnel came up, moved on by the ticker with the figures.
    Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY elapsedChanged)
    Q_PROPERTY(double rx READ rx NOTIFY statsChanged)
    Q_PROPERTY(double tx READ tx NOTIFY statsChanged)
    Q_PROPERTY(QDateTime sessionEnd READ sessionEndValue NOTIFY sessionEndChanged)
    Q_PROPERTY(bool endingSoon READ endingSoon NOTIFY endingSoonChanged)
    // Whether traffic gets through the tunnel that is up; Good while not on.
    Q_PROPERTY(Health health READ health NOTIFY healthChanged)

public:
    enum class Status { Off, Connecting, On, Disconnecting };
    Q_ENUM(Status)
    // Why the free-plan choices open.
    enum class FreeChoices { Bundle, EmergencyUsed, Ended };
    Q_ENUM(FreeChoices)
    enum class Health { Good, Unstable, Down };
    Q_ENUM(Health)

    // The helper's handshake waits: a stored configuration, a new peer, and the fresh
    // peer tried once when a stored one stays quiet.
    static constexpr int storedPeerWaitSeconds = 12;
    static constexpr int newPeerWaitSeconds = 55;
    static constexpr int freshPeerWaitSeconds = 50;
    // A free session counts as ending soon this long before its end.
    static constexpr std::chrono::seconds endingSoonWindow{300};
    // Without administrator rights the helper's own end task gets this long first.
    static constexpr std::chrono::seconds helperEndGrace{30};
    static constexpr std::chrono::milliseconds tickInterval{1000};

    // How a tunnel found running is taken over: at start-up the server is known only
    // from the stored record; later the chosen or fastest server stands in for it.
    enum class Adoption { atStartup, afterResume };

    Connection(TavoVpnApi& api, SafeStore& store, std::shared_ptr<VpnEngine> engine,
               Account& account, ServerCatalogue& catalogue, QObject* parent = nullptr);
    ~Connection() override;

    // Starts or switches a connection. Failures become `failed` events (or a request
    // for the free choices); only program faults leave here.
    QCoro::Task<> connect(bool emergency = false);
    QCoro::Task<> connectEmergency() { return connect(true); }
    QCoro::Task<> disconnect();
    // Brings the status in line with the computer; passes on an engine failure.
    QCoro::Task<> syncEngine();
    // Takes over a tunnel that is up: status on, ticker, the session end from the service.
    QCoro::Task<> adoptRunningTunnel(Adoption how);
    // Chooses a server (none: the fastest) and moves a running tunnel to it.
    QCoro::Task<> chooseServer(std::optional<qint64> id);
    QCoro::Task<> resetTunnels();
    QCoro::Task<QJsonObject> ipCheck();
    QCoro::Task<> tick();

    // While the window is hidden the ticker only keeps the session-end rules.
    void setForeground(bool foreground) { m_foreground = foreground; }
    bool ticking() const { return m_ticker.isActive(); }

    Status status() const { return m_status; }
    std::optional<QString> statusText() const { return m_statusText; }
    std::optional<Server> connectedServer() const { return m_connectedServer; }
    std::optional<QDateTime> connectedAt() const { return m_connectedAt; }
    Health health() const { return m_health; }
    const TunnelStats& stats() const { return m_stats; }
    std::optional<QDateTime> sessionEnd() const { return m_sessionEnd; }
    bool endingSoon() const { return m_endingSoon; }
    qint64 elapsedSeconds() const;
    // The latest failure text; cleared when a connection starts.
    std::optional<QString> lastError() const { return m_lastError; }

    std::function<QDateTime()> clock; // local time now; tests move it
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    // Asks through the tunnel whether anything answers: true when it does. By default
    // `probeTcp` to the service; tests replace it.
    std::function<QCoro::Task<bool>()> probe;
    static constexpr std::chrono::milliseconds probeTimeout{5000};
    // Whether the URL's host answers a TCP connection within `timeout` (a refusal is an
    // answer); on loopback, a relay, whether an HTTP answer comes through it.
    static QCoro::Task<bool> probeTcp(QUrl url, std::chrono::milliseconds timeout);

    Q_INVOKABLE QCoro::QmlTask qmlChooseServer(const QVariant& id);

signals:
    void statusChanged();
    void statusTextChanged();
    void connectedServerChanged();
    void statsChanged();
    void elapsedChanged();
    void sessionEndChanged();
    void endingSoonChanged();
    void healthChanged();
    // A failure to show the user once.
    void failed(const QString& message);
    void freeChoicesRequested(Connection::FreeChoices reason);

private:
    QString t(const QString& text) const;
    std::function<QString(const QString&)> translator() const;
    bool elevated() const { return m_engine->elevated(); }
    void setStatus(Status status, std::optional<QString> text = std::nullopt);
    void setConnected(std::optional<Server> server, std::optional<QDateTime> at);
    void setStats(const TunnelStats& stats);
    void setSessionEnd(std::optional<QDateTime> end);
    void setEndingSoon(bool soon);
    void fail(const QString& message);
    void requestFreeChoices(FreeChoices reason);
    QCoro::Task<> takeDown();
    QCoro::Task<> stop();
    QCoro::Task<> stopAfterFailure();
    QCoro::Task<> applySessionEnd(QJsonValue connection);
    QCoro::Task<> restoreSessionEnd();
    QCoro::Task<> tellServiceDisconnected();
    void startTicker();
    void cancelTicker();
    void dropPooledConnections();

    TavoVpnApi& m_api;
    SafeStore& m_store;
    std::shared_ptr<VpnEngine> m_engine;
    Account& m_account;
    ServerCatalogue& m_catalogue;
    TunnelStore m_tunnels;

    Status m_status = Status::Off;
    std::optional<QString> m_statusText;
    std::optional<QString> m_lastError;
    std::optional<Server> m_connectedServer;
    std::optional<QDateTime> m_connectedAt;
    TunnelStats m_stats = TunnelStats::zero();
    std::optional<QDateTime> m_sessionEnd;
    bool m_endingSoon = false;
    // The ticker has acted on this session's end; it does not ask again by itself.
    bool m_endHandled = false;
    bool m_foreground = true;
    bool m_tickRunning = false;
    QTimer m_ticker;

    Server connectedServerValue() const { return m_connectedServer.value_or(Server()); }
    QDateTime connectedAtValue() const { return m_connectedAt.value_or(QDateTime()); }
    QString statusTextValue() const { return m_statusText.value_or(QString()); }
    double rx() const { return double(m_stats.rx); }
    double tx() const { return double(m_stats.tx); }
    QDateTime sessionEndValue() const { return m_sessionEnd.value_or(QDateTime()); }
    void setHealth(Health health);
    void showHealth(LinkHealth::State state);
    QCoro::Task<> probeLink();
    LinkHealth m_linkHealth;
    // Which tunnel a running probe belongs to; a new one makes its answer stale.
    quint64 m_tunnelGeneration = 0;
    Health m_health = Health::Good;
};

using VpnStatus = Connection::Status;
