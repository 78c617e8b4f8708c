// The speed test's own client: its arithmetic and warm-up accounting over a fake clock that
// a stepping test server moves, what goes on the wire, stuck transfers, and a short run
// against the local service.
#include "app/state_fixture.h"
#include "app/step_http_server.h"
#include "local_service.h"
#include "tools/speed_test.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using Answer = StepHttpServer::Answer;
using Step = StepHttpServer::Step;

Q_DECLARE_METATYPE(QList<double>)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(QList<Answer>)

namespace {
const QByteArray token = "tok-123";

// The answers in the order the requests come.
void script(StepHttpServer& server, QList<Answer> answers) {
    auto queue = std::make_shared<QList<Answer>>(std::move(answers));
    server.handler = [queue](const StepHttpServer::Request&) {
        return queue->isEmpty() ? Answer{{}, false, {}, {}, true} : queue->takeFirst();
    };
}

// A payload as the upload sends it: 2 MiB, zero but at every 4096th byte.
bool payloadShaped(const QByteArray& body) {
    if (body.size() != 2 * 1024 * 1024)
        return false;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (i % 4096 != 0 && body[i] != '\0')
            return false;
    return true;
}
} // namespace

class TestSpeedTest : public QObject {
    Q_OBJECT

    qint64 clock = 0;
    std::unique_ptr<StepHttpServer> server;
    std::unique_ptr<SpeedTest> test;

    void useStepServer() {
        clock = 0;
        server = std::make_unique<StepHttpServer>();
        server->clock = &clock;
        test = std::make_unique<SpeedTest>(server->baseUrl(), [] { return token; });
        test->setClock([this] { return clock; });
    }

private slots:
    void cleanup() {
        test.reset();
        server.reset();
    }

    void ping_data() {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("ping");
        QTest::addColumn<double>("jitter");
        QTest::newRow("rising") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 6.0 << 1.0;
        QTest::newRow("all equal") << QList<double>(10, 20.0) << 20.0 << 0.0;
        // The first sample opens the connection: the sorted middle leaves it out, the steps
        // in the order taken do not.
        QTest::newRow("slow first, fractions")
            << QList<double>{50.5, 10, 12.25, 11, 13, 10, 12, 11, 14, 10} << 12.0 << 59.0 / 9;
        QTest::newRow("falling") << QList<double>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << 6.0 << 1.0;
    }
    // Each ping is timed from its request to its body's end; the server moves the clock.
    void ping() {
        QFETCH(QList<double>, samples);
        QFETCH(double, ping);
        QFETCH(double, jitter);
        useStepServer();
        QList<Answer> answers;
        qint64 at = 0;
        for (double ms : samples) {
            at += qint64(ms * 1000);
            answers << Answer{{Step{at, 4}}, true, "pong"};
        }
        script(*server, answers);

        const PingFigures figures = await(test->ping(10));
        QCOMPARE(figures.ping, ping);
        QVERIFY2(qFuzzyCompare(figures.jitter, jitter),
                 qPrintable(QString::number(figures.jitter)));

        // One kept-alive connection, and on it only what the resource needs.
        QCOMPARE(server->requests.size(), 10);
        QCOMPARE(server->connections, 1);
        const StepHttpServer::Request& r = server->requests.first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, QByteArray("/api/speedtest?mode=ping"));
        QList<QByteArray> names;
        for (const auto& h : r.headers)
            names << h.first.toLower();
        QCOMPARE(names, (QList<QByteArray>{"host", "authorization", "x-tavovpn-token",
                                           "accept-encoding"}));
        QCOMPARE(r.header("Authorization"), "Bearer " + token);
        QCOMPARE(r.header("X-TavoVPN-Token"), token);
        QCOMPARE(r.header("Accept-Encoding"), QByteArray("identity"));
    }

    void warmUpAccounting_data() {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("requests");
        const qint64 mib2 = 2 * 1024 * 1024;
        // Download over 8 s, upload over 7 s, a warm-up of 1 s; times in ms from the start.
        QTest::newRow("download: warm-up bytes left out, cancelled on the first chunk past the end")
            << false
            << QList<Answer>{Answer{{Step{500'000, 1000}, Step{1'000'000, 1000},
                                     Step{1'500'000, 2000}}},
                             Answer{{Step{8'000'000, 1000}, Step{8'001'000, 500}}, false}}
            << qint64(2000 + 1000 + 500) << qint64(7001) << 2;
        QTest::newRow("download: a body ending at the end starts no other")
            << false << QList<Answer>{Answer{{Step{1'500'000, 1000}, Step{8'000'000, 3000}}}}
            << qint64(4000) << qint64(7000) << 1;
        QTest::newRow("download: a body ending with the warm-up counts nothing")
            << false
            << QList<Answer>{StepHttpServer::body(200, 1000), StepHttpServer::body(1000, 5000),
                             Answer{{Step{8'500'000, 100}}, false}}
            << qint64(100) << qint64(7500) << 3;
        QTest::newRow("upload: counted when finished after the warm-up, in full past the end")
            << true
            << QList<Answer>{Answer{{Step{900'000, 2}}, true, "{}"},
                             Answer{{Step{1'001'000, 2}}, true, "{}"},
                             Answer{{Step{9'000'000, 2}}, true, "{}"}}
            << 2 * mib2 << qint64(8000) << 3;
        QTest::newRow("upload: finished exactly at the warm-up's end, not counted")
            << true
            << QList<Answer>{Answer{{Step{1'000'000, 2}}, true, "{}"},
                             Answer{{Step{7'000'000, 2}}, true, "{}"}}
            << mib2 << qint64(6000) << 2;
    }
    // One worker against scripted answers: what counts, and the time it counts over.
    void warmUpAccounting() {
        QFETCH(bool, upload);
        QFETCH(QList<Answer>, answers);
        QFETCH(qint64, counted);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, requests);
        useStepServer();
        script(*server, answers);
        const auto direction =
            upload ? SpeedTest::Direction::Upload : SpeedTest::Direction::Download;
        const auto duration = upload ? 7000ms : 8000ms;

        const double mbps = await(test->measure(1, duration, direction));
        const double expected = double(counted) * 8 / (double(elapsedMs) / 1000) / 1e6;
        QVERIFY2(qFuzzyCompare(1 + mbps, 1 + expected),
                 qPrintable(QStringLiteral("%1 Mbps, expected %2").arg(mbps).arg(expected)));
        QCOMPARE(server->requests.size(), requests);
        QCOMPARE(test->openConnections(), 0);
    }

    // Each measurement sends a payload of its own, as an octet stream.
    void uploadPayloadIsNewEachMeasurement() {
        useStepServer();
        script(*server, {Answer{{Step{9'000'000, 2}}, true, "{}"},
                         Answer{{Step{19'000'000, 2}}, true, "{}"}});
        await(test->measure(1, 7000ms, SpeedTest::Direction::Upload));
        clock = 10'000'000;
        await(test->measure(1, 7000ms, SpeedTest::Direction::Upload));
        QCOMPARE(server->requests.size(), 2);
        for (const auto& r : std::as_const(server->requests)) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.path, QByteArray("/api/speedtest?mode=upload"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
            QVERIFY(payloadShaped(r.body));
        }
        QVERIFY(server->requests[0].body != server->requests[1].body);
    }

    void stuckTransfersEnd_data() {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("reason");
        QTest::newRow("download stops halfway")
            << false << Answer{{Step{500'000, 1000}}, false} << 300 << 8000
            << int(TransferError::Reason::Stalled);
        QTest::newRow("upload never answered") << true << Answer{{}, false, {}, {}, true} << 300
                                               << 7000 << int(TransferError::Reason::Stalled);
    }
    void stuckTransfersEnd() {
        QFETCH(bool, upload);
        QFETCH(Answer, answer);
        QFETCH(int, stallMs);
        QFETCH(int, durationMs);
        QFETCH(int, reason);
        useStepServer();
        script(*server, {answer});
        test->timings().stallTimeout = std::chrono::milliseconds(stallMs);
        const auto direction =
            upload ? SpeedTest::Direction::Upload : SpeedTest::Direction::Download;

        QElapsedTimer real;
        real.start();
        try {
            await(test->measure(2, std::chrono::milliseconds(durationMs), direction));
            QFAIL("the measurement ended without an error");
        } catch (const TransferError& e) {
            QCOMPARE(int(e.reason), reason);
        }
        // Ended by its own limit (a fraction of a second here), not by the test's.
        QVERIFY(real.elapsed() < 5000);
        QCOMPARE(test->openConnections(), 0);
        QVERIFY(waitFor([&] { return server->open == 0; }));
    }

    // A slow uplink: an upload still going out long after the end is cut off at the hard
    // bound, and the measurement ends with a figure that counts what it sent, over the time
    // until the cut.
    void slowUploadIsCutOffAndCounted() {
        useStepServer();
        test->timings().warmUp = 100ms;
        test->timings().stallTimeout = 60s;
        test->timings().overrun = 300ms;
        const qint64 mib2 = 2 * 1024 * 1024;
        // One upload answered after the warm-up; the next one, sent in full, gets only the
        // head of an answer that moves the clock to the cut (the end, 200 ms, plus 300 ms).
        script(*server,
               {Answer{{Step{150'000, 2}}, true, "{}"}, Answer{{Step{500'000, 0}}, false}});

        QElapsedTimer real;
        real.start();
        const double mbps = await(test->measure(1, 200ms, SpeedTest::Direction::Upload));
        const double expected = double(2 * mib2) * 8 / 0.4 / 1e6;
        QVERIFY2(qFuzzyCompare(mbps, expected),
                 qPrintable(QStringLiteral("%1 Mbps, expected %2").arg(mbps).arg(expected)));
        QVERIFY(real.elapsed() < 5000);
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(test->openConnections(), 0);
        QVERIFY(waitFor([&] { return server->open == 0; }));
    }

    // Every form an HTTP/1.1 answer's body may take.
    void getReadsEachAnswerForm_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                << QByteArray("hello");
        QTest::newRow("chunked, with an extension and a trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3;x=y\r\nhel\r\nA\r\nlo, world!\r\n0\r\nX-Sum: 1\r\n\r\n")
            << QByteArray("hello, world!");
        QTest::newRow("until closed")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nbye") << QByteArray("bye");
        QTest::newRow("interim answer first")
            << QByteArray(
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << QByteArray("ok");
        // The status is not looked at: an error's body is an answer like another.
        QTest::newRow("error status")
            << QByteArray("HTTP/1.1 500 X\r\nContent-Length: 4\r\n\r\noops") << QByteArray("oops");
    }
    void getReadsEachAnswerForm() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, body);
        useStepServer();
        server->handler = [raw](const StepHttpServer::Request&) {
            return Answer{{}, true, {}, raw};
        };
        if (raw.startsWith("HTTP/1.0")) // the end of the body is the end of the connection
            server->handler = [this, raw](const StepHttpServer::Request&) {
                QTimer::singleShot(50, server.get(), [this] {
                    for (auto* s : server->findChildren<QTcpSocket*>())
                        s->disconnectFromHost();
                });
                return Answer{{}, true, {}, raw};
            };
        QCOMPARE(await(test->get(QStringLiteral("mode=history"))), body);
    }

    void badAnswersFail_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        QTest::newRow("endless head")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(70000, 'a');
    }
    void badAnswersFail() {
        QFETCH(QByteArray, raw);
        useStepServer();
        server->handler = [raw](const StepHttpServer::Request&) {
            return Answer{{}, true, {}, raw};
        };
        try {
            await(test->get(QStringLiteral("mode=history")));
            QFAIL("a bad answer was read");
        } catch (const TransferError& e) {
            QCOMPARE(e.reason, TransferError::Reason::BadAnswer);
        }
        QVERIFY(waitFor([&] { return server->open == 0; }));
    }

    // Destroying the client mid-measurement fails the waiting task and closes everything.
    void destroyedMidMeasurement() {
        useStepServer();
        script(*server,
               {Answer{{Step{500'000, 1000}}, false}, Answer{{Step{500'000, 1000}}, false}});
        bool failed = false;
        TransferError::Reason reason{};
        auto runner = [&]() -> QCoro::Task<> {
            try {
                co_await test->measure(2, 8000ms, SpeedTest::Direction::Download);
            } catch (const TransferError& e) {
                reason = e.reason;
            }
            failed = true;
        };
        auto task = runner();
        QVERIFY(waitFor([&] { return server->open == 2 && clock == 500'000; }));
        test.reset();
        QVERIFY(waitFor([&] { return failed; }));
        QCOMPARE(reason, TransferError::Reason::Aborted);
        QVERIFY(waitFor([&] { return server->open == 0; }));
    }

    // A short real run: one connection a worker, kept for all of its transfers.
    void localService() {
        LocalService service;
        QVERIFY2(service.start(), service.output().constData());
        StateFixture f;
        AppState* app = f.make(service.baseUrl());
        await(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                     QStringLiteral("demo12345")));
        // A manager of its own each time: that is one more connection to count.
        auto accepted = [&] {
            QNetworkAccessManager nam;
            std::unique_ptr<QNetworkReply> r(
                nam.get(QNetworkRequest(service.baseUrl().resolved(QUrl("debug/connections")))));
            await(qCoro(r.get()).waitForFinished());
            return QJsonDocument::fromJson(r->readAll()).object().value("connections").toInt();
        };
        SpeedTest real(service.baseUrl(), [app] { return app->api.token->toUtf8(); });
        real.timings().warmUp = 200ms;
        int moves = 0;
        connect(&real, &SpeedTest::throughput, this, [&](double mbps) { moves += mbps > 0; });

        const PingFigures ping = await(real.ping(10));
        QVERIFY(ping.ping > 0);
        int before = accepted();
        const double down = await(real.measure(4, 900ms, SpeedTest::Direction::Download));
        QCOMPARE(accepted() - before, 4 + 1); // the workers' and the count's own
        before = accepted();
        const double up = await(real.measure(3, 900ms, SpeedTest::Direction::Upload));
        QCOMPARE(accepted() - before, 3 + 1);
        QVERIFY2(down > 1 && up > 1, qPrintable(QStringLiteral("%1 / %2").arg(down).arg(up)));
        QVERIFY(moves > 0);
        // The pings' connection stays for the history; the workers' are gone.
        QCOMPARE(real.openConnections(), 1);
        QVERIFY(QJsonDocument::fromJson(await(real.get(QStringLiteral("mode=history"))))
                    .object()
                    .value("history")
                    .isArray());
        QVERIFY(f.reset());
    }
};

QTEST_GUILESS_MAIN(TestSpeedTest)
#include "tst_speed_test.moc"
