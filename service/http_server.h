#pragma once

#include "connection_gate.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

class Database;

// Counts accepted TCP connections, so that benchmarks can see whether clients reuse them; caps
// open connections (in all and per address) and puts a gate on each one it keeps.
class CountingTcpServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
    quint64 accepted() const { return accepted_; }

    ConnectionGate::Limits limits;
    ConnectionGate::TokenCheck signedIn;
    int maxConnections = 128;
    int maxPerAddress = 32;

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Forgets a connection once (closed, or given up for a newcomer).
    void release(const QString& source, QTcpSocket* socket);

    quint64 accepted_ = 0;
    int open_ = 0;
    // Open connections per source (an IPv4 address, an IPv6 /64), oldest first.
    QHash<QString, QList<QTcpSocket*>> bySource_;
};

// Routes POST /api/<name> to the endpoint handlers and wraps every answer in the envelope.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    ApiServer(Database& db, bool quiet, QObject* parent = nullptr);

    // Before listenLocal.
    void setConnectionLimits(int maxConnections, int idleSeconds, int requestSeconds);

    // Listens on `address` (127.0.0.1 unless told otherwise); returns the port, or 0 with a
    // message.
    quint16 listenLocal(quint16 port, QString* error,
                        const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Database& db_;
    bool quiet_;
    CountingTcpServer* tcp_ = nullptr;
    int maxConnections_ = 128;
    int idleSeconds_ = 30;
    int requestSeconds_ = 20;
};
