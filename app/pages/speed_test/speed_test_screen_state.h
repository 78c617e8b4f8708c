#pragma once

#include "answers/tools.h"
#include "core/log.h"
#include "history_row.h"
#include "live_sample.h"
#include "root/app_state.h"
#include "tools/speed_test.h"
#include "ui/page_call.h"
#include "ui/prompt.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The speed test page's logic: the confirmation, the ping, download and upload phases
// measured by its own SpeedTest, the saving of the result and the earlier results. The
// page's SpeedTest goes with it, so leaving the page ends every transfer at once.
class SpeedTestScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The phase under way, translated ("" between phases and when idle).
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    // The four figures as shown: "–" while absent.
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY figuresChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY figuresChanged)
    Q_PROPERTY(QString pingText READ pingText NOTIFY figuresChanged)
    Q_PROPERTY(QString jitterText READ jitterText NOTIFY figuresChanged)
    Q_PROPERTY(QString verdict READ verdict NOTIFY figuresChanged)
    // The throughput being measured now (Mbps), and what it was at each step of this
    // test: [{upload, mbps}], download first.
    Q_PROPERTY(double live READ live NOTIFY liveChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveChanged)
    // The measurement under way is the upload.
    Q_PROPERTY(bool uploading READ uploading NOTIFY phaseChanged)
    Q_PROPERTY(QList<LiveSample> liveSamples READ liveSamples NOTIFY liveChanged)
    // One `HistoryRow` an earlier result, as received.
    Q_PROPERTY(QVariantList history READ historyList NOTIFY historyChanged)

public:
    explicit SpeedTestScreenState(QObject* parent = nullptr);
    ~SpeedTestScreenState() override;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    bool running() const { return m_running; }
    QString phase() const;
    QString downloadText() const { return figureText(m_download); }
    QString uploadText() const { return figureText(m_upload); }
    QString pingText() const { return figureText(m_ping); }
    QString jitterText() const { return figureText(m_jitter); }
    QString verdict() const { return m_result.verdict; }
    double live() const { return m_live; }
    QString liveText() const;
    bool uploading() const { return m_phase == Phase::Upload; }
    QList<LiveSample> liveSamples() const { return m_samples; }
    const QList<HistoryRow>& history() const { return m_history; }
    QVariantList historyList() const;

    // "–" while absent; one decimal below 10, none from 10 up.
    static QString figureText(std::optional<double> value);
    // The body of the save call: Mbps to two decimals, ms rounded half away from zero.
    static QJsonObject saveBody(double download, double upload, double ping, double jitter);
    // The rows of a history answer.
    static QList<HistoryRow> historyRows(const SpeedHistory& answer);

    // The page's measuring client (tests shorten its timings and drive its clock).
    SpeedTest* speedTest() const { return m_test.get(); }

    QCoro::Task<> run();
    QCoro::Task<> loadHistory();

    Q_INVOKABLE void start() { startDetached(run(), lcApp, "speed test"); }
    Q_INVOKABLE void loadHistoryFromView() {
        startDetached(loadHistory(), lcApp, "speed test history");
    }
    // The answer to `confirmRequested`; closing the dialog is a no.
    Q_INVOKABLE void answerConfirm(bool yes) { m_confirm.answer(QVariant(yes)); }

signals:
    void appChanged();
    void runningChanged();
    void phaseChanged();
    void figuresChanged();
    void liveChanged();
    void historyChanged();
    void confirmRequested();
    void toast(const QString& text, bool error);

private:
    enum class Phase { None, Ping, Download, Upload };
    void setPhase(Phase phase);
    void onThroughput(double mbps);

    PageApp m_app;
    std::unique_ptr<SpeedTest> m_test;
    Prompt m_confirm;
    bool m_running = false;
    Phase m_phase = Phase::None;
    std::optional<double> m_ping, m_jitter, m_download, m_upload;
    SpeedTestSaved m_result;
    double m_live = 0;
    QList<LiveSample> m_samples;
    QList<HistoryRow> m_history;
};
