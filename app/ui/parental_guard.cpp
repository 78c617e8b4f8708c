#include "parental_guard.h"

void ParentalGuard::setApp(AppState* app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
}

QCoro::Task<std::optional<QString>> ParentalGuard::askPin(QString error) {
    QPointer<ParentalGuard> self(this);
    // Ask first, then tell the view: an answer given at once is kept.
    auto answer = m_pin.ask();
    emit askingChanged();
    emit pinRequested(error);
    const std::optional<QVariant> value = co_await answer;
    if (self)
        emit self->askingChanged();
    if (!value)
        co_return std::nullopt;
    const QString pin = value->toString().trimmed();
    if (pin.isEmpty())
        co_return std::nullopt;
    co_return pin;
}

QCoro::Task<bool>
ParentalGuard::withParentalPin(std::function<QCoro::Task<>(std::optional<QString>)> action) {
    // Made outside the co_await: GCC 12 can destroy a temporary of a co_await twice.
    std::function<QCoro::Task<bool>(std::optional<QString>)> counted =
        [action = std::move(action)](std::optional<QString> pin) -> QCoro::Task<bool> {
        co_await action(std::move(pin));
        co_return true;
    };
    const std::optional<bool> done = co_await withParentalPin<bool>(std::move(counted));
    co_return done.value_or(false);
}

QCoro::Task<bool> ParentalGuard::confirmParentalPin() {
    QPointer<ParentalGuard> self(this);
    if (!m_app || !m_app->account()->pinRequired())
        co_return true;
    QString error;
    while (self) {
        const std::optional<QString> pin = co_await askPin(error);
        if (!self || !pin)
            co_return false;
        QPointer<AppState> app = m_app;
        if (!app)
            co_return false;
        try {
            co_await app->account()->checkParentalPin(*pin);
            co_return true;
        } catch (const ApiException& e) {
            // A refusal words itself; a failed transport has no status.
            error = e.status != 0 ? e.message : app->t(QStringLiteral("No connection. Try again."));
        }
    }
    co_return false;
}
