#include "core/safe_store.h"

#include <QDebug>

SafeStore::SafeStore(std::unique_ptr<PlatformStore> storage) : m_storage(std::move(storage)) {}

QCoro::Task<std::optional<QString>> SafeStore::read(QString key) {
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    if (m_disabled || !m_storage)
        co_return std::nullopt;
    try {
        co_return co_await m_storage->read(key);
    } catch (const std::exception&) {
        m_disabled = true;
    }
    co_return std::nullopt;
}

QCoro::Task<> SafeStore::write(QString key, QString value) {
    m_cache.insert(key, value);
    if (m_disabled || !m_storage)
        co_return;
    try {
        co_await m_storage->write(key, value);
    } catch (const std::exception& e) {
        m_disabled = true;
        qDebug().noquote() << QStringLiteral("TavoVPN: could not save \"%1\" in the keyring: %2")
                                  .arg(key, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SafeStore::remove(QString key) {
    m_cache.insert(key, std::nullopt);
    if (m_disabled || !m_storage)
        co_return;
    try {
        co_await m_storage->remove(key);
    } catch (const std::exception&) {
        // The cache already answers "absent" for the rest of the run.
    }
}
