/*
 * Stands in for the two outside things a test has to steer, the tunnel engine and the key store. A
 * test sets flags and fills result queues, runs the program against these objects, then reads back
 * what was recorded. Connect, disconnect and forget each take one entry from the front of their
 * own queue per call, and an empty queue means success. The engine's up flag carries over from one
 * call to the next. The store keeps its contents, counters and failure switches in a shared block
 * that the test can hold too, so the data can outlive one store object.
 */
#pragma once

#include "vpn/engine.h"
#include "vpn/win_engine.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

// An engine driven by the test: answers are queued, calls are recorded.
class ScriptedEngine : public VpnEngine {
public:
    // Arguments exactly as connect received them, kept before the result is decided, so a connect
    // that fails is listed too.
    struct ConnectCall {
        QString config;
        int sessionEnd;
        int wait;
    };

    bool isElevated = true;
    // The answer of isUp. Connect, disconnect and forget change it only when they finish without
    // throwing, so a failed call leaves the earlier state.
    bool up = false;
    bool prepared = true;
    TunnelStats current;
    DeviceRecord deviceRecord{QStringLiteral("test-pc"), QStringLiteral("Windows 11")};
    std::optional<QString> platformVersion;
    std::optional<KeyPair> fixedKeyPair; // else real random pairs

    // Queued results of connect: "UP", "QUIET", "DENIED" (permission), "EXIT n" (the failure
    // the engine makes of the helper's exit code n) or any other
    // text (an engine error with that message). Empty queue: "UP".
    std::deque<QString> connectResults;
    // Same for disconnect and forget: "DENIED", "EXIT n", an error text, or "" for success.
    std::deque<QString> disconnectResults;
    std::deque<QString> forgetResults;
    int connectDelayMs = 0;    // how long connect takes (simulated handshake wait)
    int disconnectDelayMs = 0; // how long disconnect takes
    bool isUpThrows = false;

    // Names in call order. elevated, device, appVersion and keyPair leave no entry here.
    QStringList calls;
    QList<ConnectCall> connects;
    std::function<void()> onConnect; // runs at the start of connect (e.g. press disconnect)

    bool elevated() const override { return isElevated; }
    QCoro::Task<> init() override {
        calls << QStringLiteral("init");
        co_return;
    }
    QCoro::Task<bool> isUp() override {
        calls << QStringLiteral("isUp");
        if (isUpThrows)
            throw EngineError(QStringLiteral("sc failed"));
        co_return up;
    }
    QCoro::Task<bool> prepare() override {
        calls << QStringLiteral("prepare");
        co_return prepared;
    }
    QCoro::Task<Handshake> connect(QString config, int sessionEnd, int wait) override {
        calls << QStringLiteral("connect");
        connects.append({config, sessionEnd, wait});
        // Runs before the delay and before the queue is read, so the callback can still queue the
        // result for this very connect.
        if (onConnect)
            onConnect();
        // Awaiting the timer returns to the event loop, so a test can call disconnect while this
        // connect is pending. With 0 there is no such pause.
        if (connectDelayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(connectDelayMs);
            co_await timer;
        }
        QString result = QStringLiteral("UP");
        if (!connectResults.empty()) {
            result = connectResults.front();
            connectResults.pop_front();
        }
        if (result == QLatin1String("DENIED"))
            throw VpnPermissionDenied();
        if (result == QLatin1String("UP")) {
            up = true;
            co_return Handshake::up;
        }
        if (result == QLatin1String("QUIET")) {
            up = false;
            co_return Handshake::quiet;
        }
        // "EXIT 10" hands 10 to checkExitCode. If that returns without throwing, the whole text
        // becomes the error message below.
        if (result.startsWith(QLatin1String("EXIT ")))
            checkExitCode(result.mid(5).toInt());
        throw EngineError(result);
    }
    QCoro::Task<> disconnect() override {
        calls << QStringLiteral("disconnect");
        if (disconnectDelayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(disconnectDelayMs);
            co_await timer;
        }
        // A queued failure is rethrown here, so the next line is skipped and the tunnel still
        // counts as up.
        co_await fail(disconnectResults);
        up = false;
    }
    QCoro::Task<TunnelStats> stats() override {
        calls << QStringLiteral("stats");
        co_return current;
    }
    QCoro::Task<> forget() override {
        calls << QStringLiteral("forget");
        co_await fail(forgetResults);
        up = false;
    }
    QCoro::Task<DeviceRecord> device() override { co_return deviceRecord; }
    QCoro::Task<std::optional<QString>> appVersion() override { co_return platformVersion; }
    QCoro::Task<> scheduleEnd() override {
        calls << QStringLiteral("scheduleEnd");
        co_return;
    }
    QCoro::Task<> cancelEnd() override {
        calls << QStringLiteral("cancelEnd");
        co_return;
    }
    KeyPair keyPair() override { return fixedKeyPair ? *fixedKeyPair : makeKeyPair(); }

    int count(const QString& call) const { return int(calls.count(call)); }

private:
    static QCoro::Task<> fail(std::deque<QString>& queue) {
        if (queue.empty())
            co_return;
        const QString r = queue.front();
        // Taken off before anything is thrown, so one queued failure spoils one call and the next
        // call sees the next entry.
        queue.pop_front();
        if (r == QLatin1String("DENIED"))
            throw VpnPermissionDenied();
        if (r.startsWith(QLatin1String("EXIT ")))
            checkExitCode(r.mid(5).toInt());
        if (!r.isEmpty())
            throw EngineError(r);
    }
};

// A platform store in memory that can be told to fail.
#include "core/platform_store.h"
#include <QHash>

class MemoryPlatformStore : public PlatformStore {
public:
    struct Shared {
        QHash<QString, QString> values;
        int reads = 0;
        int writes = 0;
        int removes = 0;
        bool failReads = false;
        bool failWrites = false;
        bool failRemoves = false;
    };
    explicit MemoryPlatformStore(std::shared_ptr<Shared> shared = std::make_shared<Shared>())
        : m(std::move(shared)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Counted before the failure switch is looked at, as in write and remove, so the counters
        // show attempts and not successes.
        ++m->reads;
        if (m->failReads)
            throw PlatformStoreError("keyring locked");
        // A stored empty string comes back as a value; nullopt is kept for a key that is not
        // there.
        if (auto it = m->values.constFind(key); it != m->values.constEnd())
            co_return *it;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override {
        ++m->writes;
        // A refused write leaves the old value in place.
        if (m->failWrites)
            throw PlatformStoreError("keyring locked");
        m->values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        ++m->removes;
        if (m->failRemoves)
            throw PlatformStoreError("keyring locked");
        // Removing a key that is not there succeeds.
        m->values.remove(key);
        co_return;
    }

    std::shared_ptr<Shared> m;
};
