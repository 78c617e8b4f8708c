#include "core/safe_store.h"
#include "fakes/scripted_engine.h"
#include "test_util.h"

#include <QTest>

class TestSafeStore : public QObject {
    Q_OBJECT

private slots:
    void writtenValueIsReadFromCacheWithoutPlatformRead() {
        auto platform = std::make_unique<MemoryPlatformStore>();
        auto shared = platform->m;
        SafeStore store(std::move(platform));
        await(store.write("theme", "dark"));
        QCOMPARE(await(store.read("theme")), std::optional<QString>("dark"));
        QCOMPARE(shared->reads, 0);
    }

    void deletedKeyReadsAbsentEvenWhenPlatformDeleteFails() {
        auto platform = std::make_unique<MemoryPlatformStore>();
        auto shared = platform->m;
        shared->values.insert("token", "abc");
        shared->failRemoves = true;
        SafeStore store(std::move(platform));
        await(store.remove("token"));
        QCOMPARE(await(store.read("token")), std::nullopt);
        QVERIFY(!store.disabled()); // a failed delete does not switch to memory only
        QCOMPARE(shared->values.value("token"), QString("abc"));
    }

    void failedReadSwitchesToMemoryOnly() {
        auto platform = std::make_unique<MemoryPlatformStore>();
        auto shared = platform->m;
        shared->values.insert("lang", "en");
        shared->failReads = true;
        SafeStore store(std::move(platform));
        QCOMPARE(await(store.read("lang")), std::nullopt);
        QVERIFY(store.disabled());
        shared->failReads = false;
        await(store.write("theme", "light"));
        QCOMPARE(shared->writes, 0); // not sent to the platform
        QCOMPARE(await(store.read("theme")), std::optional<QString>("light"));
        QCOMPARE(await(store.read("lang")), std::nullopt); // platform not asked again
        QCOMPARE(shared->reads, 1);
    }

    void failedWriteLogsKeepsValueAndDisables() {
        auto platform = std::make_unique<MemoryPlatformStore>();
        auto shared = platform->m;
        shared->failWrites = true;
        SafeStore store(std::move(platform));
        QTest::ignoreMessage(QtDebugMsg,
                             "TavoVPN: could not save \"token\" in the keyring: keyring locked");
        await(store.write("token", "secret-value"));
        QVERIFY(store.disabled());
        QCOMPARE(await(store.read("token")), std::optional<QString>("secret-value"));
        shared->failWrites = false;
        await(store.write("lang", "en"));
        QCOMPARE(shared->writes, 1);
    }

    void unwrittenKeyIsReadFromPlatformEachTime() {
        auto platform = std::make_unique<MemoryPlatformStore>();
        auto shared = platform->m;
        shared->values.insert("server", "4");
        SafeStore store(std::move(platform));
        QCOMPARE(await(store.read("server")), std::optional<QString>("4"));
        shared->values.insert("server", "5");
        QCOMPARE(await(store.read("server")), std::optional<QString>("5"));
        QCOMPARE(shared->reads, 2);
    }

    void newRunTriesThePlatformAgain() {
        auto shared = std::make_shared<MemoryPlatformStore::Shared>();
        shared->failReads = true;
        {
            SafeStore first(std::make_unique<MemoryPlatformStore>(shared));
            (void)await(first.read("lang"));
            QVERIFY(first.disabled());
        }
        shared->failReads = false;
        shared->values.insert("lang", "en");
        SafeStore second(std::make_unique<MemoryPlatformStore>(shared));
        QCOMPARE(await(second.read("lang")), std::optional<QString>("en"));
    }

    void keyringWithoutSessionBusFallsBackToMemory() {
        // The test runs without a D-Bus session: the real keyring store fails at once.
        SafeStore store(makePlatformStore());
        QCOMPARE(await(store.read("token")), std::nullopt);
        QVERIFY(store.disabled());
        await(store.write("token", "t"));
        QCOMPARE(await(store.read("token")), std::optional<QString>("t"));
    }
};

QTEST_GUILESS_MAIN(TestSafeStore)
#include "tst_safe_store.moc"
