// Start-up and resume of the client.
#include "root/app_state.h"

#include "core/log.h"
#include "core/version.h"

QCoro::Task<> AppState::init() {
    // The engine decides whether we run elevated; it never fails.
    try {
        co_await engine->init();
    } catch (const std::exception& e) {
        qCWarning(lcVpn, "the engine did not start: %s", e.what());
    }
    // Made outside the co_await: GCC 12 can destroy a temporary of a co_await expression twice.
    VpnEngine* platform = engine.get();
    const VersionSource fallback = [platform] { return platform->appVersion(); };
    co_await loadAppVersion(fallback);
    co_await m_preferences.load();
    co_await m_account.load();
    co_await m_catalogue.load();
    // A rejected token has already signed us out inside refresh.
    if (m_account.signedIn()) {
        try {
            co_await m_account.refresh();
        } catch (const ApiException& e) {
            qCInfo(lcApi, "no account at start-up: %s", e.what());
        }
    }
    // A failing query counts as a tunnel that is down.
    bool up = false;
    try {
        up = co_await engine->isUp();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "could not tell whether the tunnel is up: %s", e.what());
    }
    if (up)
        co_await m_connection.adoptRunningTunnel(Connection::Adoption::atStartup);
    if (!m_account.signedIn())
        startDetached(m_account.loadGoogleConfig(), lcApi, "Google configuration");
    m_ready = true;
    emit readyChanged();
    emit firstScreenChanged();
    // Without administrator rights connecting would raise a permission prompt.
    if (m_preferences.autoConnect() && m_account.signedIn() &&
        m_connection.status() == VpnStatus::Off && elevated())
        startDetached(m_connection.connect(), lcVpn, "auto-connect");
}

void AppState::onResumed() {
    if (!m_account.signedIn())
        return;
    startDetached(m_account.refresh(), lcApi, "refresh after resume");
    startDetached(m_connection.syncEngine(), lcVpn, "tunnel check after resume");
}
