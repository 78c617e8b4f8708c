#pragma once

#include "core/log.h"
#include "prompt.h"
#include "root/app_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The parent's PIN in front of protected actions. A screen owns one guard; when the
// screen goes, a question still open answers nothing and the guarded action stops.
// The view shows the PIN dialog on `pinRequested` and answers with `answerPin` or
// `cancelPin` (any way of closing it cancels).
class ParentalGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app; }
    void setApp(AppState* app);
    bool asking() const { return m_pin.open(); }

    // Asks for the PIN with `error` under the field: the trimmed PIN, or nothing when the
    // dialog was cancelled or the PIN left empty.
    QCoro::Task<std::optional<QString>> askPin(QString error = {});

    // Runs `action` without a PIN; while the service refuses for the parent's PIN, asks
    // for it and runs `action` again with it. Nothing when the user gives up (or the
    // guard went away); any other failure is passed on.
    template <typename T>
    QCoro::Task<std::optional<T>>
    withParentalPin(std::function<QCoro::Task<T>(std::optional<QString>)> action);
    // The same for an action without a result: true when it ran to its end.
    QCoro::Task<bool> withParentalPin(std::function<QCoro::Task<>(std::optional<QString>)> action);

    // True when the action may go ahead: at once when no PIN is required, else once the
    // service accepts the PIN given.
    QCoro::Task<bool> confirmParentalPin();

    Q_INVOKABLE void answerPin(const QString& pin) { settle(QVariant(pin)); }
    Q_INVOKABLE void cancelPin() { settle(std::nullopt); }

signals:
    void appChanged();
    void askingChanged();
    void pinRequested(const QString& error);
    // The question was answered (from the dialog or elsewhere): a dialog still open goes.
    void pinSettled();

private:
    void settle(std::optional<QVariant> value) {
        if (!m_pin.open())
            return;
        m_pin.answer(std::move(value));
        emit pinSettled();
    }
    static bool pinRefusal(const ApiException& e) {
        return e.code == QLatin1String("parental_pin");
    }

    QPointer<AppState> m_app;
    Prompt m_pin;
};

template <typename T>
QCoro::Task<std::optional<T>>
ParentalGuard::withParentalPin(std::function<QCoro::Task<T>(std::optional<QString>)> action) {
    QPointer<ParentalGuard> self(this);
    std::optional<QString> pin;
    QString error;
    for (;;) {
        std::optional<ApiException> refusal;
        try {
            co_return co_await action(pin);
        } catch (const ApiException& e) {
            if (!pinRefusal(e) || !self)
                throw;
            refusal = e;
        }
        // The first request for the PIN shows no error; later ones the service's reason.
        error = pin ? refusal->message : QString();
        pin = co_await askPin(error);
        if (!self || !pin)
            co_return std::nullopt;
    }
}
