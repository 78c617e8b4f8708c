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
#include <memory>

// An HTTP/1.1 server on loopback that answers in steps and may move a fake clock: each step
// sets the clock (when it has a time) and then writes its bytes, a few milliseconds after the
// step before, so that the client reads every step on its own and sees the time the step
// set. An answer can also stop halfway (a stalled transfer), never come, or be raw bytes.
class StepHttpServer : public QObject {
public:
    struct Step {
        Step(qint64 atUs = -1, qint64 bytes = 0) : atUs(atUs), bytes(bytes) {}
        qint64 atUs;  // the clock's new value; -1 leaves it
        qint64 bytes; // of the body (zeros, or the answer's text)
    };
    struct Answer {
        Answer(QList<Step> steps = {}, bool complete = true, QByteArray text = {},
               QByteArray raw = {}, bool never = false)
            : steps(std::move(steps)), complete(complete), text(std::move(text)),
              raw(std::move(raw)), never(never) {}
        QList<Step> steps;
        bool complete = true; // false: Content-Length promises more than the steps send
        QByteArray text;      // the body of a one-step text answer ("pong", JSON)
        QByteArray raw;       // written as it is, instead of everything above
        bool never = false;   // no answer at all
    };
    struct Request : HttpRequest {
        int connection = 0; // 1 for the first connection accepted, and so on
    };

    std::function<Answer(const Request&)> handler = [](const Request&) {
        return Answer{{Step{}}, true, "ok"};
    };
    QList<Request> requests;
    int connections = 0; // accepted
    int open = 0;        // not closed yet
    qint64* clock = nullptr;
    int stepMs = 15;

    StepHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++open;
                const int id = ++connections;
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, id] { onData(s, id); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    --open;
                    m_buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
    }

    QUrl baseUrl() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
    }

    // A download answer of `bytes` zeros in one step at `atMs`.
    static Answer body(qint64 atMs, qint64 bytes) { return Answer{{Step{atMs * 1000, bytes}}}; }

private:
    void onData(QTcpSocket* s, int id) {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        while (std::optional<HttpRequest> request = takeHttpRequest(buf)) {
            Request r;
            static_cast<HttpRequest&>(r) = std::move(*request);
            r.connection = id;
            requests.append(r);
            answer(s, handler(r));
        }
    }

    void answer(QTcpSocket* s, const Answer& a) {
        if (a.never)
            return;
        QPointer<QTcpSocket> guard(s);
        if (!a.raw.isEmpty()) {
            s->write(a.raw);
            return;
        }
        qint64 total = 0;
        for (const Step& step : a.steps)
            total += step.bytes;
        const qint64 promised = a.complete ? total : total + 1024 * 1024;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 QByteArray::number(promised) + "\r\n\r\n");
        int delay = 0;
        for (const Step& step : a.steps) {
            delay += stepMs;
            const QByteArray bytes = a.text.isEmpty() ? QByteArray(step.bytes, '\0') : a.text;
            QTimer::singleShot(delay, this, [this, guard, step, bytes] {
                if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                    return;
                if (clock && step.atUs >= 0)
                    *clock = step.atUs;
                guard->write(bytes);
            });
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
