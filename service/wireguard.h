#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

class Database;
class QProcess;

// Real WireGuard servers for the demo servers: one interface per server ("tavo-srv<id>", UDP
// port 51820 + id, address .1 of the server's tunnel subnet), with every peer the service hands
// out. Uses the kernel's WireGuard when it has one, otherwise a wireguard-go child per
// interface. Needs root; meant for a network namespace of its own.
class WireGuardServers {
public:
    // `host` is the address clients reach the servers at.
    explicit WireGuardServers(QString host);
    ~WireGuardServers();
    WireGuardServers(const WireGuardServers&) = delete;
    WireGuardServers& operator=(const WireGuardServers&) = delete;

    // Brings up an interface for every online, ready server and adds the peers already in the
    // database. False with a message when any of it fails (what was made is taken down again).
    bool start(Database& db, QString* error);
    // Takes every interface down and ends the wireguard-go children.
    void stop();

    // The endpoint clients use for that server; empty when it has no interface.
    QString endpoint(qint64 serverId) const;
    // Puts a peer on the server (replacing `oldKey` when it differs). False when it failed.
    bool setPeer(qint64 serverId, const QString& publicKey, int host, const QString& oldKey);
    // Takes a peer off the server. True when it is gone (or the server has no interface).
    bool removePeer(qint64 serverId, const QString& publicKey);
    // The server whose tunnel subnet holds `address`, if it has an interface.
    std::optional<qint64> serverOfTunnelAddress(const QHostAddress& address) const;

    static QString interfaceName(qint64 serverId);
    // 10.<subnet>.<host / 256>.<host % 256> and fd74:6176:<subnet hex>::<host hex>.
    static QString peerAllowedIps(int subnet, int host);

    // The running servers of this process, or null when they are off.
    static WireGuardServers* instance();

private:
    struct Server {
        qint64 id = 0;
        int subnet = 0;
        int port = 0;
        QString name;
        std::unique_ptr<QProcess> userspace; // wireguard-go, when the kernel has no WireGuard
    };
    bool bringUp(Server& server, const QString& privateKey, QString* error);

    QString host_;
    QMap<qint64, std::shared_ptr<Server>> servers_;
};
