/*
 * Runs one WireGuard interface on this machine for each server that is online and ready, by
 * calling the ip and wg tools and waiting for them. start reads the servers from the database,
 * brings up their interfaces, publishes the object through instance() and then loads the stored
 * peers. From then on setPeer and removePeer change the live interfaces, while the caller keeps
 * the database in step. The servers_ map is what the lookups rely on: it is filled by start and
 * emptied by stop, so outside that span no server is known.
 */
#include "wireguard.h"

#include "database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

WireGuardServers* current = nullptr;

const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kWg = QStringLiteral("/usr/bin/wg");
const QString kWireGuardGo = QStringLiteral("/usr/bin/wireguard-go");

// Runs a tool to its end (at most 15 s); its output is only used in the error message.
bool run(const QString& program, const QStringList& arguments, QString* error,
         const QByteArray& input = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2").arg(program, p.errorString());
        return false;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // A tool that outlasts the wait is killed, which makes exitStatus a crash, so the check below
    // reports it as a failure.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    // The message repeats the arguments but not the input, so a secret has to be passed as input
    // and not as an argument.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2: %3")
                         .arg(program, arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

bool interfaceExists(const QString& name) {
    return QFileInfo::exists(QStringLiteral("/sys/class/net/") + name);
}

} // namespace

WireGuardServers::WireGuardServers(QString host) : host_(std::move(host)) {}

// stop also clears current, so instance() does not keep pointing at a destroyed object.
WireGuardServers::~WireGuardServers() {
    stop();
}

WireGuardServers* WireGuardServers::instance() {
    return current;
}

// Linux allows 15 characters in an interface name; the prefix takes 8, which leaves 7 digits for
// the id.
QString WireGuardServers::interfaceName(qint64 serverId) {
    return QStringLiteral("tavo-srv%1").arg(serverId);
}

QString WireGuardServers::peerAllowedIps(int subnet, int host) {
    return QStringLiteral("10.%1.%2.%3/32,fd74:6176:%4::%5/128")
        .arg(subnet)
        .arg(host >> 8)
        .arg(host & 0xff)
        .arg(subnet, 0, 16)
        .arg(host, 0, 16);
}

bool WireGuardServers::bringUp(Server& server, const QString& privateKey, QString* error) {
    if (interfaceExists(server.name)) {
        *error = QStringLiteral("the interface %1 exists already").arg(server.name);
        return false;
    }
    // If the kernel cannot create the interface, wireguard-go provides it instead. With -f it
    // stays in the foreground as a child process, so stop can end it.
    if (!run(kIp, {"link", "add", server.name, "type", "wireguard"}, nullptr)) {
        server.userspace = std::make_unique<QProcess>();
        server.userspace->setStandardOutputFile(QProcess::nullDevice());
        server.userspace->setStandardErrorFile(QProcess::nullDevice());
        server.userspace->start(kWireGuardGo, {QStringLiteral("-f"), server.name});
        if (!server.userspace->waitForStarted(5000)) {
            *error = QStringLiteral("wireguard-go could not be started: %1")
                         .arg(server.userspace->errorString());
            return false;
        }
        // The wait gives up after 5 seconds without an error of its own; the wg call below then
        // fails and reports it.
        QElapsedTimer t;
        t.start();
        // The interface and wg's control socket appear a moment after the start.
        while (!QFileInfo::exists(QStringLiteral("/var/run/wireguard/%1.sock").arg(server.name)) &&
               t.elapsed() < 5000)
            QThread::msleep(20);
    }
    const QString address4 = QStringLiteral("10.%1.0.1/16").arg(server.subnet);
    const QString address6 = QStringLiteral("fd74:6176:%1::1/48").arg(server.subnet, 0, 16);
    // The private key goes in on standard input, never on a command line.
    if (!run(kWg,
             {"set", server.name, "listen-port", QString::number(server.port), "private-key",
              "/dev/stdin"},
             error, privateKey.toLatin1() + '\n') ||
        !run(kIp, {"address", "add", address4, "dev", server.name}, error))
        return false;
    // IPv6 is welcome but not needed: a namespace may have it switched off.
    run(kIp, {"-6", "address", "add", address6, "dev", server.name}, nullptr);
    // The link goes up last, when key, port and IPv4 address are in place.
    return run(kIp, {"link", "set", server.name, "up"}, error);
}

bool WireGuardServers::start(Database& db, QString* error) {
    for (const QString& tool : {kIp, kWg}) {
        if (!QFileInfo(tool).isExecutable()) {
            *error =
                QStringLiteral("%1 is missing (install wireguard-tools and iproute2)").arg(tool);
            return false;
        }
    }
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT id, subnet, private_key FROM servers WHERE status = 'online' AND "
                       "wireguard_ready = 1 ORDER BY id"));
    QList<QPair<std::shared_ptr<Server>, QString>> wanted;
    while (q.next()) {
        auto s = std::make_shared<Server>();
        s->id = q.value(0).toLongLong();
        s->subnet = q.value(1).toInt();
        // Each server needs its own port on this machine: id 3 listens on 51823. The sum stays
        // within the port range up to id 13715.
        s->port = 51820 + int(s->id);
        s->name = interfaceName(s->id);
        wanted.append({s, q.value(2).toString()});
    }
    for (auto& [server, key] : wanted) {
        // Entered before bringUp, so that stop can also reach a server whose interface was only
        // half set up.
        servers_.insert(server->id, server);
        if (!bringUp(*server, key, error)) {
            *error = QStringLiteral("%1: %2").arg(server->name, *error);
            stop();
            return false;
        }
    }
    current = this;
    QSqlQuery peers = db.exec(QStringLiteral("SELECT server_id, public_key, host FROM peers"));
    while (peers.next()) {
        if (!setPeer(peers.value(0).toLongLong(), peers.value(1).toString(), peers.value(2).toInt(),
                     {})) {
            *error = QStringLiteral("a stored peer could not be added");
            stop();
            return false;
        }
    }
    return true;
}

void WireGuardServers::stop() {
    // Only the registered object clears the pointer, so stopping another one leaves it in place.
    if (current == this)
        current = nullptr;
    for (auto& server : servers_) {
        if (interfaceExists(server->name))
            run(kIp, {"link", "delete", "dev", server->name}, nullptr);
        if (server->userspace && server->userspace->state() != QProcess::NotRunning) {
            server->userspace->terminate();
            if (!server->userspace->waitForFinished(3000)) {
                server->userspace->kill();
                server->userspace->waitForFinished(2000);
            }
        }
    }
    servers_.clear();
}

QString WireGuardServers::endpoint(qint64 serverId) const {
    auto it = servers_.find(serverId);
    if (it == servers_.end())
        return {};
    return QStringLiteral("%1:%2").arg(host_).arg((*it)->port);
}

bool WireGuardServers::setPeer(qint64 serverId, const QString& publicKey, int host,
                               const QString& oldKey) {
    auto it = servers_.find(serverId);
    if (it == servers_.end())
        return false;
    const Server& s = **it;
    // Without this the old key would stay on the interface as a peer after a key change. The
    // result is ignored, as only adding the new key decides success. start passes no old key.
    if (!oldKey.isEmpty() && oldKey != publicKey)
        run(kWg, {"set", s.name, "peer", oldKey, "remove"}, nullptr);
    return run(kWg,
               {"set", s.name, "peer", publicKey, "allowed-ips", peerAllowedIps(s.subnet, host)},
               nullptr);
}

bool WireGuardServers::removePeer(qint64 serverId, const QString& publicKey) {
    auto it = servers_.find(serverId);
    if (it == servers_.end())
        return true;
    // "wg" answers success for a key the interface does not hold.
    return run(kWg, {"set", (*it)->name, "peer", publicKey, "remove"}, nullptr);
}

std::optional<qint64> WireGuardServers::serverOfTunnelAddress(const QHostAddress& address) const {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    for (const auto& s : servers_) {
        if (mapped && (v4 >> 16) == ((10u << 8) | quint32(s->subnet)))
            return s->id;
        if (!mapped && address.protocol() == QAbstractSocket::IPv6Protocol &&
            address.isInSubnet(QHostAddress(QStringLiteral("fd74:6176:%1::").arg(s->subnet, 0, 16)),
                               48))
            return s->id;
    }
    return std::nullopt;
}
