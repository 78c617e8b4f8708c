#pragma once

#include "core/platform_store.h"

#include <QHash>

// Settings store: caches everything written in this run and never lets a failing
// platform store break the client (after the first failure it keeps to memory).
class SafeStore {
public:
    explicit SafeStore(std::unique_ptr<PlatformStore> storage);

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);

    bool disabled() const { return m_disabled; }

private:
    std::unique_ptr<PlatformStore> m_storage;
    QHash<QString, std::optional<QString>> m_cache;
    bool m_disabled = false;
};
