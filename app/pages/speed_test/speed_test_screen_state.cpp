/*
 * Runs a speed test once the user confirms it, and gives the page its live readings, final figures
 * and earlier results. The run measures ping, download and upload in that order, saves the rounded
 * figures through the app and then reloads the history. setApp has to come first, because it makes
 * the client that both run and loadHistory use. m_phase decides which throughput readings count,
 * and m_running keeps a second run from starting beside the first.
 */
#include "speed_test_screen_state.h"

#include <QJsonDocument>

#include <chrono>
#include <cmath>

SpeedTestScreenState::SpeedTestScreenState(QObject* parent) : QObject(parent) {}

// The page's transfers end with it; a test waiting on them ends through its error path
// and, the page being gone, shows nothing.
SpeedTestScreenState::~SpeedTestScreenState() = default;

void SpeedTestScreenState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { emit phaseChanged(); }))
        return;
    // Dropping the client also clears the QPointer that a run under way holds to it. With a null
    // app none replaces it, and run and loadHistory return at once.
    m_test.reset();
    if (app) {
        QPointer<AppState> held(app);
        // The token is looked up at each call, so the client picks up a token that changes later.
        // Without an app or a token it gets an empty one.
        m_test = std::make_unique<SpeedTest>(app->api.baseUrl, [held] {
            return held && held->api.token ? held->api.token->toUtf8() : QByteArray();
        });
        connect(m_test.get(), &SpeedTest::throughput, this, &SpeedTestScreenState::onThroughput);
    }
    emit appChanged();
}

QString SpeedTestScreenState::phase() const {
    if (!m_app)
        return {};
    switch (m_phase) {
    case Phase::Ping:
        return m_app.t(QStringLiteral("Ping"));
    case Phase::Download:
        return m_app.t(QStringLiteral("Download"));
    case Phase::Upload:
        return m_app.t(QStringLiteral("Upload"));
    case Phase::None:
        break;
    }
    return {};
}

QString SpeedTestScreenState::liveText() const {
    const bool measuring = m_phase == Phase::Download || m_phase == Phase::Upload;
    // Outside the two transfer phases this gives a dash. A transfer that has no reading yet shows
    // "0.0", since setPhase puts m_live at 0.
    return figureText(measuring ? std::optional<double>(m_live) : std::nullopt);
}

QString SpeedTestScreenState::figureText(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return QStringLiteral("–");
    // 9.46 becomes "9.5" and 48.7 becomes "49". The limit is tested before rounding, so 9.97
    // becomes "10.0".
    return QString::number(*value, 'f', *value < 10 ? 1 : 0);
}

QJsonObject SpeedTestScreenState::saveBody(double download, double upload, double ping,
                                           double jitter) {
    // Rounds through text and back, so the body carries a number: 48.237 is sent as 48.24. A ping
    // of 20.5 is sent as 21.
    const auto twoDecimals = [](double mbps) { return QString::number(mbps, 'f', 2).toDouble(); };
    // std::llround rounds halves away from zero.
    return QJsonObject{{QStringLiteral("download_mbps"), twoDecimals(download)},
                       {QStringLiteral("upload_mbps"), twoDecimals(upload)},
                       {QStringLiteral("ping_ms"), qint64(std::llround(ping))},
                       {QStringLiteral("jitter_ms"), qint64(std::llround(jitter))}};
}

QList<HistoryRow> SpeedTestScreenState::historyRows(const SpeedHistory& answer) {
    QList<HistoryRow> rows;
    for (const SpeedResult& r : answer.results)
        rows << HistoryRow{r.viaVpn,
                           QStringLiteral("↓ ") + r.download + QStringLiteral(" · ↑ ") + r.upload +
                               QStringLiteral(" Mbps · ") + r.ping + QStringLiteral(" ms"),
                           r.date, r.downloadMbps, r.uploadMbps};
    return rows;
}

QVariantList SpeedTestScreenState::historyList() const {
    QVariantList list;
    for (const HistoryRow& row : m_history)
        list.append(QVariant::fromValue(row));
    return list;
}

void SpeedTestScreenState::setPhase(Phase phase) {
    m_phase = phase;
    // Without this the upload would open with the last download reading. The samples stay, so the
    // chart keeps both directions of the run.
    m_live = 0;
    emit phaseChanged();
    emit liveChanged();
}

void SpeedTestScreenState::onThroughput(double mbps) {
    // A reading that arrives during the ping or after the transfers is dropped, so it cannot reach
    // the chart under the wrong direction.
    if (m_phase != Phase::Download && m_phase != Phase::Upload)
        return;
    m_live = mbps;
    m_samples << LiveSample{m_phase == Phase::Upload, mbps};
    emit liveChanged();
}

QCoro::Task<> SpeedTestScreenState::loadHistory() {
    QPointer<SpeedTestScreenState> self(this);
    if (!m_test)
        co_return;
    const QString query = QStringLiteral("mode=history");
    // A TransferError is swallowed and the old list stays. When run calls this after saving, such
    // a failure therefore does not report a finished test as stopped.
    try {
        const QByteArray text = co_await m_test->get(query);
        if (!self)
            co_return;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // A failed or malformed answer leaves the list as it was.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            co_return;
        m_history = historyRows(SpeedHistory::read(doc.object()));
        emit historyChanged();
    } catch (const TransferError&) {
    }
}

namespace {
// What a transfer's failure says after "The speed test stopped: ".
QString describe(const AppState* app, TransferError::Reason reason) {
    switch (reason) {
    case TransferError::Reason::Unreachable:
        return app->t(QStringLiteral("Could not reach the test server. Check your connection."));
    case TransferError::Reason::ConnectTimeout:
        return app->t(QStringLiteral("The connection took too long to open."));
    case TransferError::Reason::Stalled:
        return app->t(QStringLiteral("The network stopped sending data."));
    case TransferError::Reason::BadAnswer:
        return app->t(QStringLiteral("The test server sent an answer that cannot be read."));
    case TransferError::Reason::Aborted:
        break;
    }
    return app->t(QStringLiteral("The test was stopped."));
}
} // namespace

QCoro::Task<> SpeedTestScreenState::run() {
    QPointer<SpeedTestScreenState> self(this);
    if (!m_app || !m_test || m_running)
        co_return;
    auto answer = m_confirm.ask();
    emit confirmRequested();
    const std::optional<QVariant> confirmed = co_await answer;
    // m_running is set only after the answer, so it is tested again here in case another run began
    // while the question was open.
    if (!self || !self->m_app || !confirmed || !confirmed->toBool() || m_running)
        co_return;
    QPointer<AppState> app = m_app.get();
    // The page drops its client when its app changes: the run then ends as if stopped.
    QPointer<SpeedTest> test = m_test.get();
    // Called afresh before each measurement. If the client has gone when the download is due, this
    // throws Aborted, and the toast ends with "The test was stopped." as long as the app still
    // exists.
    const auto client = [&test]() -> SpeedTest& {
        if (!test)
            throw TransferError(TransferError::Reason::Aborted);
        return *test;
    };
    const SpeedTest::Timings timings = test->timings();

    m_running = true;
    // Old figures go before the first measurement, so a run that stops early shows only what it
    // measured itself.
    m_ping.reset();
    m_jitter.reset();
    m_download.reset();
    m_upload.reset();
    m_result = {};
    m_samples.clear();
    emit runningChanged();
    emit figuresChanged();
    try {
        setPhase(Phase::Ping);
        const PingFigures ping = co_await client().ping(10);
        if (!self)
            co_return;
        m_ping = ping.ping;
        m_jitter = ping.jitter;
        emit figuresChanged();

        setPhase(Phase::Download);
        const double download = co_await client().measure(
            SpeedTest::downloadWorkers, timings.download, SpeedTest::Direction::Download);
        if (!self)
            co_return;
        m_download = download;
        emit figuresChanged();

        setPhase(Phase::Upload);
        const double upload = co_await client().measure(SpeedTest::uploadWorkers, timings.upload,
                                                        SpeedTest::Direction::Upload);
        if (!self)
            co_return;
        m_upload = upload;
        // The transfers are over, so the live figure goes back to a dash while the result is
        // saved. m_running stays true until the history has been reloaded.
        setPhase(Phase::None);
        emit figuresChanged();

        const QJsonObject body = saveBody(download, upload, ping.ping, ping.jitter);
        const QString endpoint = QStringLiteral("speedtest?mode=save");
        if (app) {
            const QJsonObject saved = co_await app->call(endpoint, body);
            if (!self)
                co_return;
            m_result = SpeedTestSaved::read(saved);
            emit figuresChanged();
            co_await loadHistory();
        }
    } catch (const ApiException& e) {
        if (self && app)
            emit self->toast(app->t(QStringLiteral("The speed test stopped")) +
                                 QStringLiteral(": ") + e.message,
                             true);
    } catch (const TransferError& e) {
        if (self && app)
            emit self->toast(app->t(QStringLiteral("The speed test stopped")) +
                                 QStringLiteral(": ") + describe(app, e.reason),
                             true);
    }
    if (!self)
        co_return;
    m_running = false;
    // An error caught in mid-phase leaves m_phase where it was, so it is put back here. After a
    // full run it is None already.
    setPhase(Phase::None);
    emit runningChanged();
}
