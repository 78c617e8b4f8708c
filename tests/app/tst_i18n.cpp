#include "api/api.h"
#include "core/i18n.h"
#include "core/safe_store.h"
#include "fakes/scripted_engine.h"
#include "settings/preferences.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

class TestI18n : public QObject {
    Q_OBJECT

private slots:
    void tr_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sw key") << "Cancel"
                                << "sw"
                                << "Ghairi";
        QTest::newRow("case-sensitive") << "cancel"
                                        << "sw"
                                        << "cancel";
        QTest::newRow("en unchanged") << "Cancel"
                                      << "en"
                                      << "Cancel";
        QTest::newRow("other language is English") << "Cancel"
                                                   << "fr"
                                                   << "Cancel";
        QTest::newRow("self-mapping VPN") << "VPN"
                                          << "sw"
                                          << "VPN";
        QTest::newRow("self-mapping Dharura en") << "Dharura"
                                                 << "en"
                                                 << "Dharura";
        QTest::newRow("self-mapping Premium") << "Premium"
                                              << "sw"
                                              << "Premium";
        QTest::newRow("not a key") << "Refresh servers"
                                   << "sw"
                                   << "Refresh servers";
        QTest::newRow("ellipsis kept") << "Connecting…"
                                       << "sw"
                                       << "Inaunganisha…";
    }
    void tr() {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(i18n::tr(text, language), expected);
    }

    void placeholdersAreFilledAfterTranslation_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sw") << "sw"
                            << "Dakika 15";
        QTest::newRow("en") << "en"
                            << "15 min";
    }
    void placeholdersAreFilledAfterTranslation() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(i18n::tr("{0} min", language).replace("{0}", "15"), expected);
    }

    void translatorLeavesQtsOwnTextsAlone() {
        i18n::CatalogueTranslator translator;
        QCOMPARE(translator.translate("HomeScreen", "Cancel"), QString("Ghairi"));
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QString());
        QCOMPARE(translator.translate("HomeScreen", "not a key"), QString());
    }

    void switchingTheLanguageRetranslatesShownTexts() {
        SafeStore store(std::make_unique<MemoryPlatformStore>());
        TavoVpnApi api(QUrl("http://127.0.0.1:9/"));
        Preferences preferences(store, api);
        QQmlEngine engine;
        followLanguage(&engine, &preferences);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property string shown: qsTr(\"Connecting…\") }",
                          QUrl("qrc:/Fixture.qml"));
        std::unique_ptr<QObject> shown(component.create());
        QVERIFY2(shown, qPrintable(component.errorString()));
        QCOMPARE(shown->property("shown").toString(), QString("Inaunganisha…"));
        await(preferences.setLanguage("en"));
        QCOMPARE(shown->property("shown").toString(), QString("Connecting…"));
        await(preferences.setLanguage("sw"));
        QCOMPARE(shown->property("shown").toString(), QString("Inaunganisha…"));
    }
};

QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
