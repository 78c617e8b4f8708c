#include "tools/speed_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

using Reason = TransferError::Reason;

const char* TransferError::what() const noexcept {
    switch (reason) {
    case Reason::Unreachable:
        return "the speed test could not reach the service";
    case Reason::ConnectTimeout:
        return "the connection took too long to open";
    case Reason::Stalled:
        return "the transfer stopped moving";
    case Reason::BadAnswer:
        return "the answer was not readable HTTP";
    case Reason::Aborted:
        break;
    }
    return "the speed test was stopped";
}

PingFigures pingFigures(const QList<double>& samplesMs) {
    PingFigures figures;
    if (samplesMs.isEmpty())
        return figures;
    QList<double> sorted = samplesMs;
    std::sort(sorted.begin(), sorted.end());
    figures.ping = sorted[sorted.size() / 2];
    if (samplesMs.size() > 1) {
        double steps = 0;
        for (qsizetype i = 1; i < samplesMs.size(); ++i)
            steps += std::abs(samplesMs[i] - samplesMs[i - 1]);
        figures.jitter = steps / double(samplesMs.size() - 1);
    }
    return figures;
}

QByteArray speedTestPayload() {
    QByteArray payload(SpeedTest::uploadBytes, '\0');
    QRandomGenerator* random = QRandomGenerator::global();
    for (qsizetype i = 0; i < payload.size(); i += 4096)
        payload[i] = char(random->bounded(256));
    return payload;
}

namespace {

constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxKeptBytes = 4 * 1024 * 1024;

// Resumes the coroutine that waits on it once, from the event loop: never inside a
// socket's handler, whose objects the resumed coroutine may free. Copies share one state:
// GCC 12 may await a copy of an awaiter that is an lvalue.
class Waiter {
public:
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->handle = h; }
    void await_resume() const noexcept {}
    bool done() const { return m_state->done; }
    void complete() {
        if (m_state->done)
            return;
        m_state->done = true;
        if (auto h = std::exchange(m_state->handle, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> handle;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Where requests go: the service's host and the path of its speed-test resource.
struct Target {
    QString host;
    quint16 port = 80;
    bool tls = false;
    QByteArray hostHeader;
    QByteArray path; // "/…/api/speedtest?"

    explicit Target(const QUrl& base) {
        tls = base.scheme() == QLatin1String("https");
        host = base.host();
        const quint16 standard = tls ? 443 : 80;
        port = quint16(base.port(standard));
        const QHostAddress literal(host);
        hostHeader = literal.protocol() == QAbstractSocket::IPv6Protocol
                         ? "[" + host.toLatin1() + "]"
                         : QUrl::toAce(host);
        if (port != standard)
            hostHeader += ":" + QByteArray::number(port);
        path = base.path(QUrl::FullyEncoded).toLatin1();
        if (!path.endsWith('/'))
            path += '/';
        path += "api/speedtest?";
    }
};

// One HTTP/1.1 connection, kept alive between its requests, one request at a time. The
// body is handed over as it arrives (counted, or kept for small answers); the connect
// and stall time-outs end the exchange with a failure.
class HttpConnection : public QObject {
public:
    struct Handlers {
        bool keepBody = false;
        std::function<bool(qint64 bytes)> chunk; // false cancels the rest (the connection closes)
        std::function<void(qint64 bytes)> sent;  // of the request's body
        std::function<void(QByteArray body)> done;
        std::function<void(Reason)> failed;
    };

    HttpConnection(const Target& target, const SpeedTest::Timings& timings)
        : m_target(target), m_timings(timings) {
        m_connectTimer.setSingleShot(true);
        m_stallTimer.setSingleShot(true);
        QObject::connect(&m_connectTimer, &QTimer::timeout, this,
                         [this] { fail(Reason::ConnectTimeout); });
        QObject::connect(&m_stallTimer, &QTimer::timeout, this, &HttpConnection::checkStall);
    }
    ~HttpConnection() override { dropSocket(); }

    bool open() const { return m_socket != nullptr; }
    bool idle() const { return m_stage == Stage::Idle; }

    void request(QByteArray head, QByteArray body, Handlers handlers) {
        ++m_generation;
        m_head = std::move(head);
        m_body = std::move(body);
        m_h = std::move(handlers);
        m_retried = false;
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_reused = true;
            send();
        } else {
            m_reused = false;
            connectSocket();
        }
    }

    // Ends the exchange, if any, without a word to its handlers.
    void close() {
        ++m_generation;
        m_h = {};
        m_stage = Stage::Idle;
        m_connectTimer.stop();
        m_stallTimer.stop();
        dropSocket();
    }

private:
    enum class Stage { Idle, Connecting, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    void connectSocket() {
        dropSocket();
        m_stage = Stage::Connecting;
        QTcpSocket* socket = m_target.tls ? new QSslSocket : new QTcpSocket;
        m_socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadable);
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onWritten);
        QObject::connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::onClosed);
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, &HttpConnection::onClosed);
        m_connectTimer.start(m_timings.connectTimeout);
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            QObject::connect(tls, &QSslSocket::encrypted, this, &HttpConnection::onConnected);
            tls->connectToHostEncrypted(m_target.host, m_target.port);
        } else {
            QObject::connect(socket, &QTcpSocket::connected, this, &HttpConnection::onConnected);
            socket->connectToHost(m_target.host, m_target.port);
        }
    }

    // Restarting a timer for every chunk costs more than reading a clock: the stall timer
    // looks at the last activity when it fires.
    void touch() { m_activity.start(); }
    void checkStall() {
        const qint64 quiet = m_activity.elapsed();
        const qint64 limit = m_timings.stallTimeout.count();
        if (quiet >= limit)
            return fail(Reason::Stalled);
        m_stallTimer.start(std::chrono::milliseconds(limit - quiet));
    }

    void onConnected() {
        m_connectTimer.stop();
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        send();
    }

    void send() {
        m_stage = Stage::Head;
        m_answerStarted = false;
        m_kept.clear();
        m_written = 0;
        touch();
        m_stallTimer.start(m_timings.stallTimeout);
        m_socket->write(m_head);
        if (!m_body.isEmpty())
            m_socket->write(m_body);
    }

    void onWritten(qint64 bytes) {
        if (m_stage == Stage::Idle || m_stage == Stage::Connecting)
            return;
        touch();
        const qint64 before = std::max<qint64>(0, m_written - m_head.size());
        m_written += bytes;
        const qint64 after = std::max<qint64>(0, m_written - m_head.size());
        if (after > before && m_h.sent)
            m_h.sent(after - before);
    }

    void onReadable() {
        const quint64 generation = m_generation;
        while (m_socket && m_generation == generation && m_socket->bytesAvailable() > 0) {
            if (m_stage == Stage::Idle || m_stage == Stage::Connecting)
                return; // nothing asked: left for the next request to refuse
            m_answerStarted = true;
            touch();
            switch (m_stage) {
            case Stage::Head:
            case Stage::Trailer:
            case Stage::ChunkSize:
            case Stage::ChunkEnd:
                if (!m_socket->canReadLine()) {
                    if (m_socket->bytesAvailable() > kMaxHeadBytes)
                        fail(Reason::BadAnswer);
                    return;
                }
                line(m_socket->readLine(kMaxHeadBytes + 1));
                break;
            case Stage::Body:
            case Stage::ChunkData:
                take();
                break;
            case Stage::Idle:
            case Stage::Connecting:
                break;
            }
        }
    }

    // One line of the head, of a chunk's size or end, or of the trailer.
    void line(const QByteArray& raw) {
        m_headBytes += raw.size();
        if (m_headBytes > kMaxHeadBytes)
            return fail(Reason::BadAnswer);
        const QByteArray text = raw.trimmed();
        switch (m_stage) {
        case Stage::Head:
            if (m_status == 0) {
                if (text.isEmpty() && m_headBytes <= 2)
                    return; // a stray line end before the answer
                return statusLine(text);
            }
            if (!text.isEmpty())
                return header(text);
            return headEnded();
        case Stage::ChunkSize: {
            bool ok = false;
            const qint64 size = text.split(';').constFirst().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return fail(Reason::BadAnswer);
            m_headBytes = 0;
            m_remaining = size;
            m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
            return;
        }
        case Stage::ChunkEnd:
            if (!text.isEmpty())
                return fail(Reason::BadAnswer);
            m_stage = Stage::ChunkSize;
            return;
        case Stage::Trailer:
            if (text.isEmpty())
                finish();
            return;
        default:
            return;
        }
    }

    void statusLine(const QByteArray& text) {
        const QList<QByteArray> parts = text.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        if (!text.startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
            return fail(Reason::BadAnswer);
        m_status = status;
        m_http10 = text.startsWith("HTTP/1.0");
        m_length = -1;
        m_chunked = false;
        m_keepAlive = !m_http10;
    }

    void header(const QByteArray& text) {
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            return fail(Reason::BadAnswer);
        const QByteArray name = text.left(colon).trimmed().toLower();
        const QByteArray value = text.mid(colon + 1).trimmed().toLower();
        if (name == "content-length") {
            bool ok = false;
            m_length = value.toLongLong(&ok);
            if (!ok || m_length < 0)
                return fail(Reason::BadAnswer);
        } else if (name == "transfer-encoding") {
            m_chunked = value.contains("chunked");
        } else if (name == "connection") {
            if (value.contains("close"))
                m_keepAlive = false;
            else if (value.contains("keep-alive"))
                m_keepAlive = true;
        }
    }

    void headEnded() {
        const int status = std::exchange(m_status, 0);
        m_headBytes = 0;
        if (status < 200)
            return; // an interim answer: the real one follows
        if (status == 204 || status == 304 || (!m_chunked && m_length == 0))
            return finish();
        if (m_chunked) {
            m_stage = Stage::ChunkSize;
        } else {
            m_stage = Stage::Body;
            m_remaining = m_length; // -1: the body ends when the server closes
            if (m_length < 0)
                m_keepAlive = false;
        }
    }

    // Body bytes from the socket: kept or dropped, and counted.
    void take() {
        // Only what is there: a length the server announces allocates nothing.
        const qint64 available = m_socket->bytesAvailable();
        const qint64 want = m_remaining < 0 ? available : std::min(available, m_remaining);
        qint64 got = 0;
        if (m_h.keepBody) {
            const QByteArray part = m_socket->read(want);
            got = part.size();
            if (m_kept.size() + got > kMaxKeptBytes)
                return fail(Reason::BadAnswer);
            m_kept += part;
        } else {
            got = m_socket->skip(want);
        }
        if (got <= 0)
            return;
        if (m_remaining > 0)
            m_remaining -= got;
        const quint64 generation = m_generation;
        if (m_h.chunk && !m_h.chunk(got)) {
            if (m_generation != generation)
                return;
            // The rest of this body is not wanted: only a new connection is clean again.
            auto h = std::exchange(m_h, {});
            close();
            if (h.done)
                h.done({});
            return;
        }
        if (m_generation != generation)
            return;
        if (m_remaining != 0)
            return;
        if (m_stage == Stage::ChunkData)
            m_stage = Stage::ChunkEnd;
        else
            finish();
    }

    void finish() {
        m_stage = Stage::Idle;
        m_stallTimer.stop();
        // A body still going out when the answer came would spoil the next request.
        if (!m_keepAlive || (m_socket && m_socket->bytesToWrite() > 0))
            dropSocket();
        auto h = std::exchange(m_h, {});
        ++m_generation;
        if (h.done)
            h.done(std::exchange(m_kept, {}));
    }

    void fail(Reason reason) {
        auto h = std::exchange(m_h, {});
        close();
        if (h.failed)
            h.failed(reason);
    }

    void onClosed() {
        if (!m_socket)
            return;
        if (m_stage == Stage::Idle) { // the server ended a kept-alive connection
            dropSocket();
            return;
        }
        // Whatever came before the close is read first.
        if (m_socket->bytesAvailable() > 0)
            onReadable();
        if (!m_socket || m_stage == Stage::Idle)
            return;
        if (m_stage == Stage::Body && m_remaining < 0)
            return finish();
        if (m_stage == Stage::Head && m_reused && !m_answerStarted && !m_retried) {
            // The server closed the kept-alive connection as the request went out: once more
            // on a new one.
            m_retried = true;
            connectSocket();
            return;
        }
        fail(Reason::Unreachable);
    }

    void dropSocket() {
        if (!m_socket)
            return;
        QTcpSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    Target m_target;
    const SpeedTest::Timings m_timings;
    QElapsedTimer m_activity;
    QTcpSocket* m_socket = nullptr;
    QTimer m_connectTimer, m_stallTimer;
    quint64 m_generation = 0;
    Stage m_stage = Stage::Idle;
    QByteArray m_head, m_body, m_kept;
    Handlers m_h;
    qint64 m_written = 0;
    qint64 m_headBytes = 0;
    int m_status = 0;
    bool m_http10 = false;
    qint64 m_length = -1;
    bool m_chunked = false;
    bool m_keepAlive = true;
    qint64 m_remaining = 0;
    bool m_reused = false;
    bool m_retried = false;
    bool m_answerStarted = false;
};

using Connection = std::unique_ptr<HttpConnection, LaterDelete>;

// Anything abort() has to end: a GET or a measurement.
struct Operation {
    virtual ~Operation() = default;
    virtual void abort(Reason reason) = 0;
    virtual int openConnections() const = 0;
};

} // namespace

struct SpeedTest::Core {
    explicit Core(const QUrl& base) : target(base) { steady.start(); }

    Target target;
    std::function<QByteArray()> token;
    std::function<qint64()> clock;
    Timings timings;
    QElapsedTimer steady;
    std::function<void(double)> onThroughput;
    // Pings and the history, one after another on one kept-alive connection.
    Connection control;
    std::set<Operation*> operations;
    bool closed = false; // the speed test went away: nothing new starts

    qint64 now() const { return clock ? clock() : steady.nsecsElapsed() / 1000; }

    QByteArray head(const QByteArray& method, const QString& query, qint64 bodyBytes = -1) const {
        QByteArray t = token ? token() : QByteArray();
        // A token is one visible ASCII word; anything else would break the header lines.
        if (std::any_of(t.begin(), t.end(),
                        [](char c) { return uchar(c) <= 0x20 || uchar(c) >= 0x7f; }))
            t.clear();
        QByteArray h = method + ' ' + target.path + QUrl::toPercentEncoding(query, "=&") +
                       " HTTP/1.1\r\nHost: " + target.hostHeader + "\r\n";
        h += "Authorization: Bearer " + t + "\r\nX-TavoVPN-Token: " + t + "\r\n";
        h += "Accept-Encoding: identity\r\n";
        if (bodyBytes >= 0)
            h += "Content-Type: application/octet-stream\r\nContent-Length: " +
                 QByteArray::number(bodyBytes) + "\r\n";
        return h + "\r\n";
    }
};

namespace {

using CorePtr = std::shared_ptr<SpeedTest::Core>;

struct GetOp : Operation {
    explicit GetOp(CorePtr core) : core(std::move(core)) { this->core->operations.insert(this); }
    ~GetOp() override {
        core->operations.erase(this);
        if (!waiter.done() && connection)
            connection->close();
    }

    void start(const QString& query) {
        if (core->closed) {
            error = Reason::Aborted;
            return waiter.complete();
        }
        if (!core->control)
            core->control.reset(new HttpConnection(core->target, core->timings));
        if (core->control->idle()) {
            connection = core->control.get();
        } else {
            own.reset(new HttpConnection(core->target, core->timings));
            connection = own.get();
        }
        HttpConnection::Handlers h;
        h.keepBody = true;
        h.done = [this](QByteArray answer) {
            finishedAt = core->now();
            body = std::move(answer);
            waiter.complete();
        };
        h.failed = [this](Reason reason) {
            error = reason;
            waiter.complete();
        };
        connection->request(core->head("GET", query), {}, std::move(h));
    }

    void abort(Reason reason) override {
        if (waiter.done())
            return;
        connection->close();
        error = reason;
        waiter.complete();
    }
    int openConnections() const override { return own && own->open() ? 1 : 0; }

    CorePtr core;
    HttpConnection* connection = nullptr;
    Connection own;
    QByteArray body;
    qint64 finishedAt = 0;
    std::optional<Reason> error;
    Waiter waiter;
};

struct Measurement : Operation {
    Measurement(CorePtr core, int workers, std::chrono::milliseconds duration, bool upload)
        : core(std::move(core)), workers(std::max(0, workers)), duration(duration), upload(upload) {
        this->core->operations.insert(this);
        hardBound.setSingleShot(true);
        QObject::connect(&hardBound, &QTimer::timeout, [this] { cutOff(); });
        QObject::connect(&progress, &QTimer::timeout, [this] { tick(); });
    }
    ~Measurement() override {
        core->operations.erase(this);
        for (auto& c : connections)
            c->close();
    }

    void start() {
        if (core->closed) {
            error = Reason::Aborted;
            ended = true;
            return waiter.complete();
        }
        const SpeedTest::Timings& t = core->timings;
        startedAt = core->now();
        warmUpEnd = startedAt + qint64(t.warmUp.count()) * 1000;
        end = startedAt + qint64(duration.count()) * 1000;
        counted = 0;
        if (upload)
            payload = speedTestPayload();
        head = upload ? core->head("POST", QStringLiteral("mode=upload"), payload.size())
                      : core->head(
                            "GET",
                            QStringLiteral("mode=download&bytes=%1").arg(SpeedTest::downloadBytes));
        window.push_back({startedAt, 0});
        hardBound.start(duration + t.overrun);
        progress.start(t.progressInterval);
        running = workers;
        inFlight.assign(size_t(workers), 0);
        for (int i = 0; i < workers; ++i)
            connections.emplace_back(new HttpConnection(core->target, core->timings));
        if (workers == 0)
            return allFinished();
        for (int i = 0; i < workers && !ended; ++i)
            next(i);
    }

    // A worker's step 1: the next transfer, or its end.
    void next(int i) {
        if (ended)
            return;
        if (core->now() >= end) {
            connections[i]->close();
            if (--running == 0)
                allFinished();
            return;
        }
        HttpConnection::Handlers h;
        if (upload) {
            inFlight[size_t(i)] = 0;
            h.sent = [this, i](qint64 bytes) {
                moved += bytes;
                inFlight[size_t(i)] += bytes;
            };
            h.done = [this, i](QByteArray) {
                inFlight[size_t(i)] = 0;
                if (core->now() > warmUpEnd)
                    counted += payload.size();
                next(i);
            };
        } else {
            h.chunk = [this](qint64 bytes) {
                const qint64 at = core->now();
                moved += bytes;
                if (at > warmUpEnd)
                    counted += bytes;
                return at <= end;
            };
            h.done = [this, i](QByteArray) { next(i); };
        }
        h.failed = [this](Reason reason) { fail(reason); };
        connections[i]->request(head, payload, std::move(h));
    }

    void allFinished() {
        finishedAt = core->now();
        stop();
    }

    // Long past the end, uploads still going out on a slow uplink are cut off: what they
    // sent counts, as a finished upload's bytes would, and the time runs until now.
    void cutOff() {
        if (ended)
            return;
        for (qint64 bytes : inFlight)
            counted += std::min<qint64>(bytes, payload.size()); // a resent body counts once
        allFinished();
    }

    void fail(Reason reason) {
        if (ended)
            return;
        error = reason;
        stop();
    }
    void abort(Reason reason) override { fail(reason); }

    void stop() {
        ended = true;
        hardBound.stop();
        progress.stop();
        for (auto& c : connections)
            c->close();
        waiter.complete();
    }

    int openConnections() const override {
        return int(std::count_if(connections.begin(), connections.end(),
                                 [](const Connection& c) { return c->open(); }));
    }

    // The live figure: what moved over the last window.
    void tick() {
        const qint64 at = core->now();
        window.push_back({at, moved});
        const qint64 span = qint64(core->timings.progressWindow.count()) * 1000;
        while (window.size() > 2 && window[1].first <= at - span)
            window.pop_front();
        const auto& [from, bytes] = window.front();
        if (at > from && core->onThroughput)
            core->onThroughput(double(moved - bytes) * 8 / double(at - from)); // bits per µs
    }

    double mbps() const {
        // Whole milliseconds from the warm-up's end until the last worker finished.
        const qint64 elapsedMs = (finishedAt - warmUpEnd) / 1000;
        if (elapsedMs <= 0)
            return 0;
        return double(counted) * 8 / (double(elapsedMs) / 1000) / 1e6;
    }

    CorePtr core;
    int workers;
    std::chrono::milliseconds duration;
    bool upload;
    qint64 startedAt = 0, warmUpEnd = 0, end = 0, finishedAt = 0;
    qint64 counted = 0; // bytes that count for the figure
    qint64 moved = 0;   // every byte, for the live figure
    int running = 0;
    bool ended = false;
    QByteArray payload, head;
    std::vector<Connection> connections;
    std::vector<qint64> inFlight; // body bytes sent of each worker's unfinished upload
    std::deque<std::pair<qint64, qint64>> window;
    QTimer hardBound, progress;
    std::optional<Reason> error;
    Waiter waiter;
};

struct Got {
    QByteArray body;
    qint64 finishedAt = 0;
};

QCoro::Task<Got> getTask(CorePtr core, QString query) {
    GetOp op(core);
    op.start(query);
    co_await op.waiter;
    if (op.error)
        throw TransferError(*op.error);
    co_return Got{std::move(op.body), op.finishedAt};
}

QCoro::Task<QByteArray> bodyTask(CorePtr core, QString query) {
    Got got = co_await getTask(std::move(core), std::move(query));
    co_return std::move(got.body);
}

QCoro::Task<PingFigures> pingTask(CorePtr core, int samples) {
    const QString query = QStringLiteral("mode=ping");
    QList<double> taken;
    for (int i = 0; i < samples; ++i) {
        const qint64 started = core->now();
        const Got got = co_await getTask(core, query);
        taken << double(got.finishedAt - started) / 1000;
    }
    co_return pingFigures(taken);
}

QCoro::Task<double> measureTask(CorePtr core, int workers, std::chrono::milliseconds duration,
                                bool upload) {
    Measurement m(std::move(core), workers, duration, upload);
    m.start();
    co_await m.waiter;
    if (m.error)
        throw TransferError(*m.error);
    co_return m.mbps();
}

} // namespace

SpeedTest::SpeedTest(QUrl base, std::function<QByteArray()> token, QObject* parent)
    : QObject(parent), m_core(std::make_shared<Core>(base)) {
    m_core->token = std::move(token);
    m_core->onThroughput = [this](double mbps) { emit throughput(mbps); };
}

SpeedTest::~SpeedTest() {
    m_core->onThroughput = nullptr;
    m_core->closed = true;
    abort();
    m_core->control.reset();
}

SpeedTest::Timings& SpeedTest::timings() {
    return m_core->timings;
}

void SpeedTest::setClock(std::function<qint64()> microseconds) {
    m_core->clock = std::move(microseconds);
}

QCoro::Task<QByteArray> SpeedTest::get(const QString& query) {
    return bodyTask(m_core, query);
}

QCoro::Task<PingFigures> SpeedTest::ping(int samples) {
    return pingTask(m_core, samples);
}

QCoro::Task<double> SpeedTest::measure(int workers, std::chrono::milliseconds duration,
                                       Direction direction) {
    return measureTask(m_core, workers, duration, direction == Direction::Upload);
}

void SpeedTest::abort() {
    const std::set<Operation*> open = m_core->operations;
    for (Operation* op : open)
        op->abort(Reason::Aborted);
    if (m_core->control)
        m_core->control->close();
}

int SpeedTest::openConnections() const {
    int n = m_core->control && m_core->control->open() ? 1 : 0;
    for (const Operation* op : m_core->operations)
        n += op->openConnections();
    return n;
}
