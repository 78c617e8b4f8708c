#include "core/log.h"

#include <exception>

Q_LOGGING_CATEGORY(lcApi, "tavovpn.api", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVpn, "tavovpn.vpn", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "tavovpn.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "tavovpn.store", QtDebugMsg)

namespace {

// An eager coroutine that owns itself; it ends when the task it awaits ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
};

int runningDetached = 0;

Detached runDetached(QCoro::Task<> task, QMessageLogger::CategoryFunction category,
                     const char* what) {
    ++runningDetached;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qCInfo(category, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(category, "%s failed with an unknown error", what);
    }
    --runningDetached;
}

} // namespace

void startDetached(QCoro::Task<> task, QMessageLogger::CategoryFunction category,
                   const char* what) {
    runDetached(std::move(task), category, what);
}

int detachedTasksRunning() {
    return runningDetached;
}
