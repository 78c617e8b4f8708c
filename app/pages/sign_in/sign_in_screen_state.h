#pragma once

#include "core/log.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/prompt.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// What the sign-in screen holds: its mode, the typed texts and the busy flag, and
// the sign-in flow with its two-step code question.
class SignInScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool createAccount MEMBER m_createAccount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hidePassword MEMBER m_hidePassword NOTIFY changed)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY changed)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY changed)
    Q_PROPERTY(QString inviteCode MEMBER m_inviteCode NOTIFY changed)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    bool busy() const { return m_busy; }

    // Signs in (or creates the account); `code` is a two-step code on a retry.
    QCoro::Task<> submit(std::optional<QString> code = {});
    QCoro::Task<> google(std::optional<QString> code = {});
    // Asks for a two-step code: the trimmed text, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> askCode();

    Q_INVOKABLE void submitFromView() { startDetached(submit(), lcApp, "sign-in"); }
    Q_INVOKABLE void googleFromView() { startDetached(google(), lcApp, "Google sign-in"); }
    Q_INVOKABLE void answerCode(const QString& text) { m_code.answer(QVariant(text)); }
    Q_INVOKABLE void cancelCode() { m_code.answer(std::nullopt); }

    // Test access.
    bool codeQuestionOpen() const { return m_code.open(); }
    void setFields(bool createAccount, QString name, QString email, QString password,
                   QString inviteCode = {});

signals:
    void appChanged();
    void changed();
    void codeRequested();
    void toast(const QString& text, bool error);
    // The toast showing (an earlier attempt's error) no longer holds.
    void staleToast();

private:
    void setBusy(bool busy);
    static bool twoStep(const ApiException& e);

    PageApp m_app;
    bool m_createAccount = false;
    bool m_busy = false;
    bool m_hidePassword = true;
    QString m_name, m_email, m_password, m_inviteCode;
    Prompt m_code;
    QMetaObject::Connection m_notices;
};

// The e-mail confirmation sheet: its code text and busy flag, fresh at each opening.
class VerifyEmailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(QString code MEMBER m_code NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;
    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app) {
        if (m_app.set(app, this))
            emit changed();
    }
    bool busy() const { return m_busy; }

    QCoro::Task<> confirm();
    QCoro::Task<> sendNewCode();
    Q_INVOKABLE void confirmFromView() { startDetached(confirm(), lcApp, "e-mail confirmation"); }
    Q_INVOKABLE void sendNewCodeFromView() {
        startDetached(sendNewCode(), lcApp, "new e-mail code");
    }

    void setCode(const QString& code) { m_code = code; }

signals:
    void changed();
    void closeRequested();
    void toast(const QString& text, bool error);
    // The toast showing (an earlier attempt's error) no longer holds.
    void staleToast();

private:
    PageApp m_app;
    QString m_code;
    bool m_busy = false;
};
