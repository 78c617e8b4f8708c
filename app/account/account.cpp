/*
 * Keeps the account's state in typed members and moves it between the service, the safe store and
 * the screens. The token in m_api.token decides whether the app is signed in. refresh() fetches
 * the account answer and hands its parts to the setters, which emit a change signal when the value
 * differs. The three sign-in paths end in the private signedIn(answer), which keeps the token and
 * then refreshes. Requests through call() or callForAnswer() run forgetSignIn() when the session
 * is gone; those made straight on m_api do not.
 */
#include "account/account.h"

#include "api/api.h"
#include "api/json.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/safe_store.h"
#include "core/version.h"
#include "servers/catalogue.h"
#include "settings/preferences.h"
#include "settings/store_keys.h"
#include "vpn/engine.h"

#include <QJsonArray>
#include <QPointer>

Account::Account(TavoVpnApi& api, SafeStore& store, ServerCatalogue& catalogue,
                 Preferences& preferences, std::shared_ptr<VpnEngine> engine, QObject* parent)
    : QObject(parent), m_api(api), m_store(store), m_catalogue(catalogue),
      m_preferences(preferences), m_engine(std::move(engine)) {}

bool Account::signedIn() const {
    return m_api.token.has_value();
}

// The signal marks a change between having a token and having none; replacing one token with
// another emits nothing.
void Account::setToken(std::optional<QString> token) {
    const bool was = signedIn();
    m_api.token = std::move(token);
    if (was != signedIn())
        emit signedInChanged();
}

QCoro::Task<> Account::load() {
    setToken(co_await m_store.read(keys::token));
}

QCoro::Task<QJsonObject> Account::call(QString endpoint, QJsonObject body) {
    ApiAnswer answer = co_await callForAnswer(std::move(endpoint), std::move(body));
    co_return std::move(answer.object);
}

// A co_await is not allowed inside a catch block, so the exception is copied out and
// forgetSignIn() runs after the handler ends. The caller still gets the exception, by which time
// the local sign-in is gone.
QCoro::Task<ApiAnswer> Account::callForAnswer(QString endpoint, QJsonObject body) {
    std::optional<ApiException> failure;
    try {
        co_return co_await m_api.callForAnswer(std::move(endpoint), std::move(body));
    } catch (const ApiException& e) {
        // Failures that do not mean a lost session pass through and keep the token.
        if (!e.signedOut())
            throw;
        failure = e;
    }
    co_await forgetSignIn();
    throw *failure;
}

// ---- the account answer ----

void Account::setUser(const QJsonObject& user) {
    const AccountUser next = AccountUser::from(user);
    // An equal value stops here, so repeated refreshes stay quiet. The setters below do the same,
    // and store before they emit so that a handler reads the new value.
    if (next == m_user)
        return;
    m_user = next;
    emit userChanged();
}

void Account::setPlan(const QJsonObject& plan) {
    const AccountPlan next = AccountPlan::from(plan);
    if (next == m_plan)
        return;
    m_plan = next;
    emit planChanged();
}

void Account::setTrial(const std::optional<QJsonObject>& trial) {
    const TrialOffer next = TrialOffer::from(trial);
    if (next == m_trial)
        return;
    m_trial = next;
    emit trialChanged();
}

void Account::setFree(const std::optional<QJsonObject>& free) {
    const FreeBundle next = FreeBundle::from(free);
    if (next == m_free)
        return;
    m_free = next;
    emit freeChanged();
}

void Account::setStreak(const std::optional<QJsonObject>& streak) {
    const CheckinStreak next = CheckinStreak::from(streak);
    if (next == m_streak)
        return;
    m_streak = next;
    emit streakChanged();
}

void Account::setParental(const QJsonObject& parental) {
    const ParentalState next = ParentalState::from(parental);
    if (next == m_parental)
        return;
    m_parental = next;
    emit parentalChanged();
}

void Account::setThreatLevel(const QString& level) {
    if (level == m_threatLevel)
        return;
    m_threatLevel = level;
    emit threatLevelChanged();
}

// The object is wrapped in an optional that has a value, so the bundle counts as present even when
// the object is empty.
void Account::takeFree(const QJsonObject& free) {
    setFree(free);
}

void Account::takeTrial(const QJsonObject& trial) {
    setTrial(trial);
}

// Replaces the parts one after another from a single answer. A part missing from it goes back to
// its default rather than keeping its old value. A failed call throws before this replacing
// starts.
QCoro::Task<> Account::refresh() {
    const QJsonObject answer = co_await call(QStringLiteral("account"));

    setUser(answer.value(QLatin1String("user")).toObject());
    setPlan(answer.value(QLatin1String("plan")).toObject());
    setTrial(json::object(answer, QLatin1String("trial")));
    setFree(json::object(answer, QLatin1String("free")));
    const auto streak = json::object(answer, QLatin1String("streak"));
    setStreak(streak);
    // The test reads m_streak, so the streak must be stored first. The check-in runs detached and
    // refresh() does not wait for it.
    if (streak && !m_streak.checkedInToday)
        startDetached(checkin(), lcApi, "check-in");
    m_catalogue.replace(answer.value(QLatin1String("servers")).toArray(),
                        answer.value(QLatin1String("recent_server_ids")).toArray());
    const auto threat = json::object(answer, QLatin1String("threat_protection"));
    setThreatLevel(threat ? json::optionalText(*threat, QLatin1String("level"))
                                .value_or(QStringLiteral("malware"))
                          : QStringLiteral("malware"));
    setParental(answer.value(QLatin1String("parental")).toObject());
    // A QJsonObject drops a member set to undefined, so a missing announcement is written as null.
    // The first refresh without one therefore turns {} into {"app_update": null} and emits the
    // signal; the next compares equal and stays quiet.
    QJsonObject update{
        {QStringLiteral("app_update"), answer.value(QLatin1String("app_update")).isUndefined()
                                           ? QJsonValue(QJsonValue::Null)
                                           : answer.value(QLatin1String("app_update"))}};
    if (update != m_updateInfo) {
        m_updateInfo = update;
        emit updateInfoChanged();
    }
}

// Runs detached, so the account may be destroyed while the request is under way. The QPointer is
// null then, and is tested before members are touched again. Failures are logged, as no caller
// waits for them.
QCoro::Task<> Account::checkin() {
    QPointer<Account> self(this);
    QJsonObject answer;
    try {
        answer =
            co_await m_api.call(QStringLiteral("rewards"), json::action(QStringLiteral("checkin")));
    } catch (const ApiException& e) {
        // The next refresh that sees no check-in today starts another one.
        qCInfo(lcApi, "check-in failed: %s", e.what());
        co_return;
    }
    if (!self)
        co_return;
    setStreak(answer);
    if (json::isTrue(answer.value(QLatin1String("rewarded")))) {
        const QString message =
            json::optionalText(answer, QLatin1String("message")).value_or(QString());
        if (!message.isEmpty())
            emit notice(message);
        try {
            co_await refresh();
        } catch (const ApiException& e) {
            qCInfo(lcApi, "refresh after check-in failed: %s", e.what());
        }
    }
}

// Clears the values in memory before the first co_await, so the screens need not wait for the
// store. The service is not told here; logOutOnService() does that and has to run while the token
// is still held.
QCoro::Task<> Account::forgetSignIn() {
    setToken(std::nullopt);
    setUser({});
    setPlan({});
    setParental({});
    m_catalogue.clear();
    co_await m_store.remove(keys::token);
    co_await m_store.remove(keys::tunnels);
    startDetached(loadGoogleConfig(), lcApi, "Google configuration");
}

QCoro::Task<> Account::loadGoogleConfig() {
    QPointer<Account> self(this);
    QJsonObject answer;
    try {
        answer = co_await m_api.call(QStringLiteral("app-google"),
                                     json::action(QStringLiteral("config")));
    } catch (const ApiException& e) {
        qCInfo(lcApi, "no Google configuration: %s", e.what());
        co_return;
    }
    if (!self)
        co_return;
    const QString id = json::optionalText(answer, QLatin1String("client_id")).value_or(QString());
    if (id != m_googleClientId) {
        m_googleClientId = id;
        emit googleClientIdChanged();
    }
}

// ---- signing in ----

QCoro::Task<QJsonObject> Account::deviceInfo() {
    // Signing in does not depend on the engine: when it throws, the record keeps its defaults,
    // apart from the system name on Windows, and the request still goes out.
    DeviceRecord device;
    try {
        device = co_await m_engine->device();
    } catch (const std::exception& e) {
        qCInfo(lcVpn, "no device record: %s", e.what());
#ifdef Q_OS_WIN
        device.os = QStringLiteral("Windows");
#endif
    }
    co_return QJsonObject{
        {QStringLiteral("platform"), clientPlatform()},
        {QStringLiteral("device_id"), m_preferences.deviceId()},
        {QStringLiteral("device_name"), device.name},
        {QStringLiteral("os_version"), device.os.trimmed()},
        {QStringLiteral("app_version"), ::appVersion()},
    };
}

static void addDevice(QJsonObject& body, const QJsonObject& device) {
    for (auto it = device.begin(); it != device.end(); ++it)
        body.insert(it.key(), it.value());
}

// Email and code are trimmed, but the password is sent as typed, since spaces may belong to it.
// recovery_codes_left is tested for being there, not for being above zero, so 0 left is announced
// too.
QCoro::Task<> Account::signIn(QString email, QString password, std::optional<QString> code) {
    QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password}};
    if (code)
        body.insert(QStringLiteral("code"), code->trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await m_api.call(QStringLiteral("app-login"), body);
    // Said while the sign-in screen still shows: the toast outlives the switch.
    if (const auto left = json::integer(answer.value(QLatin1String("recovery_codes_left"))))
        emit notice(i18n::tr(QStringLiteral("You signed in with a recovery code, which cannot "
                                            "be used again. Recovery codes left: {0}."),
                             m_api.language)
                        .replace(QLatin1String("{0}"), QString::number(*left)));
    co_await signedIn(answer);
}

QCoro::Task<> Account::registerAccount(QString name, QString email, QString password,
                                       QString referralCode) {
    QJsonObject body{{QStringLiteral("name"), name.trimmed()},
                     {QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("confirm"), password}};
    // A code of nothing but spaces counts as none.
    if (!referralCode.trimmed().isEmpty())
        body.insert(QStringLiteral("referral_code"), referralCode.trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await m_api.call(QStringLiteral("app-register"), body);
    co_await signedIn(answer);
}

// Can take two rounds. The first, without a code, asks Google and keeps the ID token, which stays
// pending if the service call throws. A second call with a code, say "123456", finds it and skips
// the prompt. The result is false when there is no sign-in facility or the prompt gave no account.
QCoro::Task<bool> Account::signInWithGoogle(std::optional<QString> code,
                                            std::optional<QString> referralCode) {
    if (!code || !m_pendingGoogleIdToken) {
        if (!googleSignIn)
            co_return false;
        const std::optional<GoogleAccount> account = co_await googleSignIn(m_googleClientId);
        if (!account)
            co_return false;
        if (!account->idToken || account->idToken->isEmpty())
            throw ApiException(
                i18n::tr(QStringLiteral("Google did not give a sign-in token. Please try again."),
                         m_api.language));
        m_pendingGoogleIdToken = account->idToken;
    }
    QJsonObject body{{QStringLiteral("id_token"), *m_pendingGoogleIdToken}};
    if (code)
        body.insert(QStringLiteral("code"), code->trimmed());
    if (referralCode && !referralCode->trimmed().isEmpty())
        body.insert(QStringLiteral("referral_code"), referralCode->trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await m_api.call(QStringLiteral("app-google"), body);
    m_pendingGoogleIdToken.reset();
    co_await signedIn(answer);
    co_return true;
}

// The token is set directly, not through setToken(), because that would emit signedInChanged
// before the account is loaded. It is stored before loading, so a refresh that fails on the
// network does not lose it.
QCoro::Task<> Account::signedIn(QJsonObject answer) {
    const bool was = signedIn();
    m_api.token = json::text(answer.value(QLatin1String("token")));
    co_await m_store.write(keys::token, *m_api.token);
#ifndef Q_OS_WIN
    // Without a secret service the token is kept in memory only (never in a plain file): say
    // so once, rather than let the next start ask for the password again without a word.
    if (m_store.disabled() && !m_toldNotRemembered) {
        m_toldNotRemembered = true;
        emit notice(i18n::tr(QStringLiteral("TavoVPN will not remember this sign-in: no keyring "
                                            "(secret service) is running on this computer to "
                                            "keep it safe. You will need to sign in again next "
                                            "time."),
                             m_api.language));
    }
#endif
    setUser(answer.value(QLatin1String("user")).toObject());
    // The screens switch once the account is loaded, or once loading it has failed.
    std::exception_ptr failure;
    try {
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // Compared again because refresh() may itself have ended the session. If was is false,
    // forgetSignIn() has then already emitted the signal on going from signed in to signed out;
    // here false equals false and no second one follows.
    if (was != signedIn())
        emit signedInChanged();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> Account::verifyEmail(QString code) {
    QJsonObject body;
    body.insert(QStringLiteral("code"), code.trimmed());
    co_await m_api.call(QStringLiteral("verify-email"), body);
    co_await refresh();
}

QCoro::Task<QString> Account::resendCode() {
    const QJsonObject answer =
        co_await m_api.call(QStringLiteral("verify-email"), json::action(QStringLiteral("resend")));
    co_return json::optionalText(answer, QLatin1String("message")).value_or(QString());
}

// ---- plan and parental operations ----

QCoro::Task<QString> Account::startTrial() {
    const QJsonObject answer =
        co_await m_api.call(QStringLiteral("rewards"), json::action(QStringLiteral("start_trial")));
    // Done before returning, so plan and trial are up to date when the caller gets the message.
    co_await refresh();
    co_return json::optionalText(answer, QLatin1String("message")).value_or(QString());
}

QCoro::Task<> Account::checkParentalPin(QString pin) {
    QJsonObject body;
    body.insert(QStringLiteral("pin"), pin);
    co_await m_api.call(QStringLiteral("parental-pin"), body);
}

// Leaves the local state alone. Without a required PIN a failure is merely logged, so being
// offline does not stop a sign-out. With one, the failure reaches the caller, who can ask for the
// PIN and try again.
QCoro::Task<> Account::logOutOnService(std::optional<QString> pin) {
    if (!pinRequired()) {
        try {
            co_await m_api.call(QStringLiteral("app-logout"));
        } catch (const ApiException& e) {
            qCInfo(lcApi, "sign-out not confirmed by the service: %s", e.what());
        }
        co_return;
    }
    QJsonObject body;
    if (pin)
        body.insert(QStringLiteral("parental_pin"), *pin);
    try {
        co_await m_api.call(QStringLiteral("app-logout"), body);
    } catch (const ApiException& e) {
        // A session already gone leaves nothing to sign out, so it counts as success.
        if (!e.signedOut())
            throw;
    }
}

// The level the service reports wins over the one asked for, which is used when the answer names
// none.
QCoro::Task<> Account::setThreat(QString level, std::optional<QString> pin) {
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("threat")},
                     {QStringLiteral("level"), level}};
    if (pin)
        body.insert(QStringLiteral("parental_pin"), *pin);
    const QJsonObject answer = co_await call(QStringLiteral("settings"), body);
    const auto threat = json::object(answer, QLatin1String("threat_protection"));
    setThreatLevel(threat ? json::optionalText(*threat, QLatin1String("level")).value_or(level)
                          : level);
}

QCoro::QmlTask Account::qmlRefresh() {
    // The lambda takes the pointer as a parameter, not as a capture: parameters are copied into
    // the coroutine's frame, while captures would be destroyed with the temporary lambda while the
    // coroutine is still suspended.
    return [](QPointer<Account> self) -> QCoro::Task<> {
        try {
            co_await self->refresh();
        } catch (const ApiException& e) {
            qCInfo(lcApi, "refresh failed: %s", e.what());
        }
    }(this);
}
