#include "core/platform_store.h"

#ifndef Q_OS_WIN

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Secret Service through QtKeychain. Never falls back to a plain-text file.
class KeychainStore : public PlatformStore {
public:
    explicit KeychainStore(QString service) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto job = makeJob<QKeychain::ReadPasswordJob>(key);
        co_await runJob(job.get());
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job->error() != QKeychain::NoError)
            throw PlatformStoreError(job->errorString().toStdString());
        co_return job->textData();
    }

    QCoro::Task<> write(QString key, QString value) override {
        auto job = makeJob<QKeychain::WritePasswordJob>(key);
        job->setTextData(value);
        co_await runJob(job.get());
        if (job->error() != QKeychain::NoError)
            throw PlatformStoreError(job->errorString().toStdString());
    }

    QCoro::Task<> remove(QString key) override {
        auto job = makeJob<QKeychain::DeletePasswordJob>(key);
        co_await runJob(job.get());
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throw PlatformStoreError(job->errorString().toStdString());
    }

private:
    struct Later {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    template <typename J> std::unique_ptr<J, Later> makeJob(const QString& key) {
        std::unique_ptr<J, Later> job(new J(m_service));
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        return job;
    }
    static QCoro::Task<> runJob(QKeychain::Job* job) {
        // Start from the event loop, so that a job finishing at once is still heard.
        QTimer::singleShot(0, job, &QKeychain::Job::start);
        co_await qCoro(job, &QKeychain::Job::finished);
    }

    QString m_service;
};

} // namespace

std::unique_ptr<PlatformStore> makeKeychainPlatformStore(const QString& service) {
    return std::make_unique<KeychainStore>(service);
}

std::unique_ptr<PlatformStore> makePlatformStore() {
    return makeKeychainPlatformStore(QStringLiteral("TavoVPN"));
}

#else

std::unique_ptr<PlatformStore> makePlatformStore() {
    return makeWindowsPlatformStore();
}

#endif
