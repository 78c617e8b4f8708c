// Account session: sign-in, the account answer, sign-out.
#include "core/app_state.h"

#include <QJsonArray>

namespace {

// Tells an empty object from none: {} comes back as an object, while null, text or a missing value
// gives nullopt.
std::optional<QJsonObject> objectOrNone(const QJsonValue& v) {
    if (v.isObject())
        return v.toObject();
    return std::nullopt;
}

} // namespace

// Loads the account answer and replaces the session's fields from it, then tells the listeners.
// The fields are assigned after the call has returned, so a network failure throws and leaves the
// old ones in place.
QCoro::Task<> AppState::refresh() {
    QJsonObject answer;
    std::optional<ApiException> signedOutError;
    try {
        answer = co_await api.call(QStringLiteral("account"));
    } catch (const ApiException& e) {
        if (!e.signedOut())
            throw;
        // C++ forbids co_await inside a catch handler, so the error is kept and the sign-in is
        // forgotten after the block. The caller still gets the error.
        signedOutError = e;
    }
    if (signedOutError) {
        co_await forgetSignIn();
        throw *signedOutError;
    }

    user = answer.value(QLatin1String("user")).toObject();
    plan = answer.value(QLatin1String("plan")).toObject();
    trial = objectOrNone(answer.value(QLatin1String("trial")));
    free = objectOrNone(answer.value(QLatin1String("free")));
    streak = objectOrNone(answer.value(QLatin1String("streak")));
    // Not awaited, so the rest of the answer is applied without waiting for the check-in. Without
    // a streak object no check-in is started.
    if (streak && !json::isTrue(streak->value(QLatin1String("checked_in_today"))))
        startDetached(checkin());

    // A malformed catalogue entry is skipped; the rest of the catalogue stays usable.
    QList<Server> catalogue;
    for (const QJsonValue& v : answer.value(QLatin1String("servers")).toArray()) {
        if (v.isObject() && Server::wellFormed(v.toObject()))
            catalogue.append(Server(v.toObject()));
    }
    servers = catalogue;

    // Entries that json::integer cannot read are skipped; the others keep the answer's order.
    QList<qint64> recent;
    for (const QJsonValue& v : answer.value(QLatin1String("recent_server_ids")).toArray()) {
        if (auto id = json::integer(v))
            recent.append(*id);
    }
    recentServerIds = recent;

    const QJsonValue threat = answer.value(QLatin1String("threat_protection"));
    const QJsonValue level = threat.toObject().value(QLatin1String("level"));
    // The default covers a missing object and a missing level. A null level is not undefined, so
    // it goes to json::text instead.
    m_threatLevel =
        threat.isObject() && !level.isUndefined() ? json::text(level) : QStringLiteral("malware");

    parental = answer.value(QLatin1String("parental")).toObject();
    // An undefined value would leave the key out of the object, so it is turned into null and
    // `app_update` is present either way.
    updateInfo = QJsonObject{
        {QStringLiteral("app_update"), answer.value(QLatin1String("app_update")).isUndefined()
                                           ? QJsonValue(QJsonValue::Null)
                                           : answer.value(QLatin1String("app_update"))}};
    notifyListeners();
}

// Runs detached from refresh, so this object may be gone when an await returns; guard is tested
// before members are used again.
QCoro::Task<> AppState::checkin() {
    auto guard = self();
    try {
        const QJsonObject answer =
            co_await api.call(QStringLiteral("rewards"), json::action(QStringLiteral("checkin")));
        if (!guard)
            co_return;
        // The whole check-in answer stands in as the streak until a refresh replaces it with the
        // account's own.
        streak = answer;
        if (json::isTrue(answer.value(QLatin1String("rewarded")))) {
            // Set before the refresh, whose notification then already finds the new notice.
            notice = answer.contains(QLatin1String("message"))
                         ? json::text(answer.value(QLatin1String("message")))
                         : QString();
            co_await refresh();
        }
        if (guard)
            notifyListeners();
    } catch (...) {
        // The next refresh that sees no check-in today starts another one.
    }
}

// Memory is cleared before the first await, so code that runs while the store is working already
// sees no token and no servers. The Google settings are then loaded again without waiting for
// them.
QCoro::Task<> AppState::forgetSignIn() {
    api.token.reset();
    user = {};
    plan = {};
    parental = {};
    servers.clear();
    co_await store.remove(QStringLiteral("token"));
    co_await store.remove(QStringLiteral("tunnels"));
    notifyListeners();
    startDetached(loadGoogleConfig());
}

// A failed call keeps the previous client id, while an answer without one clears it. Errors end
// here because forgetSignIn starts this without awaiting it.
QCoro::Task<> AppState::loadGoogleConfig() {
    try {
        const QJsonObject answer =
            co_await api.call(QStringLiteral("app-google"), json::action(QStringLiteral("config")));
        googleClientId = answer.contains(QLatin1String("client_id"))
                             ? json::text(answer.value(QLatin1String("client_id")))
                             : QString();
        notifyListeners();
    } catch (...) {
    }
}

QCoro::Task<QJsonObject> AppState::deviceInfo() {
    DeviceRecord device;
    try {
        // An engine failure must not block a sign-in: the device record then keeps its initial
        // name and gets a plain system name.
        device = co_await engine->device();
    } catch (...) {
        device.os = QStringLiteral("Windows");
    }
    co_return QJsonObject{
        {QStringLiteral("platform"), QStringLiteral("windows")},
        {QStringLiteral("device_id"), m_deviceId},
        {QStringLiteral("device_name"), device.name},
        {QStringLiteral("os_version"), device.os.trimmed()},
        {QStringLiteral("app_version"), appVersionText()},
    };
}

// insert replaces a value under the same key, so a request body must not use the device's key
// names for something else.
static void addDevice(QJsonObject& body, const QJsonObject& device) {
    for (auto it = device.begin(); it != device.end(); ++it)
        body.insert(it.key(), it.value());
}

// The password is sent as typed, since spaces can belong to it, while email and code are trimmed.
// If the call throws, signedIn is not reached and the session stays as it was.
QCoro::Task<> AppState::signIn(QString email, QString password, std::optional<QString> code) {
    QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password}};
    if (code)
        body.insert(QStringLiteral("code"), code->trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await api.call(QStringLiteral("app-login"), body);
    co_await signedIn(answer);
}

QCoro::Task<> AppState::registerAccount(QString name, QString email, QString password,
                                        QString referralCode) {
    // `confirm` repeats the same password, so two typed entries have to be compared before this is
    // called.
    QJsonObject body{{QStringLiteral("name"), name.trimmed()},
                     {QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("confirm"), password}};
    if (!referralCode.trimmed().isEmpty())
        body.insert(QStringLiteral("referral_code"), referralCode.trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await api.call(QStringLiteral("app-register"), body);
    co_await signedIn(answer);
}

// Can take two rounds. The first, without a code, asks for an account and keeps its token; if the
// service then refuses, a second call with a code reuses that token without asking again. A call
// without a code asks anew even when a token is pending. False means that no account was obtained.
QCoro::Task<bool> AppState::signInWithGoogle(std::optional<QString> code,
                                             std::optional<QString> referralCode) {
    if (!code || !pendingGoogleIdToken) {
        if (!googleSignIn)
            co_return false;
        const std::optional<GoogleAccount> account = co_await googleSignIn(googleClientId);
        if (!account)
            co_return false;
        if (!account->idToken || account->idToken->isEmpty())
            throw ApiException(
                t(QStringLiteral("Google did not give a sign-in token. Please try again.")));
        pendingGoogleIdToken = account->idToken;
    }
    QJsonObject body{{QStringLiteral("id_token"), *pendingGoogleIdToken}};
    if (code)
        body.insert(QStringLiteral("code"), code->trimmed());
    if (referralCode && !referralCode->trimmed().isEmpty())
        body.insert(QStringLiteral("referral_code"), referralCode->trimmed());
    addDevice(body, co_await deviceInfo());
    const QJsonObject answer = co_await api.call(QStringLiteral("app-google"), body);
    // Reached when the service accepted the token; a throw above keeps it for the next try.
    // Cleared before signedIn, so a failed refresh does not leave a used token behind.
    pendingGoogleIdToken.reset();
    co_await signedIn(answer);
    co_return true;
}

// The token is set first because refresh sends it in its headers. It is stored before the refresh,
// so a network failure there does not lose the sign-in.
QCoro::Task<> AppState::signedIn(QJsonObject answer) {
    api.token = json::text(answer.value(QLatin1String("token")));
    co_await store.write(QStringLiteral("token"), *api.token);
    user = answer.value(QLatin1String("user")).toObject();
    co_await refresh();
}

QCoro::Task<> AppState::verifyEmail(QString code) {
    QJsonObject body;
    body.insert(QStringLiteral("code"), code.trimmed());
    co_await api.call(QStringLiteral("verify-email"), body);
    // emailVerified reads the user object, which this refresh replaces; the verification's own
    // answer is not used.
    co_await refresh();
}

QCoro::Task<QString> AppState::resendCode() {
    const QJsonObject answer =
        co_await api.call(QStringLiteral("verify-email"), json::action(QStringLiteral("resend")));
    co_return answer.contains(QLatin1String("message"))
        ? json::text(answer.value(QLatin1String("message")))
        : QString();
}

bool AppState::emailVerified() const {
    return json::isTrue(user.value(QLatin1String("email_verified")));
}

// A throw from the first two steps leaves the token in place, so the user is still signed in and
// can try again.
QCoro::Task<> AppState::signOut(std::optional<QString> pin) {
    // 1. Without administrator rights the tunnel must go first, while we can still ask.
    if (!elevated()) {
        bool denied = false;
        try {
            co_await engine->forget();
        } catch (const VpnPermissionDenied&) {
            // A refused permission gets its own message below; other engine errors pass to the
            // caller unchanged.
            denied = true;
        }
        if (denied)
            throw ApiException(t(QStringLiteral("Windows did not get permission, so you are still "
                                                "signed in. Try again and choose Yes.")));
    }
    // 2.
    if (pinRequired()) {
        // With a PIN required, the service's refusal must stop the sign-out, so errors are passed
        // on here.
        QJsonObject body;
        if (pin)
            body.insert(QStringLiteral("parental_pin"), *pin);
        try {
            co_await api.call(QStringLiteral("app-logout"), body);
        } catch (const ApiException& e) {
            // An error saying the session has already ended is what was wanted, so the local
            // cleanup goes on.
            if (!e.signedOut())
                throw;
        }
    } else {
        // Without a PIN, telling the service is best effort: signing out still works offline.
        try {
            co_await api.call(QStringLiteral("app-logout"));
        } catch (...) {
        }
    }
    // 3.-5.
    co_await disconnect();
    co_await engine->forget();
    // Comes last because app-logout above needs the token that this clears.
    co_await forgetSignIn();
}
