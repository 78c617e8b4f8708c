/*
 * Turns the plan and threat level held by the app state into texts and rows for the settings page,
 * and carries out the choices made there. The texts are worked out at each read, so summaryChanged
 * is enough to make the view read them again. Changing the threat level and signing out go through
 * m_guard, which takes the work as a function with the PIN as its argument. These tasks can
 * outlive the page, so they hold it and the app by QPointer and test them after waiting.
 */
#include "settings_screen_state.h"

#include "connection/engine_texts.h"
#include "vpn/engine.h"

#include <QVariantMap>

void SettingsScreenState::setApp(AppState* app) {
    // The summary and the rows are translated here, so a new language redraws them.
    if (!m_app.set(app, this, [this] { emit summaryChanged(); }))
        return;
    // The old account would go on signalling this page if its connection stayed. With a null app
    // no new one is made, and the texts come out empty.
    QObject::disconnect(m_planListener);
    m_guard.setApp(app);
    if (app)
        m_planListener = QObject::connect(app->account(), &Account::planChanged, this,
                                          &SettingsScreenState::summaryChanged);
    emit appChanged();
    emit summaryChanged();
}

void SettingsScreenState::setWindow(QObject* window) {
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

QString SettingsScreenState::planTitle() const {
    if (!m_app)
        return {};
    return m_app->t(QStringLiteral("Plan")) + QStringLiteral(": ") + m_app->account()->planName();
}

QString SettingsScreenState::planSubtitle() const {
    if (!m_app)
        return {};
    // An empty expiry reads "Never". Otherwise the text up to the first space is kept, and text
    // without a space is shown whole.
    const QString expires = m_app->account()->plan().expiresAt;
    // The service sends a date and a time; the date is enough here.
    const QString shown = expires.isEmpty() ? m_app->t(QStringLiteral("Never"))
                                            : expires.section(QLatin1Char(' '), 0, 0);
    return m_app->t(QStringLiteral("Expires")) + QStringLiteral(": ") + shown;
}

QString SettingsScreenState::killSwitchText() const {
    if (!m_app)
        return {};
    return engine_texts::killSwitch(
        engine_texts::buildPlatform(),
        [app = m_app.get()](const QString& text) { return app->t(text); });
}

// Both threatRows and chooseThreat ask this, so a row shown as locked and a choice turned away
// follow the same rule. A level not named here is open to every plan.
bool SettingsScreenState::needsPro(const QString& level) {
    return level == QLatin1String("ads") || level == QLatin1String("family");
}

QList<ThreatRow> SettingsScreenState::threatRows() const {
    if (!m_app)
        return {};
    struct Level {
        const char* value;
        QString title;
        QString subtitle;
    };
    const QList<Level> levels{
        {"off", m_app->t(QStringLiteral("Off")), m_app->t(QStringLiteral("Nothing is blocked."))},
        {"malware", m_app->t(QStringLiteral("Scam & malware protection")),
         m_app->t(QStringLiteral("Blocks malware, phishing and scam websites."))},
        {"ads", m_app->t(QStringLiteral("Ads & trackers too (okoa bando)")),
         m_app->t(QStringLiteral("Pages load faster and use less mobile data."))},
        {"family", m_app->t(QStringLiteral("Family protection")),
         m_app->t(QStringLiteral("Everything above, plus adult websites blocked."))},
    };
    const bool pro = m_app->account()->canBlockAds();
    QList<ThreatRow> rows;
    for (const Level& level : levels) {
        const QString value = QString::fromLatin1(level.value);
        const bool locked = needsPro(value) && !pro;
        // Without canBlockAds, "ads" reads "Pages load faster and use less mobile data. Pro and
        // up." and is locked, while "malware" keeps its plain subtitle and stays open.
        rows << ThreatRow{value, level.title,
                          locked ? level.subtitle + QLatin1Char(' ') +
                                       m_app->t(QStringLiteral("Pro and up."))
                                 : level.subtitle,
                          locked};
    }
    return rows;
}

QString SettingsScreenState::webHost() const {
    return m_app ? m_app->api.baseUrl.host() : QString();
}

void SettingsScreenState::openPlans() {
    emit pageRequested(QStringLiteral("PlansScreen"),
                       QVariantMap{{QStringLiteral("cycle"), QStringLiteral("monthly")}});
}

void SettingsScreenState::openWebsite(const QString& path) {
    if (!m_app)
        return;
    // With a base path of /app/, "help" gives /app/help, while "/help" starts again from the
    // host's root.
    emit openUrl(m_app->api.baseUrl.resolved(QUrl(path)).toString(QUrl::FullyEncoded));
}

QCoro::Task<> SettingsScreenState::chooseThreat(QString level) {
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    // Picking the level already in force ends here, before any PIN question or call.
    if (!app || level == app->account()->threatLevel())
        co_return;
    if (needsPro(level) && !app->account()->canBlockAds()) {
        openPlans();
        co_return;
    }
    // Made outside the co_await: GCC 12 can destroy a temporary of a co_await twice.
    std::function<QCoro::Task<>(std::optional<QString>)> action =
        [app, level](std::optional<QString> pin) -> QCoro::Task<> {
        // The app may have gone by the time the action runs, so it is tested again. The captures
        // live in the function object, not in the coroutine's frame, so that object must last
        // until the task ends.
        if (!app)
            co_return;
        co_await app->setThreat(level, std::move(pin));
    };
    try {
        const bool done = co_await m_guard.withParentalPin(std::move(action));
        if (self && app && done)
            emit self->toast(app->t(QStringLiteral("Saved. It applies right away.")), false);
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}

QCoro::Task<> SettingsScreenState::resetTunnels() {
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    co_await app->connection()->resetTunnels();
    if (self && app)
        emit self->toast(app->t(QStringLiteral("Done. The next connection makes new keys.")),
                         false);
}

QCoro::Task<> SettingsScreenState::signOut() {
    QPointer<SettingsScreenState> self(this);
    if (!m_app)
        co_return;
    // Ask first, then tell the view: an answer given at once is kept.
    auto answer = m_confirm.ask();
    emit signOutConfirmRequested();
    const std::optional<QVariant> confirmed = co_await answer;
    // The app is read after the answer, since it may have changed while the question was open. No
    // answer and a no both end the sign-out.
    QPointer<AppState> app = self ? self->m_app.get() : nullptr;
    if (!self || !app || !confirmed || !confirmed->toBool())
        co_return;
    // Signing out replaces the shell, and this screen with it, before the pages above
    // are closed: the window is held on its own.
    QPointer<QObject> window = m_window;
    std::function<QCoro::Task<>(std::optional<QString>)> action =
        [app](std::optional<QString> pin) -> QCoro::Task<> {
        if (!app)
            co_return;
        co_await app->signOut(std::move(pin));
    };
    try {
        const bool done = co_await m_guard.withParentalPin(std::move(action));
        // Only the window is needed here, so its pages close even when this screen is gone. The
        // method is found by name at run time and must be invokable without arguments.
        if (done && window)
            QMetaObject::invokeMethod(window, "closePages");
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    } catch (const EngineError& e) {
        if (self && app)
            emit self->toast(
                engine_texts::failure(app->t(QStringLiteral("Could not sign out on this computer")),
                                      e, [app](const QString& text) { return app->t(text); }),
                true);
    }
}
