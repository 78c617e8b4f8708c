#pragma once

#include "api/api.h"
#include "api/server.h"
#include "core/safe_store.h"
#include "vpn/engine.h"

#include <QCoro/QCoroQmlTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The one change-notifying state object of the client. Operations live in the
// folder of their concern (api/ for account, servers and plan; vpn/ for connections).
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created by the program")

    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString firstScreen READ firstScreen NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY changed)
    Q_PROPERTY(QString threatLevel READ threatLevel NOTIFY changed)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
    Q_PROPERTY(QVariantMap plan READ planMap NOTIFY changed)
    Q_PROPERTY(QVariant trial READ trialValue NOTIFY changed)
    Q_PROPERTY(QVariant free READ freeValue NOTIFY changed)
    Q_PROPERTY(QVariant streak READ streakValue NOTIFY changed)
    Q_PROPERTY(QVariantList servers READ serverList NOTIFY changed)
    Q_PROPERTY(QVariantList recentServerIds READ recentServerIdList NOTIFY changed)
    Q_PROPERTY(QVariant chosenServerId READ chosenServerIdValue NOTIFY changed)
    Q_PROPERTY(QString status READ statusName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusTextValue NOTIFY changed)
    Q_PROPERTY(QString error READ errorValue NOTIFY changed)
    Q_PROPERTY(QString notice READ noticeValue NOTIFY changed)
    Q_PROPERTY(QVariant connectedServer READ connectedServerValue NOTIFY changed)
    Q_PROPERTY(QDateTime connectedAt READ connectedAtValue NOTIFY changed)
    Q_PROPERTY(double rx READ rx NOTIFY changed)
    Q_PROPERTY(double tx READ tx NOTIFY changed)
    Q_PROPERTY(QDateTime sessionEnd READ sessionEndValue NOTIFY changed)
    Q_PROPERTY(bool endingSoon READ endingSoon NOTIFY changed)
    Q_PROPERTY(int freeChoicesRequest READ freeChoicesRequest NOTIFY changed)
    Q_PROPERTY(QString freeChoicesReason READ freeChoicesReason NOTIFY changed)
    Q_PROPERTY(QVariantMap parental READ parentalMap NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersionText NOTIFY changed)
    Q_PROPERTY(QVariant appUpdate READ appUpdateValue NOTIFY changed)
    Q_PROPERTY(bool elevated READ elevated NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrlText CONSTANT)
    // Getters over the account (plan, servers, parental).
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(bool canBlockAds READ canBlockAds NOTIFY changed)
    Q_PROPERTY(double freeRemainingMb READ freeRemainingMb NOTIFY changed)
    Q_PROPERTY(bool emergencyAvailable READ emergencyAvailable NOTIFY changed)
    Q_PROPERTY(bool parentalManaged READ parentalManaged NOTIFY changed)
    Q_PROPERTY(bool pinRequired READ pinRequired NOTIFY changed)
    Q_PROPERTY(bool internetOffNow READ internetOffNow NOTIFY changed)
    Q_PROPERTY(QVariantList parentalRequests READ parentalRequestList NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY changed)
    Q_PROPERTY(bool googleAvailable READ googleAvailable CONSTANT)
    Q_PROPERTY(QVariant fastest READ fastestValue NOTIFY changed)
    Q_PROPERTY(QVariant chosenServer READ chosenServerValue NOTIFY changed)
    Q_PROPERTY(QVariant target READ targetValue NOTIFY changed)

public:
    // A stand-in for the Google sign-in facility: yields an ID token for the given
    // server client id, or nothing when the user closed the prompt.
    struct GoogleAccount {
        std::optional<QString> idToken;
    };
    using GoogleSignIn =
        std::function<QCoro::Task<std::optional<GoogleAccount>>(QString serverClientId)>;

    AppState(std::unique_ptr<PlatformStore> storage, std::shared_ptr<VpnEngine> engine,
             QUrl baseUrl, QObject* parent = nullptr);
    ~AppState() override;

    // ---- fields ----
    TavoVpnApi api;
    SafeStore store;
    std::shared_ptr<VpnEngine> engine;

    bool m_ready = false;
    QString m_themeMode = QStringLiteral("system");
    bool m_autoConnect = false;
    QString m_threatLevel = QStringLiteral("malware");
    QJsonObject user;
    QJsonObject plan;
    std::optional<QJsonObject> trial;
    QList<Server> servers;
    QList<qint64> recentServerIds;
    std::optional<qint64> chosenServerId;
    VpnStatus status = VpnStatus::off;
    std::optional<QString> statusText;
    std::optional<QString> error;
    std::optional<Server> connectedServer;
    std::optional<QDateTime> connectedAt;
    TunnelStats stats = TunnelStats::zero();
    std::optional<QJsonObject> free;
    std::optional<QJsonObject> streak;
    std::optional<QDateTime> sessionEnd;
    bool m_endingSoon = false;
    int m_freeChoicesRequest = 0;
    QString m_freeChoicesReason = QStringLiteral("bundle");
    std::optional<QString> notice;
    std::unique_ptr<QTimer> ticker;
    QString m_deviceId;
    QString googleClientId;
    std::optional<QString> pendingGoogleIdToken;
    QJsonObject parental;
    QJsonObject updateInfo;

    // Tests and other platforms swap these.
    GoogleSignIn googleSignIn;
    QString executablePath;           // for the store-installation rule of the update notice
    std::function<QDateTime()> clock; // local time now; tests move it
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }

    // ---- start-up ----
    QCoro::Task<> init();
    QCoro::Task<std::optional<QString>> read(QString key) { return store.read(std::move(key)); }
    void onResumed(); // the application came back to the foreground

    // ---- service ----
    QCoro::Task<QJsonObject> call(QString endpoint, QJsonObject body = {});

    // ---- translation ----
    Q_INVOKABLE QString t(const QString& text) const;

    // ---- account session ----
    QCoro::Task<> refresh();
    QCoro::Task<> checkin();
    QCoro::Task<> forgetSignIn();
    QCoro::Task<> loadGoogleConfig();
    QCoro::Task<> signIn(QString email, QString password, std::optional<QString> code = {});
    QCoro::Task<> registerAccount(QString name, QString email, QString password,
                                  QString referralCode);
    QCoro::Task<bool> signInWithGoogle(std::optional<QString> code = {},
                                       std::optional<QString> referralCode = {});
    bool googleAvailable() const { return false; }
    QCoro::Task<> signedIn(QJsonObject answer);
    QCoro::Task<QJsonObject> deviceInfo();
    QCoro::Task<> verifyEmail(QString code);
    QCoro::Task<QString> resendCode();
    QCoro::Task<> signOut(std::optional<QString> pin = {});
    bool emailVerified() const;

    // ---- servers ----
    std::optional<Server> fastest() const;
    std::optional<Server> chosenServer() const { return server(chosenServerId); }
    std::optional<Server> server(std::optional<qint64> id) const;
    std::optional<Server> target() const;
    QCoro::Task<> chooseServer(std::optional<qint64> id);
    QCoro::Task<> toggleFavorite(Server server);

    // ---- plan, free bundle, parental, settings ----
    QString planName() const;
    bool canBlockAds() const;
    double freeRemainingMb() const;
    bool emergencyAvailable() const;
    bool parentalManaged() const;
    bool pinRequired() const;
    bool internetOffNow() const;
    QList<QJsonObject> parentalRequests() const;
    QCoro::Task<QString> startTrial();
    QCoro::Task<> connectEmergency() { return connect(true); }
    QCoro::Task<> checkParentalPin(QString pin);
    QCoro::Task<> setThreat(QString level, std::optional<QString> pin = {});
    QCoro::Task<> setAutoConnect(bool on);
    QCoro::Task<> setTheme(QString mode);
    QCoro::Task<> setLanguage(QString code);
    QCoro::Task<> resetTunnels();
    QCoro::Task<QJsonObject> ipCheck();

    // ---- connection ----
    QCoro::Task<> connect(bool emergency = false);
    QCoro::Task<> disconnect();
    QCoro::Task<> syncEngine();
    QCoro::Task<QString> config(Server server, bool fresh = false);
    QCoro::Task<QJsonObject> tunnels();
    QCoro::Task<> stop();
    QCoro::Task<> stopAfterFailure();
    void startTicker();
    void cancelTicker();
    void dropPooledConnections();
    QCoro::Task<> tick();
    QCoro::Task<> applySessionEnd(QJsonValue connection);
    QCoro::Task<> restoreSessionEnd();

    // ---- QML entry points (errors are the caller's: screens catch their own) ----
    Q_INVOKABLE QCoro::QmlTask qmlConnect(bool emergency = false);
    Q_INVOKABLE QCoro::QmlTask qmlDisconnect();
    Q_INVOKABLE QCoro::QmlTask qmlChooseServer(const QVariant& id);
    Q_INVOKABLE QCoro::QmlTask qmlToggleFavorite(int serverId);
    Q_INVOKABLE QCoro::QmlTask qmlRefresh();
    Q_INVOKABLE QCoro::QmlTask qmlSetTheme(const QString& mode);
    Q_INVOKABLE QCoro::QmlTask qmlSetLanguage(const QString& code);
    Q_INVOKABLE QCoro::QmlTask qmlSetAutoConnect(bool on);
    Q_INVOKABLE void clearNotice();
    Q_INVOKABLE void clearError();

    // ---- property readers ----
    bool ready() const { return m_ready; }
    bool signedIn() const { return api.token.has_value(); }
    QString firstScreen() const;
    QString language() const { return api.language; }
    QString themeMode() const { return m_themeMode; }
    bool autoConnect() const { return m_autoConnect; }
    QString threatLevel() const { return m_threatLevel; }
    QVariantMap userMap() const { return user.toVariantMap(); }
    QVariantMap planMap() const { return plan.toVariantMap(); }
    QVariant trialValue() const;
    QVariant freeValue() const;
    QVariant streakValue() const;
    QVariantList serverList() const;
    QVariantList recentServerIdList() const;
    QVariant chosenServerIdValue() const;
    QString statusName() const;
    QString statusTextValue() const { return statusText.value_or(QString()); }
    QString errorValue() const { return error.value_or(QString()); }
    QString noticeValue() const { return notice.value_or(QString()); }
    QVariant connectedServerValue() const;
    QDateTime connectedAtValue() const { return connectedAt.value_or(QDateTime()); }
    double rx() const { return double(stats.rx); }
    double tx() const { return double(stats.tx); }
    QDateTime sessionEndValue() const { return sessionEnd.value_or(QDateTime()); }
    bool endingSoon() const { return m_endingSoon; }
    int freeChoicesRequest() const { return m_freeChoicesRequest; }
    QString freeChoicesReason() const { return m_freeChoicesReason; }
    QVariantMap parentalMap() const { return parental.toVariantMap(); }
    QString deviceId() const { return m_deviceId; }
    QString appVersionText() const;
    std::optional<QJsonObject> appUpdate() const;
    QVariant appUpdateValue() const;
    bool elevated() const { return engine && engine->elevated(); }
    QString baseUrlText() const { return api.baseUrl.toString(); }
    QVariantList parentalRequestList() const;
    QVariant fastestValue() const;
    QVariant chosenServerValue() const;
    QVariant targetValue() const;

    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    QPointer<AppState> self() { return QPointer<AppState>(this); }
};

// Runs a task to its end without anyone waiting for it; its errors are dropped.
void startDetached(QCoro::Task<> task);
// How many of those are still running (tests wait for none before tearing down).
int detachedTasksRunning();
