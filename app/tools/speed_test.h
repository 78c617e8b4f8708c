#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// What ended a transfer of the speed test; the page words it.
class TransferError : public std::exception {
public:
    enum class Reason {
        Unreachable,    // refused, reset, closed early, name not found, TLS failure
        ConnectTimeout, // no connection within the connect time-out
        Stalled,        // no byte moved either way within the stall time-out
        BadAnswer,      // not an HTTP/1.x answer, or one too large to keep
        Aborted,        // abort(), or the speed test went away
    };
    explicit TransferError(Reason reason) : reason(reason) {}
    const char* what() const noexcept override;
    Reason reason;
};

struct PingFigures {
    double ping = 0;   // ms: the middle sample (index n / 2 once sorted)
    double jitter = 0; // ms: mean absolute step between samples in the order taken
};
PingFigures pingFigures(const QList<double>& samplesMs);

// The upload body: 2 MiB of zeros with a random byte at every 4096th offset, so that
// nothing on the path can shrink it much; a new one for each measurement.
QByteArray speedTestPayload();

// The speed test's own HTTP/1.1 client and its measurements, apart from the service
// client: every worker owns one connection (so four workers are four TCP streams, as a
// reference tool runs them), bodies are counted as they arrive and never kept, and only
// the two token headers go with each request. Destroying it aborts every transfer at once;
// the tasks still waiting then fail with Reason::Aborted.
class SpeedTest : public QObject {
    Q_OBJECT

public:
    enum class Direction { Download, Upload };
    struct Timings {
        std::chrono::milliseconds warmUp{1000};
        std::chrono::milliseconds download{8000};
        std::chrono::milliseconds upload{7000};
        std::chrono::milliseconds connectTimeout{15000};
        // A transfer that moves no byte for this long has stalled.
        std::chrono::milliseconds stallTimeout{10000};
        // Slow but moving uploads may finish after the end; past this they are cut off and
        // count what they sent.
        std::chrono::milliseconds overrun{60000};
        // How often the live figure moves, and the window it averages over.
        std::chrono::milliseconds progressInterval{200};
        std::chrono::milliseconds progressWindow{1000};
    };
    static constexpr int downloadWorkers = 4;
    static constexpr int uploadWorkers = 3;
    static constexpr qint64 downloadBytes = 5 * 1024 * 1024;
    static constexpr qint64 uploadBytes = 2 * 1024 * 1024;

    // `base` is the service's address (ending in "/"); `token` is read at every request.
    SpeedTest(QUrl base, std::function<QByteArray()> token, QObject* parent = nullptr);
    ~SpeedTest() override;

    Timings& timings();
    // Microseconds on a steady clock; tests pass a clock they move themselves.
    void setClock(std::function<qint64()> microseconds);

    // GET `<base>api/speedtest?<query>`; the whole body (at most 4 MiB).
    QCoro::Task<QByteArray> get(const QString& query);
    // `samples` pings one after another, each timed from the request to its body's end.
    QCoro::Task<PingFigures> ping(int samples = 10);
    // Mbps of that direction over `duration`, with `workers` transfers at once; bytes of the
    // warm-up are not counted and its time is not part of the elapsed time.
    QCoro::Task<double> measure(int workers, std::chrono::milliseconds duration,
                                Direction direction);

    // Ends every open transfer now.
    void abort();
    // Connections open at this moment (workers' and the one for pings and history).
    int openConnections() const;

signals:
    // The throughput of the measurement under way, over the last progress window.
    void throughput(double mbps);

public:
    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
