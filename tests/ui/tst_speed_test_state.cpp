// The speed test page's logic, headless: the figures as shown, the saved values, the
// history, a short real test against the local service, and the ways a test ends early.
#include "app/state_fixture.h"
#include "app/step_http_server.h"
#include "local_service.h"
#include "pages/speed_test/speed_test_screen_state.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using Answer = StepHttpServer::Answer;
using Step = StepHttpServer::Step;

// Lets a table column hold an optional, so "no value" can be a row of its own, distinct from a
// measured 0.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// The page's question, answered as the test says.
void answerConfirm(SpeedTestScreenState* state, bool yes) {
    // The state is both sender and context, so the connection ends with it and the captured
    // pointer can't outlive its object. The answer is given inside the emission, before the signal
    // returns to the run, so this has to be connected before the run begins.
    QObject::connect(state, &SpeedTestScreenState::confirmRequested, state,
                     [state, yes] { state->answerConfirm(yes); });
}

void shorten(SpeedTestScreenState* state) {
    // This refers to the SpeedTest the state holds at this moment. The tests therefore set timings
    // after setApp and before the run; where a test swaps the app midway, it sets the time-out
    // again on the new one.
    SpeedTest::Timings& t = state->speedTest()->timings();
    t.warmUp = 200ms;
    t.download = 800ms;
    t.upload = 800ms;
}
} // namespace

class TestSpeedTestState : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    // Declared after the service and so destroyed before it: the app states go while the service
    // still exists. Within a test the page states are locals, gone before cleanup resets the
    // fixture.
    StateFixture f;

private slots:
    void initTestCase() {
        // One service serves the whole class, so what a test saves there stays for the next one.
        // Tests compare with a count taken beforehand, not with a fixed number.
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    void cleanup() { QVERIFY(f.reset()); }

    void figureText_data() {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << std::optional<double>() << QStringLiteral("–");
        QTest::newRow("0.26") << std::optional<double>(0.26) << QStringLiteral("0.3");
        QTest::newRow("9.46") << std::optional<double>(9.46) << QStringLiteral("9.5");
        // The number of decimals is chosen from the value before rounding: 9.97 is below 10, so it
        // keeps one decimal and becomes "10.0", while 10 itself has none and reads "10".
        QTest::newRow("just under 10") << std::optional<double>(9.97) << QStringLiteral("10.0");
        QTest::newRow("exactly 10") << std::optional<double>(10) << QStringLiteral("10");
        QTest::newRow("123.4") << std::optional<double>(123.4) << QStringLiteral("123");
        // A measured zero is a figure and gets its decimal; the dash is kept for the absent value.
        QTest::newRow("zero") << std::optional<double>(0) << QStringLiteral("0.0");
    }
    void figureText() {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, text);
        QCOMPARE(SpeedTestScreenState::figureText(value), text);
    }

    void saveBody_data() {
        QTest::addColumn<double>("download");
        QTest::addColumn<double>("ping");
        QTest::addColumn<double>("savedDownload");
        QTest::addColumn<int>("savedPing");
        // Speeds are saved to two decimals and times as whole numbers: 45.678 becomes 45.68 and
        // 12.4 becomes 12.
        QTest::newRow("two decimals") << 45.678 << 12.4 << 45.68 << 12;
        QTest::newRow("tiny") << 0.004 << 0.2 << 0.0 << 0;
        // Halves away from zero, not to the even neighbour.
        QTest::newRow("half up from even") << 1.0 << 12.5 << 1.0 << 13;
        QTest::newRow("a half") << 1.0 << 0.5 << 1.0 << 1;
        QTest::newRow("just under a half") << 1.0 << 11.49 << 1.0 << 11;
    }
    void saveBody() {
        QFETCH(double, download);
        QFETCH(double, ping);
        QFETCH(double, savedDownload);
        QFETCH(int, savedPing);
        // One value goes into both speeds and one into both times, so a single row shows that the
        // two fields of a pair are rounded alike. toInteger gives 0 for a number with a fraction,
        // so an unrounded 12.4 would not pass as 12.
        const QJsonObject body = SpeedTestScreenState::saveBody(download, download, ping, ping);
        QCOMPARE(body.value("download_mbps").toDouble(), savedDownload);
        QCOMPARE(body.value("upload_mbps").toDouble(), savedDownload);
        QCOMPARE(body.value("ping_ms").toInteger(), savedPing);
        QCOMPARE(body.value("jitter_ms").toInteger(), savedPing);
    }

    void parseHistory_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("lines"); // line | date | via VPN
        // The two speeds show that decimals appear as needed: 12.5 keeps its one, 3 gets none.
        const QByteArray entry = R"({"via_vpn": true, "download_mbps": 12.5, "upload_mbps": 3,
                                     "ping_ms": 20, "created_at": "2026-12-16 10:00"})";
        QTest::newRow("history") << QByteArray(R"({"history": [)" + entry + "]}")
                                 << QStringList{"↓ 12.5 · ↑ 3 Mbps · 20 ms|2026-12-16 10:00|1"};
        QTest::newRow("results when history is missing")
            << QByteArray(R"({"results": [)" + entry + "]}")
            << QStringList{"↓ 12.5 · ↑ 3 Mbps · 20 ms|2026-12-16 10:00|1"};
        QTest::newRow("neither") << QByteArray(R"({"ok": true})") << QStringList{};
        // Both the text "true" and the number 1 give a 0 in the last field. The second entry has
        // no date under either key, so its middle field is empty and the two bars meet.
        QTest::newRow("at when created_at is missing, nothing when both are; via_vpn exactly true")
            << QByteArray(R"({"history": [
                 {"via_vpn": "true", "download_mbps": 1, "upload_mbps": 0.25, "ping_ms": 300, "at": "jana"},
                 {"via_vpn": 1, "download_mbps": 2, "upload_mbps": 1, "ping_ms": 9}]})")
            << QStringList{"↓ 1 · ↑ 0.25 Mbps · 300 ms|jana|0", "↓ 2 · ↑ 1 Mbps · 9 ms||0"};
    }
    void parseHistory() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, lines);
        QStringList got;
        // Reading finds the list under whichever key it has; historyRows then makes the texts.
        // Joining line, date and flag into one string lets a single comparison cover the count,
        // the order and the three fields.
        const QList<HistoryRow> entries = SpeedTestScreenState::historyRows(
            SpeedHistory::read(QJsonDocument::fromJson(answer).object()));
        for (const HistoryRow& e : entries)
            got << e.line + "|" + e.date + "|" + (e.viaVpn ? "1" : "0");
        QCOMPARE(got, lines);
    }

    // Declined, the question leaves the page as it was and sends nothing.
    void declined() {
        StepHttpServer server;
        AppState* app = f.make(server.baseUrl());
        auto state = std::make_unique<SpeedTestScreenState>();
        state->setApp(app);
        answerConfirm(state.get(), false);
        QSignalSpy figures(state.get(), &SpeedTestScreenState::figuresChanged);
        await(state->run());
        QVERIFY(!state->running());
        // Figures are cleared only after a yes. If that happened before the question, a declined
        // run would signal a change and wipe the last result.
        QCOMPARE(figures.size(), 0);
        QCOMPARE(server.requests.size(), 0);
    }

    // A whole test, shortened: every figure, the verdict, the saved result in the history.
    void localService() {
        AppState* app = f.make(service->baseUrl());
        await(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                     QStringLiteral("demo12345")));
        auto state = std::make_unique<SpeedTestScreenState>();
        state->setApp(app);
        shorten(state.get());
        answerConfirm(state.get(), true);
        QSignalSpy toasts(state.get(), &SpeedTestScreenState::toast);
        QStringList phases;
        connect(state.get(), &SpeedTestScreenState::phaseChanged, this,
                [&] { phases << state->phase(); });
        // Every figure is cleared before the ping phase starts.
        QStringList atPing;
        connect(state.get(), &SpeedTestScreenState::phaseChanged, this, [&] {
            if (state->phase() == QLatin1String("Ping"))
                atPing << state->downloadText() + state->uploadText() + state->pingText() +
                              state->jitterText() + state->verdict();
        });
        await(state->loadHistory());
        // Counted after loading, since the list in a fresh state says nothing about what the
        // service already holds.
        const qsizetype before = state->history().size();

        // Twice: the second test starts from cleared figures.
        await(state->run());
        // Shows that the first run left figures behind. Without this, finding them blank in the
        // second ping phase would prove nothing.
        QVERIFY(state->downloadText() != QStringLiteral("–"));
        await(state->run());
        QCOMPARE(toasts.size(), 0);
        QVERIFY(!state->running());
        QCOMPARE(state->phase(), QString());
        // One entry for each run: four dashes for the four figures, with nothing after them
        // because the verdict is empty too.
        QCOMPARE(atPing, QStringList(2, QStringLiteral("––––")));
        QVERIFY(phases.contains("Ping") && phases.contains("Download") &&
                phases.contains("Upload"));
        for (const QString& text :
             {state->downloadText(), state->uploadText(), state->pingText(), state->jitterText()})
            QVERIFY2(text != QStringLiteral("–"), qPrintable(text));
        QVERIFY(!state->verdict().isEmpty());
        QVERIFY(!state->liveSamples().isEmpty());
        QCOMPARE(state->history().size(), before + 2);
        QVERIFY(state->history().first().line.startsWith("↓ "));
    }

    // A transfer that stops: the test ends by the stall time-out with the error toast, and
    // the figures measured before stay.
    void stalledTransfer() {
        StepHttpServer server;
        server.handler = [](const StepHttpServer::Request& r) {
            // The end of the path tells pings from transfers. Pings get a complete answer so that
            // phase can finish and leave a figure; the other requests get the answer that stalls.
            if (r.path.endsWith("mode=ping"))
                return Answer{{Step{-1, 4}}, true, "pong"};
            return Answer{{Step{-1, 1000}}, false};
        };
        AppState* app = f.make(server.baseUrl());
        auto state = std::make_unique<SpeedTestScreenState>();
        state->setApp(app);
        // Shortens the wait for the stall. It has to be set before the run starts.
        state->speedTest()->timings().stallTimeout = 300ms;
        answerConfirm(state.get(), true);
        QSignalSpy toasts(state.get(), &SpeedTestScreenState::toast);
        await(state->run());
        QCOMPARE(toasts.size(), 1);
        // The toast joins a fixed opening with the reason for the stop; its second argument marks
        // it as an error.
        QCOMPARE(toasts.first().at(0).toString(),
                 QStringLiteral("The speed test stopped: The network stopped sending data."));
        QCOMPARE(toasts.first().at(1).toBool(), true);
        QVERIFY(state->pingText() != QStringLiteral("–"));
        // The data that came before the stall does not count as a result: an interrupted phase
        // leaves its dash.
        QCOMPARE(state->downloadText(), QStringLiteral("–"));
        QVERIFY(!state->running());
        // Only the pings' connection stays, for the history.
        QCOMPARE(state->speedTest()->openConnections(), 1);
        // The client drops its connections at once, but the server learns of it later through the
        // event loop, so its count is waited for.
        QVERIFY(waitFor([&] { return server.open == 1; }));
    }

    // Leaving the page mid-test: no toast, and every transfer ends at once.
    void leftMidTest() {
        StepHttpServer server;
        server.handler = [](const StepHttpServer::Request& r) {
            if (r.path.endsWith("mode=ping"))
                return Answer{{Step{-1, 4}}, true, "pong"};
            return Answer{{Step{-1, 1000}}, false}; // downloads that go on and on
        };
        AppState* app = f.make(server.baseUrl());
        auto state = std::make_unique<SpeedTestScreenState>();
        state->setApp(app);
        answerConfirm(state.get(), true);
        int toasts = 0;
        connect(state.get(), &SpeedTestScreenState::toast, this, [&] { ++toasts; });
        // Started without awaiting, because the test has to act while the run is still under way.
        state->start();
        // The pings' connection and the four workers'.
        QVERIFY(waitFor(
            [&] { return state->phase() == QLatin1String("Download") && server.open == 5; }));
        QVERIFY(state->running());
        state.reset();
        QVERIFY(waitFor([&] { return server.open == 0; }));
        // The run was detached, so nobody holds its task. The counter shows that the coroutine
        // itself has ended, not just its connections.
        QVERIFY(waitFor([] { return detachedTasksRunning() == 0; }));
        QCOMPARE(toasts, 0);
    }

    // The page changes its client between two phases (its app changed as the ping figures
    // were drawn): the run ends as stopped; it neither measures with the client that is gone
    // nor goes on with the new one, which may well sit where the old one was.
    void clientReplacedBetweenPhases() {
        // Two servers, so the requests each one received tell which client the run used.
        StepHttpServer server, other;
        server.handler = [](const StepHttpServer::Request& r) {
            if (r.path.endsWith("mode=ping"))
                return Answer{{Step{-1, 4}}, true, "pong"};
            return Answer{{Step{-1, 1000}}, false};
        };
        other.handler = [](const StepHttpServer::Request&) {
            return Answer{{}, false, {}, {}, true};
        };
        AppState* app = f.make(server.baseUrl());
        AppState* otherApp = f.make(other.baseUrl());
        auto state = std::make_unique<SpeedTestScreenState>();
        state->setApp(app);
        answerConfirm(state.get(), true);
        connect(state.get(), &SpeedTestScreenState::figuresChanged, this, [&] {
            // Clearing the figures signals a change too, so the dash is ruled out first. The
            // second condition lets the swap happen once: afterwards app() is the other one, and
            // later signals do nothing.
            if (state->pingText() != QStringLiteral("–") && state->app() == app) {
                state->setApp(otherApp);
                // Should the run wrongly go on with the new client, this makes it end soon instead
                // of holding up the test.
                state->speedTest()->timings().stallTimeout = 300ms;
            }
        });
        QSignalSpy toasts(state.get(), &SpeedTestScreenState::toast);
        await(state->run());
        QVERIFY(!state->running());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(),
                 QStringLiteral("The speed test stopped: The test was stopped."));
        QVERIFY(state->pingText() != QStringLiteral("–"));
        QCOMPARE(state->downloadText(), QStringLiteral("–"));
        // A request of another kind here would mean that the download began on the old client.
        // as_const keeps the loop from detaching the list.
        for (const auto& r : std::as_const(server.requests))
            QVERIFY2(r.path.endsWith("mode=ping"), r.path.constData());
        QCOMPARE(other.requests.size(), 0);
        // Unlike after a stall, the pings' connection closes as well, because the client that
        // owned it is gone.
        QVERIFY(waitFor([&] { return server.open == 0; }));
    }
};

// Runs without a GUI but still creates an application object, which the awaits and timers need for
// their event loop.
QTEST_GUILESS_MAIN(TestSpeedTestState)
#include "tst_speed_test_state.moc"
