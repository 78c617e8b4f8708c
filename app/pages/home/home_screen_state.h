#pragma once

#include "core/log.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/parental_guard.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The home screen's logic: the state's events turned into toasts and the free choices,
// the connect button and the IP check.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // Asks for the parent's PIN before a protected disconnect.
    Q_PROPERTY(ParentalGuard* guard READ guard CONSTANT)
    // An IP check is on its way; a second tap waits for it rather than starting another.
    Q_PROPERTY(bool ipChecking READ ipChecking NOTIFY ipCheckingChanged)
    Q_PROPERTY(bool trialStarting READ trialStarting NOTIFY trialStartingChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    ParentalGuard* guard() { return &m_guard; }
    bool ipChecking() const { return m_ipChecks.busy(); }
    bool trialStarting() const { return m_trialStarts.busy(); }

    QCoro::Task<> press();
    QCoro::Task<> ipCheck();
    QCoro::Task<> startTrial();
    // Builds the tunnel anew when nothing gets through it.
    QCoro::Task<> reconnect();

    Q_INVOKABLE void pressFromView() { startDetached(press(), lcApp, "connect button"); }
    Q_INVOKABLE void ipCheckFromView() { startDetached(ipCheck(), lcApp, "IP check"); }
    Q_INVOKABLE void reconnectFromView() { startDetached(reconnect(), lcApp, "reconnect"); }
    Q_INVOKABLE void startTrialFromView() { startDetached(startTrial(), lcApp, "trial start"); }

signals:
    void appChanged();
    void ipCheckingChanged();
    void trialStartingChanged();
    void toast(const QString& text, bool error);
    void freeChoicesRequested(Connection::FreeChoices reason);
    void ipChecked(bool isProtected, const QString& ip, const QString& message);

private:
    PageApp m_app;
    QList<QMetaObject::Connection> m_listeners; // the connection's and the account's events
    ParentalGuard m_guard;
    // One of each at a time: a second tap while one runs starts nothing.
    LatestCall m_ipChecks{[this] { emit ipCheckingChanged(); }};
    LatestCall m_trialStarts{[this] { emit trialStartingChanged(); }};
};
