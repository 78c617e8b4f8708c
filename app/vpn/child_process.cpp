#include "vpn/child_process.h"

#include "vpn/engine.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// A child process with the flags its signals set, and a way for a coroutine to sleep
// until the next of them. Resuming is queued so that the coroutine never runs (and never
// destroys the process) inside one of QProcess's own signal emissions.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, bool keepOutput) {
        process.setProgram(program);
        process.setArguments(arguments);
#ifdef Q_OS_WIN
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
        // Both outputs are read as they come, so a talkative child never blocks on a
        // full pipe; what is not wanted is dropped at once.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this, keepOutput] {
                             const QByteArray chunk = process.readAllStandardOutput();
                             if (keepOutput)
                                 output += chunk;
                         });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { process.readAllStandardError(); });
        QObject::connect(&process, &QProcess::started, &process, [this] {
            started = true;
            wake();
        });
        QObject::connect(&process, &QProcess::errorOccurred, &process,
                         [this](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 failedToStart = true;
                             wake();
                         });
        QObject::connect(&process, &QProcess::finished, &process, [this] {
            finished = true;
            wake();
        });
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &process, [this] {
            // A child that ended just before still counts as having answered.
            if (finished)
                return;
            timedOut = true;
            process.kill();
        });
    }

    ~Child() {
        // A coroutine abandoned while the child runs: end the child without calling back.
        QObject::disconnect(&process, nullptr, &process, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    struct Next {
        Child* child;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { child->waiter = handle; }
        void await_resume() const noexcept {}
    };
    Next next() {
        return Next{this};
    }

    bool started = false;
    bool failedToStart = false;
    bool finished = false;
    bool timedOut = false;
    QByteArray output;
    QTimer limit;
    QProcess process; // last: destroyed first, while the fields its callbacks touch live

private:
    void wake() {
        if (!waiter)
            return;
        QMetaObject::invokeMethod(
            &process, [handle = std::exchange(waiter, {})] { handle.resume(); },
            Qt::QueuedConnection);
    }

    std::coroutine_handle<> waiter;
};

} // namespace

QCoro::Task<ChildExit> runChild(QString program, QStringList arguments,
                                std::optional<QByteArray> input, bool keepOutput,
                                std::chrono::milliseconds limit) {
    Child child(program, arguments, keepOutput);
    child.process.start(QIODevice::ReadWrite);
    while (!child.started && !child.failedToStart && child.process.state() == QProcess::Starting)
        co_await child.next();
    if (!child.started)
        throw EngineError(EngineError::Kind::programNotStarted,
                          QFileInfo(program).fileName() + QStringLiteral(": ") +
                              child.process.errorString(),
                          QFileInfo(program).fileName());

    // A child that already ended (a helper refusing its command line at once) has no
    // input left to take: its exit code is the answer.
    if (input && !child.finished && child.process.write(*input) != input->size())
        throw EngineError(QStringLiteral("stdio is not connected"));
    // Written data still goes out; the child then sees the end of its input.
    child.process.closeWriteChannel();

    if (limit.count() > 0)
        child.limit.start(limit);
    while (!child.finished)
        co_await child.next();
    child.limit.stop();
    if (child.timedOut)
        throw EngineError(EngineError::Kind::programTimedOut,
                          QStringLiteral("%1 did not answer within %2 ms")
                              .arg(QFileInfo(program).fileName())
                              .arg(limit.count()),
                          QFileInfo(program).fileName());

    ChildExit result;
    result.exitCode = child.process.exitCode();
    result.crashed = child.process.exitStatus() == QProcess::CrashExit;
    result.output = std::move(child.output);
    co_return result;
}
