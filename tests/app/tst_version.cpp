#include "core/version.h"
#include "fakes/scripted_engine.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QTemporaryFile>
#include <QTest>

class TestVersion : public QObject {
    Q_OBJECT

    QString loadFrom(const QByteArray& manifest, std::optional<QString> engineVersion = {}) {
        QTemporaryFile file;
        file.open();
        file.write(manifest);
        file.flush();
        appVersion().clear();
        ScriptedEngine engine;
        engine.platformVersion = engineVersion;
        await(loadAppVersion([&engine] { return engine.appVersion(); }, file.fileName()));
        return appVersion();
    }

private slots:
    void isNewer_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numeric not text") << "1.10.0"
                                          << "1.9.9" << true;
        QTest::newRow("missing part is 0") << "1.2"
                                           << "1.2.0" << false;
        QTest::newRow("fourth part ignored") << "1.2.0.5"
                                             << "1.2.0" << false;
        QTest::newRow("letter counts as 0") << "1.x.1"
                                            << "1.0.0" << true;
        QTest::newRow("older") << "1.0.1"
                               << "1.0.2" << false;
        QTest::newRow("equal") << "1.0.2"
                               << "1.0.2" << false;
        QTest::newRow("major wins") << "2.0.0"
                                    << "1.99.99" << true;
        QTest::newRow("null text") << "null"
                                   << "0.0.0" << false;
        QTest::newRow("patch") << "1.0.3"
                               << "1.0.2" << true;
    }
    void isNewer() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }

    void manifest_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("engineVersion");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("shownOnLinux"); // as the package names the version
        QTest::newRow("build suffix dropped") << QByteArray("name: x\nversion: 2.0.1+9\n") << ""
                                              << "2.0.1"
                                              << "2.0.1+9";
        QTest::newRow("no version line") << QByteArray("name: x\n") << ""
                                         << "0.0.0"
                                         << "0.0.0";
        QTest::newRow("indented line does not count") << QByteArray("  version: 3.0.0\n") << ""
                                                      << "0.0.0"
                                                      << "0.0.0";
        QTest::newRow("engine fills in") << QByteArray("name: x\n") << "4.5.6"
                                         << "4.5.6"
                                         << "4.5.6";
    }
    void manifest() {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, engineVersion);
        QFETCH(QString, expected);
        QFETCH(QString, shownOnLinux);
        // A suffix from an earlier load must not stay behind.
        loadFrom("version: 9.9.9+1\n");
        QCOMPARE(loadFrom(manifest,
                          engineVersion.isEmpty() ? std::nullopt : std::optional(engineVersion)),
                 expected);
#ifdef Q_OS_LINUX
        QCOMPARE(shownAppVersion(), shownOnLinux);
#endif
    }

    void buildManifestCarriesTheBuildVersion() {
        appVersion().clear();
        ScriptedEngine engine;
        await(loadAppVersion([&engine] { return engine.appVersion(); }));
        QCOMPARE(appVersion(), QString("1.0.2"));
#ifdef Q_OS_LINUX
        QCOMPARE(shownAppVersion(), QString("1.0.2+3"));
#endif
    }

    void notice_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("url"); // empty: no notice
        const QByteArray newer =
            R"({"app_update":{"windows":{"version":"1.1.0","url":"https://x/"}}})";
        const QByteArray both = R"({"app_update":{"windows":{"version":"1.1.0","url":"https://w/"},
                                                  "linux":{"version":"1.0.9","url":"https://l/"}}})";
        QTest::newRow("newer") << newer << "C:\\Program Files\\TavoVPN\\tavovpn.exe"
                               << "windows"
                               << "https://x/";
        QTest::newRow("store install any case")
            << newer << "C:\\Program Files\\WindowsApps\\T\\tavovpn.exe"
            << "windows"
            << "";
        // QCoreApplication::applicationFilePath() writes Windows paths with forward slashes.
        QTest::newRow("store install as Qt gives the path")
            << newer << "C:/Program Files/WindowsApps/T/tavovpn.exe"
            << "windows"
            << "";
        QTest::newRow("installed as Qt gives the path")
            << newer << "C:/Program Files/TavoVPN/tavovpn.exe"
            << "windows"
            << "https://x/";
        QTest::newRow("same version")
            << QByteArray(R"({"app_update":{"windows":{"version":"1.0.2"}}})") << "x"
            << "windows"
            << "";
        QTest::newRow("numeric version")
            << QByteArray(R"({"app_update":{"windows":{"version":2,"url":"u"}}})") << "x"
            << "windows"
            << "u";
        QTest::newRow("no version")
            << QByteArray(R"({"app_update":{"windows":{"url":"u"}}})") << "x"
            << "windows"
            << "";
        QTest::newRow("windows not object")
            << QByteArray(R"({"app_update":{"windows":"1.2"}})") << "x"
            << "windows"
            << "";
        QTest::newRow("absent") << QByteArray(R"({"app_update":null})") << "x"
                                << "windows"
                                << "";
        // Each platform reads its own entry, never another platform's download.
        QTest::newRow("windows beside linux") << both << "x"
                                              << "windows"
                                              << "https://w/";
        QTest::newRow("linux beside windows") << both << "/usr/bin/tavovpn"
                                              << "linux"
                                              << "https://l/";
        QTest::newRow("linux with only windows offered") << newer << "/usr/bin/tavovpn"
                                                         << "linux"
                                                         << "";
    }
    void notice() {
        QFETCH(QByteArray, info);
        QFETCH(QString, exe);
        QFETCH(QString, platform);
        QFETCH(QString, url);
        const auto n = updateNotice(QJsonDocument::fromJson(info).object(), "1.0.2", exe, platform);
        QCOMPARE(n.has_value(), !url.isEmpty());
        if (n)
            QCOMPARE(UpdateNotice::from(n).url, url);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
