#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class PlatformStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's per-user key-value store of strings, encrypted at rest.
// Every operation may throw PlatformStoreError.
class PlatformStore {
public:
    virtual ~PlatformStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The store of the platform the client runs on.
std::unique_ptr<PlatformStore> makePlatformStore();

#ifdef Q_OS_WIN
std::unique_ptr<PlatformStore> makeWindowsPlatformStore();
#else
std::unique_ptr<PlatformStore> makeKeychainPlatformStore(const QString& service);
#endif
