#pragma once

#include "core/app_state.h"
#include "prompt.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The home screen's logic: the one-shot events of the state (error and notice
// toasts, the free-choices request), the connect button and the IP check.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app; }
    void setApp(AppState* app);

    // Runs on every notification of the state while the screen exists.
    void onChange();

    QCoro::Task<> press();
    QCoro::Task<> ipCheck();
    QCoro::Task<> startTrial();
    // True when the action may go ahead; asks for the parent's PIN when one is needed.
    QCoro::Task<bool> confirmParentalPin();

    Q_INVOKABLE void pressFromView() { startDetached(press()); }
    Q_INVOKABLE void ipCheckFromView() { startDetached(ipCheck()); }
    Q_INVOKABLE void startTrialFromView() { startDetached(startTrial()); }
    Q_INVOKABLE void answerParentalPin(bool allowed) { m_pin.answer(QVariant(allowed)); }

signals:
    void appChanged();
    void toast(const QString& text, bool error);
    void freeChoicesRequested();
    void parentalPinRequested();
    void ipChecked(bool isProtected, const QString& ip, const QString& message);

private:
    QPointer<AppState> m_app;
    QMetaObject::Connection m_listener;
    std::optional<QString> m_lastError;
    int m_lastFreeChoices = 0;
    Prompt m_pin;
};
