#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>

struct PromptPending {
    bool done = false;
    std::optional<QVariant> value;
    std::coroutine_handle<> waiter;
};

// A question put to the user mid-flow. The screen-state object asks (emits its
// request signal), the view or a test script answers, and the algorithm co_awaits
// the answer. An answer given before the await is kept; a prompt dropped unanswered
// (the screen went away) answers nothing, so no coroutine is left hanging.
class Prompt {
public:
    Prompt() = default;
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;
    ~Prompt() { answer(std::nullopt); }

    struct Awaiter {
        std::shared_ptr<PromptPending> pending;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h) noexcept;
        std::optional<QVariant> await_resume() const;
    };

    // Starts a new question; a question still open is answered with nothing first.
    Awaiter ask() {
        answer(std::nullopt);
        m_pending = std::make_shared<PromptPending>();
        return Awaiter{m_pending};
    }
    bool open() const { return m_pending && !m_pending->done; }
    void answer(std::optional<QVariant> value);

private:
    std::shared_ptr<PromptPending> m_pending;
};

inline bool Prompt::Awaiter::await_ready() const noexcept {
    return pending->done;
}
inline void Prompt::Awaiter::await_suspend(std::coroutine_handle<> h) noexcept {
    pending->waiter = h;
}
inline std::optional<QVariant> Prompt::Awaiter::await_resume() const {
    return pending->value;
}

inline void Prompt::answer(std::optional<QVariant> value) {
    if (!m_pending || m_pending->done)
        return;
    auto pending = m_pending;
    pending->done = true;
    pending->value = std::move(value);
    if (auto h = pending->waiter) {
        pending->waiter = {};
        // Resume from the event loop, never inside the caller (a dialog's handler,
        // or the destructor of the screen that owns the prompt).
        QTimer::singleShot(0, QCoreApplication::instance(), [h, pending] { h.resume(); });
    }
}
