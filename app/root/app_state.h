#pragma once

#include "account/account.h"
#include "api/api.h"
#include "connection/connection.h"
#include "core/safe_store.h"
#include "core/version.h"
#include "servers/catalogue.h"
#include "settings/preferences.h"
#include "vpn/engine.h"

#include <QCoro/QCoroQmlTask>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The root of the client's state, the one object QML receives. It owns the service
// client, the settings store and the engine, and the domain objects built on them
// (preferences, account, server catalogue, connection); it runs start-up and resume and
// the few operations that span several of them.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created by the program")
    Q_PROPERTY(Preferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(Account* account READ account CONSTANT)
    Q_PROPERTY(ServerCatalogue* servers READ servers CONSTANT)
    Q_PROPERTY(Connection* connection READ connection CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(Screen firstScreen READ firstScreen NOTIFY firstScreenChanged)
    Q_PROPERTY(bool elevated READ elevated NOTIFY readyChanged)
    Q_PROPERTY(QString appVersion READ appVersionText NOTIFY readyChanged)
    Q_PROPERTY(UpdateNotice appUpdate READ appUpdateValue NOTIFY appUpdateChanged)
    Q_PROPERTY(QString baseUrl READ baseUrlText CONSTANT)

public:
    enum class Screen { Splash, SignIn, Shell };
    Q_ENUM(Screen)

    AppState(std::unique_ptr<PlatformStore> storage, std::shared_ptr<VpnEngine> engine,
             QUrl baseUrl, QObject* parent = nullptr);
    ~AppState() override;

    TavoVpnApi api;
    SafeStore store;
    std::shared_ptr<VpnEngine> engine;

    Preferences* preferences() { return &m_preferences; }
    Account* account() { return &m_account; }
    ServerCatalogue* servers() { return &m_catalogue; }
    Connection* connection() { return &m_connection; }

    // Loads the settings, the account and the tunnel's state, then shows the first
    // screen; never fails for a reason the user can cause.
    QCoro::Task<> init();
    // The application came back to the foreground.
    void onResumed();
    // The window is shown or hidden: hidden, the ticker does only what a session end needs.
    Q_INVOKABLE void setWindowShown(bool shown);

    Q_INVOKABLE QString t(const QString& text) const;
    // A service call for screens: a signed-out answer signs the client out first.
    QCoro::Task<QJsonObject> call(QString endpoint, QJsonObject body = {});
    // The same, keeping the answer's bytes (for maps read in document order).
    QCoro::Task<ApiAnswer> callForAnswer(QString endpoint, QJsonObject body = {});

    // Signs this device out: the tunnel goes, then the service and local sign-in.
    QCoro::Task<> signOut(std::optional<QString> pin = {});
    // Changes the threat-protection level and rebuilds the tunnel with it.
    QCoro::Task<> setThreat(QString level, std::optional<QString> pin = {});
    // Switches the language; texts from the service follow with a refresh.
    QCoro::Task<> setLanguage(QString code);
    Q_INVOKABLE QCoro::QmlTask qmlSetLanguage(const QString& code) { return setLanguage(code); }

    bool ready() const { return m_ready; }
    Screen firstScreen() const;
    bool elevated() const { return engine && engine->elevated(); }
    std::optional<QJsonObject> appUpdate() const;

    QString executablePath; // for the store-installation rule of the update notice

signals:
    void readyChanged();
    void firstScreenChanged();
    void appUpdateChanged();

private:
    QString appVersionText() const;
    UpdateNotice appUpdateValue() const;
    QString baseUrlText() const { return api.baseUrl.toString(); }

    Preferences m_preferences;
    ServerCatalogue m_catalogue;
    Account m_account;
    Connection m_connection;
    bool m_ready = false;
};
