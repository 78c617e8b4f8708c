#pragma once

#include "account/account_types.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class SafeStore;
class ServerCatalogue;
class TavoVpnApi;
struct ApiAnswer;
class VpnEngine;

// The signed-in account: sign-in and sign-out on this device, the account answer read
// into typed values, the daily check-in, and the account's own service operations.
class Account : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account belongs to the app state")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(AccountUser user READ user NOTIFY userChanged)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY userChanged)
    Q_PROPERTY(AccountPlan plan READ plan NOTIFY planChanged)
    Q_PROPERTY(QString planName READ planName NOTIFY planChanged)
    Q_PROPERTY(bool canBlockAds READ canBlockAds NOTIFY planChanged)
    Q_PROPERTY(TrialOffer trial READ trial NOTIFY trialChanged)
    Q_PROPERTY(FreeBundle free READ free NOTIFY freeChanged)
    Q_PROPERTY(CheckinStreak streak READ streak NOTIFY streakChanged)
    Q_PROPERTY(ParentalState parental READ parental NOTIFY parentalChanged)
    Q_PROPERTY(QString threatLevel READ threatLevel NOTIFY threatLevelChanged)
    Q_PROPERTY(bool googleAvailable READ googleAvailable CONSTANT)

public:
    // A stand-in for the Google sign-in facility: yields an ID token for the given
    // server client id, or nothing when the user closed the prompt.
    struct GoogleAccount {
        std::optional<QString> idToken;
    };
    using GoogleSignIn =
        std::function<QCoro::Task<std::optional<GoogleAccount>>(QString serverClientId)>;

    Account(TavoVpnApi& api, SafeStore& store, ServerCatalogue& catalogue, Preferences& preferences,
            std::shared_ptr<VpnEngine> engine, QObject* parent = nullptr);

    // Reads the stored token; signed in when there is one.
    QCoro::Task<> load();

    // A service call that signs the client out when the service says the session is gone.
    QCoro::Task<QJsonObject> call(QString endpoint, QJsonObject body = {});
    QCoro::Task<ApiAnswer> callForAnswer(QString endpoint, QJsonObject body = {});

    QCoro::Task<> refresh();
    QCoro::Task<> forgetSignIn();
    QCoro::Task<> loadGoogleConfig();
    QCoro::Task<> signIn(QString email, QString password, std::optional<QString> code = {});
    QCoro::Task<> registerAccount(QString name, QString email, QString password,
                                  QString referralCode);
    QCoro::Task<bool> signInWithGoogle(std::optional<QString> code = {},
                                       std::optional<QString> referralCode = {});
    QCoro::Task<> verifyEmail(QString code);
    QCoro::Task<QString> resendCode();
    QCoro::Task<QString> startTrial();
    QCoro::Task<> checkParentalPin(QString pin);
    // Tells the service this device signs out; refused without the parent's PIN when
    // one is required (the caller asks for it and tries again).
    QCoro::Task<> logOutOnService(std::optional<QString> pin);
    // Sets the threat-protection level on the service; the caller rebuilds tunnels.
    QCoro::Task<> setThreat(QString level, std::optional<QString> pin);
    QCoro::Task<QJsonObject> deviceInfo();

    // Newer copies carried by connection answers.
    void takeFree(const QJsonObject& free);
    void takeTrial(const QJsonObject& trial);

    bool signedIn() const;
    AccountUser user() const { return m_user; }
    bool emailVerified() const { return m_user.emailVerified; }
    AccountPlan plan() const { return m_plan; }
    QString planName() const { return m_plan.displayName(); }
    bool canBlockAds() const { return m_plan.canBlockAds(); }
    TrialOffer trial() const { return m_trial; }
    FreeBundle free() const { return m_free; }
    CheckinStreak streak() const { return m_streak; }
    ParentalState parental() const { return m_parental; }
    bool pinRequired() const { return m_parental.pinRequired; }
    QString threatLevel() const { return m_threatLevel; }
    // {"app_update": the account answer's announcement}, read by the update notice.
    QJsonObject updateInfo() const { return m_updateInfo; }
    QString googleClientId() const { return m_googleClientId; }
    bool googleAvailable() const { return false; }

    GoogleSignIn googleSignIn; // tests and other platforms set it

    Q_INVOKABLE QCoro::QmlTask qmlRefresh();

signals:
    void signedInChanged();
    void userChanged();
    void planChanged();
    void trialChanged();
    void freeChanged();
    void streakChanged();
    void parentalChanged();
    void threatLevelChanged();
    void updateInfoChanged();
    void googleClientIdChanged();
    // A message to show once (a check-in reward).
    void notice(const QString& text);

private:
    QCoro::Task<> checkin();
    QCoro::Task<> signedIn(QJsonObject answer);
    void setToken(std::optional<QString> token);
    void setUser(const QJsonObject& user);
    void setPlan(const QJsonObject& plan);
    void setTrial(const std::optional<QJsonObject>& trial);
    void setFree(const std::optional<QJsonObject>& free);
    void setStreak(const std::optional<QJsonObject>& streak);
    void setParental(const QJsonObject& parental);
    void setThreatLevel(const QString& level);

    TavoVpnApi& m_api;
    SafeStore& m_store;
    ServerCatalogue& m_catalogue;
    Preferences& m_preferences;
    std::shared_ptr<VpnEngine> m_engine;

    AccountUser m_user;
    AccountPlan m_plan;
    TrialOffer m_trial;
    FreeBundle m_free;
    CheckinStreak m_streak;
    ParentalState m_parental;
    QString m_threatLevel = QStringLiteral("malware");
    QJsonObject m_updateInfo;
    QString m_googleClientId;
    std::optional<QString> m_pendingGoogleIdToken;
    bool m_toldNotRemembered = false;
};
