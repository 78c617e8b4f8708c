#pragma once

#include "support/http_request.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// A tiny HTTP/1.1 server on loopback whose answers the test writes byte for byte:
// HTML pages, odd statuses, slow answers, and the request headers in their order.
class RawHttpServer : public QObject {
public:
    struct Answer {
        Answer(int status = 200, QByteArray body = {}) : status(status), body(std::move(body)) {}
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    using Request = HttpRequest;

    std::function<Answer(const Request&)> handler = [](const Request&) { return Answer{}; };
    QList<Request> requests;
    int connections = 0;

    RawHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QByteArray baseUrl() const {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/";
    }

private:
    void onData(QTcpSocket* s) {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        while (std::optional<Request> request = takeHttpRequest(buf)) {
            const Request& r = *request;
            requests.append(r);
            const Answer a = handler(r);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
            out += "Content-Type: " + a.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
            for (const auto& h : a.headers)
                out += h.first + ": " + h.second + "\r\n";
            out += "\r\n" + a.body;
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(a.delayMs, this, [guard, out] {
                if (guard)
                    guard->write(out);
            });
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
