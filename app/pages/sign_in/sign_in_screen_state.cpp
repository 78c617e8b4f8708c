#include "sign_in_screen_state.h"

#include "connection/engine_texts.h"
#include "core/log.h"

void SignInScreenState::setApp(AppState* app) {
    // Its texts are the view's own: nothing to build again on a language switch.
    if (!m_app.set(app, this))
        return;
    QObject::disconnect(m_notices);
    // What the service says about the sign-in (a recovery code spent) shows as it lands.
    if (app)
        m_notices = QObject::connect(app->account(), &Account::notice, this,
                                     [this](const QString& text) { emit toast(text, false); });
    emit appChanged();
}

void SignInScreenState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void SignInScreenState::setFields(bool createAccount, QString name, QString email, QString password,
                                  QString inviteCode) {
    m_createAccount = createAccount;
    m_name = std::move(name);
    m_email = std::move(email);
    m_password = std::move(password);
    m_inviteCode = std::move(inviteCode);
    emit changed();
}

bool SignInScreenState::twoStep(const ApiException& e) {
    return e.code == QLatin1String("twofa_required") || e.code == QLatin1String("twofa_invalid");
}

QCoro::Task<std::optional<QString>> SignInScreenState::askCode() {
    // Ask first, then tell the view: an answer given at once is kept.
    auto answer = m_code.ask();
    emit codeRequested();
    const std::optional<QVariant> value = co_await answer;
    // `this` may be gone here: touch nothing of it.
    if (!value)
        co_return std::nullopt;
    co_return value->toString().trimmed();
}

QCoro::Task<> SignInScreenState::submit(std::optional<QString> code) {
    QPointer<SignInScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    // The password is not trimmed: blanks are a password like any other.
    if (m_email.trimmed().isEmpty() || m_password.isEmpty() ||
        (m_createAccount && m_name.trimmed().isEmpty())) {
        emit toast(app->t(QStringLiteral("Please fill in all fields.")), true);
        co_return;
    }
    setBusy(true);
    std::optional<ApiException> failure;
    try {
        if (m_createAccount)
            co_await app->account()->registerAccount(m_name, m_email, m_password, m_inviteCode);
        else
            co_await app->account()->signIn(m_email, m_password, code);
    } catch (const ApiException& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Not a refusal: the screen comes back to life and the fault is logged.
        qCWarning(lcApp, "sign-in failed: %s", e.what());
        if (self)
            self->setBusy(false);
        co_return;
    }
    // Signed in: the root replaces this screen with the shell.
    if (!failure || !self)
        co_return;
    if (twoStep(*failure)) {
        // A wrong code says so over the dialog; asked for the first time, an earlier
        // attempt's error ("wrong password") no longer holds.
        if (failure->code == QLatin1String("twofa_invalid"))
            emit toast(failure->message, true);
        else
            emit staleToast();
        const std::optional<QString> entered = co_await askCode();
        if (!self)
            co_return;
        if (entered && !entered->isEmpty()) {
            setBusy(false);
            co_await submit(*entered);
            co_return;
        }
    } else {
        emit toast(failure->message, true);
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> SignInScreenState::google(std::optional<QString> code) {
    QPointer<SignInScreenState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    setBusy(true);
    // Outside the co_await: GCC 12 mishandles a conditional inside one.
    const std::optional<QString> referral =
        m_createAccount ? std::optional<QString>(m_inviteCode) : std::nullopt;
    std::optional<ApiException> failure;
    std::optional<QString> otherFailure;
    try {
        co_await app->account()->signInWithGoogle(code, referral);
    } catch (const ApiException& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Worded now: the failure's own text (an engine's, a system's) is only a detail.
        if (app)
            otherFailure =
                engine_texts::failure(app->t(QStringLiteral("Signing in with Google did not work")),
                                      e, [app](const QString& text) { return app->t(text); });
    }
    if (!self)
        co_return;
    if (failure && twoStep(*failure)) {
        // A wrong code says so over the dialog; asked for the first time, an earlier
        // attempt's error ("wrong password") no longer holds.
        if (failure->code == QLatin1String("twofa_invalid"))
            emit toast(failure->message, true);
        else
            emit staleToast();
        const std::optional<QString> entered = co_await askCode();
        if (!self)
            co_return;
        if (entered && !entered->isEmpty()) {
            setBusy(false);
            co_await google(*entered);
            co_return;
        }
    } else if (failure) {
        emit toast(failure->message, true);
    } else if (otherFailure) {
        emit toast(*otherFailure, true);
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> VerifyEmailState::confirm() {
    QPointer<VerifyEmailState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    m_busy = true;
    emit changed();
    // An error shown belongs to the attempt that raised it.
    emit staleToast();
    try {
        co_await app->account()->verifyEmail(m_code);
        if (self)
            emit self->closeRequested();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
    if (self) {
        m_busy = false;
        emit changed();
    }
}

QCoro::Task<> VerifyEmailState::sendNewCode() {
    QPointer<VerifyEmailState> self(this);
    QPointer<AppState> app = m_app.get();
    if (!app)
        co_return;
    try {
        const QString message = co_await app->account()->resendCode();
        if (self && !message.isEmpty())
            emit self->toast(message, false);
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    }
}
