#pragma once

#include "api/api.h"
#include "root/app_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// What every page state does with the app: holds it, and builds its texts again when the
// language changes.
class PageApp {
public:
    PageApp() = default;
    PageApp(const PageApp&) = delete;
    PageApp& operator=(const PageApp&) = delete;
    ~PageApp() { QObject::disconnect(m_language); }

    AppState* get() const { return m_app; }
    explicit operator bool() const { return !m_app.isNull(); }
    AppState* operator->() const { return m_app; }

    // Holds `app`; `rebuild`, where given, runs on every language switch (on `owner`'s thread,
    // and never after `owner` is gone). False when `app` was already held.
    bool set(AppState* app, QObject* owner, std::function<void()> rebuild = {}) {
        if (m_app == app)
            return false;
        QObject::disconnect(m_language);
        m_app = app;
        if (app && rebuild)
            m_language = QObject::connect(app->preferences(), &Preferences::languageChanged, owner,
                                          std::move(rebuild));
        return true;
    }
    // `text` in the current language (as it stands without an app).
    QString t(const QString& text) const { return m_app ? m_app->t(text) : text; }

private:
    QPointer<AppState> m_app;
    QMetaObject::Connection m_language;
};

// A service call's outcome: the answer, or the service's error.
template <typename T> struct CallResult {
    std::optional<T> value;
    std::optional<ApiException> error;

    bool ok() const { return value.has_value(); }
    QString message() const { return error ? error->message : QString(); }
};

// Calls of one kind (loading a list, sending a message) where only the latest one counts: an
// older call's answer or error that comes after a newer call started is dropped, and the page
// is busy while the latest call runs.
class LatestCall {
public:
    // `busyChanged` runs whenever `busy()` changes.
    explicit LatestCall(std::function<void()> busyChanged = {})
        : m_busyChanged(std::move(busyChanged)) {}
    LatestCall(const LatestCall&) = delete;
    LatestCall& operator=(const LatestCall&) = delete;

    bool busy() const { return m_running != 0; }

    // Runs `call`; nothing when `owner` (the page holding this) went away meanwhile or a newer
    // call was started, otherwise the answer or the service's error. Other exceptions go on.
    template <typename T>
    QCoro::Task<std::optional<CallResult<T>>> run(QObject* owner, QCoro::Task<T> call) {
        QPointer<QObject> alive(owner);
        const int ticket = ++m_started;
        setRunning(ticket);
        CallResult<T> result;
        try {
            result.value = co_await std::move(call);
        } catch (const ApiException& e) {
            result.error = e;
        }
        // Nothing of this object may be touched once its owner is gone.
        if (!alive || ticket != m_started)
            co_return std::nullopt;
        setRunning(0);
        co_return result;
    }
    // Forgets every call under way: their outcomes will be dropped.
    void cancel() {
        ++m_started;
        setRunning(0);
    }

private:
    void setRunning(int ticket) {
        const bool was = busy();
        m_running = ticket;
        if (was != busy() && m_busyChanged)
            m_busyChanged();
    }

    std::function<void()> m_busyChanged;
    int m_started = 0;
    int m_running = 0; // the ticket of the call under way, 0 when none
};
