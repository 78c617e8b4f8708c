// The accessibility check the screenshot tour runs on every screen, shown to catch each
// fault on a small window; and the announcer that says status changes out loud.
#include "accessibility_audit.h"
#include "view_fixture.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

class AccessibilityTest : public QObject {
    Q_OBJECT

    // A window holding `body`, shown; null when the QML does not load.
    QQuickWindow* load(QQmlApplicationEngine& engine, const QByteArray& body) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport TavoVPN\n"
            "ApplicationWindow { width: 400; height: 400; visible: true\n" +
            body + "\n}");
        if (engine.rootObjects().isEmpty())
            return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void audit_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fault"); // empty: none expected

        const QByteArray glyph = "Text { text: \"arrow_back\"; font.family: \"Material Icons\"; "
                                 "Accessible.ignored: true }";
        QTest::newRow("named controls pass")
            << QByteArray("Column { Button { text: \"Save\" } TextField { Accessible.name: "
                          "\"Email\" } Switch { text: \"Auto\" } }")
            << QString();
        QTest::newRow("an icon-only button")
            << "ToolButton { contentItem: " + glyph + " }" << QStringLiteral("no accessible name");
        QTest::newRow("a button named by its glyph")
            << QByteArray("ToolButton { text: \"arrow_back\"; contentItem: Text { text: "
                          "\"arrow_back\"; font.family: \"Material Icons\"; Accessible.ignored: "
                          "true } }")
            << QStringLiteral("named by its icon");
        QTest::newRow("a glyph read aloud")
            << QByteArray("Text { text: \"star\"; font.family: \"Material Icons\" }")
            << QStringLiteral("an icon glyph read aloud");
        QTest::newRow("a clickable rectangle")
            << QByteArray("Rectangle { width: 50; height: 50; MouseArea { anchors.fill: parent; "
                          "onClicked: {} } }")
            << QStringLiteral("a clickable area that is no control");
        QTest::newRow("a mouse area inside a named button is the button's")
            << QByteArray("Button { text: \"Go\"; MouseArea { anchors.fill: parent } }")
            << QString();
        QTest::newRow("a password field described by its placeholder")
            << QByteArray("TextField { echoMode: TextInput.Password; placeholderText: \"PIN\" }")
            << QString();
        QTest::newRow("a field with only a placeholder")
            << QByteArray("TextField { placeholderText: \"Email\" }")
            << QStringLiteral("no accessible name");
        QTest::newRow("a row that Tab skips") << QByteArray("ItemDelegate { text: \"Row\" }")
                                              << QStringLiteral("not reachable by Tab");
        QTest::newRow("a row that Tab reaches")
            << QByteArray("ItemDelegate { text: \"Row\"; focusPolicy: Qt.StrongFocus }")
            << QString();
        QTest::newRow("a control hidden from readers")
            << QByteArray("Button { text: \"Go\"; Accessible.ignored: true }")
            << QStringLiteral("hidden from screen readers");
        QTest::newRow("a drawn button without a Tab stop")
            << QByteArray("Rectangle { width: 50; height: 50; Accessible.role: "
                          "Accessible.Button; Accessible.name: \"Go\" }")
            << QStringLiteral("not reachable by Tab");
        QTest::newRow("a disabled button still needs a name")
            << "ToolButton { enabled: false; contentItem: " + glyph + " }"
            << QStringLiteral("no accessible name");
        QTest::newRow("Tab climbing back up a column")
            << QByteArray("Item { Button { text: \"Below\"; y: 200 } Button { text: \"Above\" } }")
            << QStringLiteral("Tab reaches it after what reads below it");
        QTest::newRow("Tab moving on to the next column")
            << QByteArray("Item { Button { text: \"Navigation\"; y: 200 } Button { text: "
                          "\"Page\"; x: 200 } }")
            << QString();
        QTest::newRow("a dialog's choices before its buttons")
            << QByteArray("Dialog { modal: true; focus: true; visible: true; title: \"Why?\"\n"
                          "ColumnLayout { Repeater { model: 3; delegate: RadioButton { text: "
                          "\"Choice \" + index } } }\n"
                          "footer: DialogButtonBox { Button { text: \"Cancel\" } Button { "
                          "text: \"Send\"; enabled: false } } }")
            << QString();
        QTest::newRow("under an open dialog only the dialog counts")
            << "ToolButton { contentItem: " + glyph +
                   " }\nDialog { modal: true; focus: true; visible: true; Button { text: "
                   "\"OK\" } }"
            << QString();
        QTest::newRow("inside an open dialog")
            << "Dialog { modal: true; focus: true; visible: true; ToolButton { contentItem: " +
                   glyph + " } }"
            << QStringLiteral("no accessible name");
    }
    void audit() {
        QFETCH(QByteArray, body);
        QFETCH(QString, fault);
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, body);
        QVERIFY(window);
        QTest::qWait(300); // a dialog has opened
        const QList<AccessibilityProblem> problems = auditAccessibility(window);
        QStringList found;
        for (const AccessibilityProblem& p : problems)
            found << p.item + QStringLiteral(": ") + p.problem;
        if (fault.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            QVERIFY2(found.size() == 1 && found.constFirst().contains(fault),
                     qPrintable(found.join(QLatin1Char('\n'))));
        }
    }

    // A status said out loud: the announcer's accessible name becomes the text (the alert
    // it raises reaches only a listening reader); a blank text says nothing.
    void announcerNamesTheStatus() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, "Announcer { objectName: \"voice\"; Accessible.role: "
                                            "Accessible.AlertMessage; Accessible.name: text }");
        QVERIFY(window);
        auto* voice = window->findChild<QQuickItem*>(QStringLiteral("voice"));
        QVERIFY(voice);
        QMetaObject::invokeMethod(voice, "announce", Q_ARG(QString, QStringLiteral("Protected")));
        QMetaObject::invokeMethod(voice, "announce", Q_ARG(QString, QStringLiteral("  ")));
        QCOMPARE(voice->property("count").toInt(), 1);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(voice);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Protected"));
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
    }

    // The window: Escape goes back from a pushed page (and only from one); a toast is said.
    void windowEscapeAndToasts() {
        ViewFixture fixture;
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(fixture.app())}});
        engine.load(QUrl(QStringLiteral("qrc:/TavoVPN/ui/Main.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        window->resize(1040, 760);
        window->show();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* pages = window->property("pages").value<QObject*>();
        QVERIFY(pages);

        QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue(fixture.app())}};
        QVariant page;
        QMetaObject::invokeMethod(
            window, "openPage", Q_RETURN_ARG(QVariant, page),
            Q_ARG(QVariant, QStringLiteral("qrc:/TavoVPN/ui/ToolsScreen.qml")),
            Q_ARG(QVariant, properties));
        QTRY_COMPARE(pages->property("busy").toBool(), false);
        QCOMPARE(pages->property("depth").toInt(), 2);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(pages->property("depth").toInt(), 1);
        QTest::keyClick(window, Qt::Key_Escape); // nothing further back
        QTest::qWait(100);
        QCOMPARE(pages->property("depth").toInt(), 1);

        QObject* theme = engine.singletonInstance<QObject*>(qmlTypeId("TavoVPN", 1, 0, "Theme"));
        QVERIFY(theme);
        QMetaObject::invokeMethod(theme, "toast", Q_ARG(QString, QStringLiteral("Saved")),
                                  Q_ARG(bool, false));
        auto* voice = window->findChild<QQuickItem*>(QStringLiteral("announcer"));
        QVERIFY(voice);
        QCOMPARE(voice->property("text").toString(), QStringLiteral("Saved"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
