#pragma once

#include "core/log.h"
#include "prompt.h"
#include "root/app_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The home screen's logic: the state's events turned into toasts and the free choices,
// the connect button and the IP check.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app; }
    void setApp(AppState* app);

    QCoro::Task<> press();
    QCoro::Task<> ipCheck();
    QCoro::Task<> startTrial();
    // True when the action may go ahead; asks for the parent's PIN when one is needed.
    QCoro::Task<bool> confirmParentalPin();

    Q_INVOKABLE void pressFromView() { startDetached(press(), lcApp, "connect button"); }
    Q_INVOKABLE void ipCheckFromView() { startDetached(ipCheck(), lcApp, "IP check"); }
    Q_INVOKABLE void startTrialFromView() { startDetached(startTrial(), lcApp, "trial start"); }
    Q_INVOKABLE void answerParentalPin(bool allowed) { m_pin.answer(QVariant(allowed)); }

signals:
    void appChanged();
    void toast(const QString& text, bool error);
    void freeChoicesRequested(Connection::FreeChoices reason);
    void parentalPinRequested();
    void ipChecked(bool isProtected, const QString& ip, const QString& message);

private:
    QPointer<AppState> m_app;
    QList<QMetaObject::Connection> m_listeners;
    Prompt m_pin;
};
