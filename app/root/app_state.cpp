/*
 * Wires the client's domain objects together and runs the operations that need more than one of
 * them. Service calls from the pages pass through to the account, while sign-out, the threat level
 * and the language are coroutines whose steps run in a fixed order. An exception in an awaited
 * step ends the operation there, unless it is caught, and the later steps don't run.
 */
#include "root/app_state.h"

#include "connection/engine_texts.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QPointer>

// Members are built in the order the header declares them, so each object finds those it refers to
// already made. The engine parameter has been moved from by then, hence this->engine for the later
// ones.
AppState::AppState(std::unique_ptr<PlatformStore> storage, std::shared_ptr<VpnEngine> engine,
                   QUrl baseUrl, QObject* parent)
    : QObject(parent), api(std::move(baseUrl)), store(std::move(storage)),
      engine(std::move(engine)), m_preferences(store, api), m_catalogue(store, api),
      m_account(api, store, m_catalogue, m_preferences, this->engine),
      m_connection(api, store, this->engine, m_account, m_catalogue) {
    executablePath = QCoreApplication::applicationFilePath();
    m_preferences.setParent(this);
    m_catalogue.setParent(this);
    m_account.setParent(this);
    m_connection.setParent(this);
    connect(&m_account, &Account::signedInChanged, this, &AppState::firstScreenChanged);
    connect(&m_account, &Account::updateInfoChanged, this, &AppState::appUpdateChanged);
}

// The domain objects are members: each leaves its parent's children as it goes.
AppState::~AppState() = default;

// Until start-up is done the splash stays, whatever the account says, so the sign-in page doesn't
// flash up for a signed-in user.
AppState::Screen AppState::firstScreen() const {
    if (!m_ready)
        return Screen::Splash;
    return m_account.signedIn() ? Screen::Shell : Screen::SignIn;
}

QString AppState::t(const QString& text) const {
    return i18n::tr(text, api.language);
}

QCoro::Task<QJsonObject> AppState::call(QString endpoint, QJsonObject body) {
    return m_account.call(std::move(endpoint), std::move(body));
}

QCoro::Task<ApiAnswer> AppState::callForAnswer(QString endpoint, QJsonObject body) {
    return m_account.callForAnswer(std::move(endpoint), std::move(body));
}

QString AppState::appVersionText() const {
    return shownAppVersion();
}

std::optional<QJsonObject> AppState::appUpdate() const {
    return updateNotice(m_account.updateInfo(), ::appVersion(), executablePath);
}

UpdateNotice AppState::appUpdateValue() const {
    return UpdateNotice::from(appUpdate());
}

void AppState::setWindowShown(bool shown) {
    m_connection.setForeground(shown);
}

QCoro::Task<> AppState::signOut(std::optional<QString> pin) {
    // Without administrator rights the tunnel must go first, while we can still ask.
    if (!elevated()) {
        bool denied = false;
        try {
            co_await engine->forget();
        } catch (const VpnPermissionDenied&) {
            denied = true;
        }
        // Thrown before the service or the local sign-in is touched, so a refusal leaves the user
        // signed in.
        if (denied)
            throw ApiException(engine_texts::rights(
                engine_texts::Rights::signOutRefused, engine_texts::buildPlatform(),
                [this](const QString& text) { return t(text); }));
    }
    // The service comes first, while the sign-in is still stored; if this throws, the tunnel step
    // and the local removal below don't run.
    co_await m_account.logOutOnService(pin);
    co_await m_connection.disconnect();
    co_await engine->forget();
    co_await m_account.forgetSignIn();
}

QCoro::Task<> AppState::setThreat(QString level, std::optional<QString> pin) {
    co_await m_account.setThreat(std::move(level), std::move(pin));
    // Stored tunnels carry the old level: the next connection asks for new ones.
    co_await m_connection.resetTunnels();
    // Only a connection that is on is made again; otherwise the new level waits for the user's
    // next connect.
    if (m_connection.status() == VpnStatus::On)
        co_await m_connection.connect();
}

QCoro::Task<> AppState::setLanguage(QString code) {
    // Awaited before the refresh starts, so that the refresh follows the language change. The
    // refresh itself is detached, and the caller doesn't wait for it.
    co_await m_preferences.setLanguage(std::move(code));
    // Texts from the service (plan names, reasons) come in the language of the call.
    if (m_account.signedIn())
        startDetached(m_account.refresh(), lcApi, "refresh after a language change");
}
