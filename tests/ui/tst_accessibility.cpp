// The accessibility check the screenshot tour runs on every screen, shown to catch each
// fault on a small window; and the announcer that says status changes out loud.
#include "accessibility_audit.h"
#include "ui/secret_field.h"
#include "view_fixture.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// The module is linked in statically, so its plugin has to be referenced from the program;
// otherwise the linker may drop it and `import TavoVPN` in the QML below fails to resolve.
Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

class AccessibilityTest : public QObject {
    Q_OBJECT

    // A window holding `body`, shown; null when the QML does not load.
    QQuickWindow* load(QQmlApplicationEngine& engine, const QByteArray& body) {
        // The import path has to be in place before loadData() runs, since the imports in the text
        // are resolved while it loads.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // `body` lands inside the window's braces, so it may hold several sibling objects or none
        // of its own imports. The window shows itself through `visible: true`.
        engine.loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport TavoVPN\n"
            "ApplicationWindow { width: 400; height: 400; visible: true\n" +
            body + "\n}");
        if (engine.rootObjects().isEmpty())
            return nullptr;
        // The window belongs to the engine, so the caller must keep the engine alive as long as it
        // uses the pointer. A window that is never exposed also gives null, so one check in the
        // caller covers both a load error and a display failure.
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private slots:
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded;
    // initTestCase() runs ahead of every test, so no window can come first.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // One row is one small window body and a fragment of the single problem it must raise. Several
    // rows come in pairs that differ in one property, so a pair shows where the audit draws its
    // line.
    void audit_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fault"); // empty: none expected

        // The icon text is itself ignored by readers, so in the rows that use it the icon raises
        // nothing and the control around it is left as the one possible fault.
        const QByteArray glyph = "Text { text: \"arrow_back\"; font.family: \"Material Icons\"; "
                                 "Accessible.ignored: true }";
        QTest::newRow("named controls pass")
            << QByteArray("Column { Button { text: \"Save\" } TextField { Accessible.name: "
                          "\"Email\" } Switch { text: \"Auto\" } }")
            << QString();
        QTest::newRow("an icon-only button")
            << "ToolButton { contentItem: " + glyph + " }" << QStringLiteral("no accessible name");
        // Here the button does have a name, but it is the same string the icon font draws as its
        // glyph. A check for an empty name alone would let this through.
        QTest::newRow("a button named by its glyph")
            << QByteArray("ToolButton { text: \"arrow_back\"; contentItem: Text { text: "
                          "\"arrow_back\"; font.family: \"Material Icons\"; Accessible.ignored: "
                          "true } }")
            << QStringLiteral("named by its icon");
        // The same kind of icon without `Accessible.ignored`: a Text exposes its own string, so a
        // reader would say the glyph's name.
        QTest::newRow("a glyph read aloud")
            << QByteArray("Text { text: \"star\"; font.family: \"Material Icons\" }")
            << QStringLiteral("an icon glyph read aloud");
        QTest::newRow("a clickable rectangle")
            << QByteArray("Rectangle { width: 50; height: 50; MouseArea { anchors.fill: parent; "
                          "onClicked: {} } }")
            << QStringLiteral("a clickable area that is no control");
        // The same mouse area that is a fault inside a bare rectangle is accepted here, because an
        // enclosing control already gives it a role and a name.
        QTest::newRow("a mouse area inside a named button is the button's")
            << QByteArray("Button { text: \"Go\"; MouseArea { anchors.fill: parent } }")
            << QString();
        // This row and the next both have a placeholder and no accessible name; the echo mode is
        // the difference that matters. The password field passes and the ordinary field is
        // reported.
        QTest::newRow("a password field described by its placeholder")
            << QByteArray("TextField { echoMode: TextInput.Password; placeholderText: \"PIN\" }")
            << QString();
        QTest::newRow("a field with only a placeholder")
            << QByteArray("TextField { placeholderText: \"Email\" }")
            << QStringLiteral("no accessible name");
        // ItemDelegate takes no focus by default, so a plain one is reported. The next row sets
        // Qt.StrongFocus, which includes Tab, and passes.
        QTest::newRow("a row that Tab skips") << QByteArray("ItemDelegate { text: \"Row\" }")
                                              << QStringLiteral("not reachable by Tab");
        QTest::newRow("a row that Tab reaches")
            << QByteArray("ItemDelegate { text: \"Row\"; focusPolicy: Qt.StrongFocus }")
            << QString();
        QTest::newRow("a control hidden from readers")
            << QByteArray("Button { text: \"Go\"; Accessible.ignored: true }")
            << QStringLiteral("hidden from screen readers");
        // An ignored, unfocusable row is accepted when it holds a control that is named and
        // reachable itself. The row after this one drops the inner switch, and the same outer item
        // becomes a fault.
        QTest::newRow("a row that only widens the switch inside it")
            << QByteArray("ItemDelegate { text: \"Row\"; width: 200; height: 40; focusPolicy: "
                          "Qt.NoFocus; Accessible.ignored: true; Switch { Accessible.name: "
                          "\"Row\" } }")
            << QString();
        QTest::newRow("a row hidden from readers with nothing inside to reach")
            << QByteArray("ItemDelegate { text: \"Row\"; focusPolicy: Qt.NoFocus; "
                          "Accessible.ignored: true }")
            << QStringLiteral("hidden from screen readers");
        // The role turns a rectangle into a control for the audit, so it is held to the Tab rule
        // although it is not a Qt Quick Controls type. Its name is given so that the Tab stop is
        // the one thing lacking.
        QTest::newRow("a drawn button without a Tab stop")
            << QByteArray("Rectangle { width: 50; height: 50; Accessible.role: "
                          "Accessible.Button; Accessible.name: \"Go\" }")
            << QStringLiteral("not reachable by Tab");
        QTest::newRow("a disabled button still needs a name")
            << "ToolButton { enabled: false; contentItem: " + glyph + " }"
            << QStringLiteral("no accessible name");
        // Tab follows declaration order here: "Below" at y 200 comes first, then "Above" at y 0.
        // Both start at x 0, so focus climbs within one column, which is the fault.
        QTest::newRow("Tab climbing back up a column")
            << QByteArray("Item { Button { text: \"Below\"; y: 200 } Button { text: \"Above\" } }")
            << QStringLiteral("Tab reaches it after what reads below it");
        // Focus also moves up here, from y 200 to y 0, but x goes from 0 to 200. A jump to the top
        // of a column further right is normal reading order and must not be reported.
        QTest::newRow("Tab moving on to the next column")
            << QByteArray("Item { Button { text: \"Navigation\"; y: 200 } Button { text: "
                          "\"Page\"; x: 200 } }")
            << QString();
        // The choices come from a Repeater and the buttons sit in the footer, so their Tab order
        // does not follow from one list of siblings. The disabled "Send" button must not be
        // reported either.
        QTest::newRow("a dialog's choices before its buttons")
            << QByteArray("Dialog { modal: true; focus: true; visible: true; title: \"Why?\"\n"
                          "ColumnLayout { Repeater { model: 3; delegate: RadioButton { text: "
                          "\"Choice \" + index } } }\n"
                          "footer: DialogButtonBox { Button { text: \"Cancel\" } Button { "
                          "text: \"Send\"; enabled: false } } }")
            << QString();
        // The unnamed button is the one that fails on its own above; behind an open modal dialog
        // it is out of reach and is not counted. The next row moves it into the dialog, where it
        // counts again.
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
        // The audit looks at the window once, without retrying, so an opening dialog must have
        // settled before it runs.
        QTest::qWait(300); // a dialog has opened
        const QList<AccessibilityProblem> problems = auditAccessibility(window);
        QStringList found;
        for (const AccessibilityProblem& p : problems)
            found << p.item + QStringLiteral(": ") + p.problem;
        if (fault.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            // Exactly one problem is allowed: a second finding fails the row even if the expected
            // one is there. A new row must therefore be free of side faults such as a missing name
            // or Tab stop.
            QVERIFY2(found.size() == 1 && found.constFirst().contains(fault),
                     qPrintable(found.join(QLatin1Char('\n'))));
        }
    }

    // A status said out loud. A reader speaks a notification object as it is shown, so each
    // text shows the (otherwise hidden) announcer again, already named by the text; the same
    // text twice is shown twice; a blank text says nothing.
    void announcerShowsEachText() {
        QQmlApplicationEngine engine;
        // The name is bound to `text`, so it changes in the same step as the text. That lets the
        // test read the name at the moment the item appears.
        QQuickWindow* window = load(engine, "Announcer { objectName: \"voice\"; Accessible.role: "
                                            "Accessible.Notification; Accessible.name: text }");
        QVERIFY(window);
        auto* voice = window->findChild<QQuickItem*>(QStringLiteral("voice"));
        QVERIFY(voice);
        QVERIFY(!voice->isVisible()); // no standing alert for a reader to find
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(voice);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Notification);
        // The item shows (the bridge's "showing" event) with the text already its name.
        QList<QString> shown;
        // The signal fires on hiding as well, hence the check. Reading the name inside the handler
        // proves the order: if the announcer showed itself before setting the text, the list would
        // hold the old name.
        connect(voice, &QQuickItem::visibleChanged, this, [&] {
            if (voice->isVisible())
                shown.append(iface->text(QAccessible::Name));
        });
        // No event loop runs between these calls and the comparisons, so each showing has to
        // happen within announce() itself. For the repeated text to count, the item must also be
        // hidden before it is shown again.
        QMetaObject::invokeMethod(voice, "announce", Q_ARG(QString, QStringLiteral("Protected")));
        QMetaObject::invokeMethod(voice, "announce", Q_ARG(QString, QStringLiteral("  ")));
        QMetaObject::invokeMethod(voice, "announce", Q_ARG(QString, QStringLiteral("Protected")));
        // Three calls, one of them blank: the count is 2, so the blank text does not advance it.
        QCOMPARE(voice->property("count").toInt(), 2);
        QCOMPARE(shown, QList<QString>({QStringLiteral("Protected"), QStringLiteral("Protected")}));
    }

    // A secret field keeps its text from every accessibility client: no value, no text
    // interface, nothing in its children; it keeps its name, its password state and its own
    // buttons. A plain field still gives its text (the walk below would see a leak).
    void secretFieldGivesNoText_data() {
        QTest::addColumn<bool>("secret");
        QTest::newRow("password field") << true;
        QTest::newRow("plain field") << false;
    }
    void secretFieldGivesNoText() {
        QFETCH(bool, secret);
        // Installed before the field exists and before its interface is first asked for, since Qt
        // keeps an interface once it has made one. It runs for the plain row too, so that row also
        // shows ordinary fields are left alone.
        installSecretFieldAccessible();
        QQmlApplicationEngine engine;
        // Both rows use password echo and the same text; they differ in the `secret` property
        // alone. It is that property, not the echo mode, that decides whether the text is
        // withheld.
        const QByteArray body =
            "TextField { objectName: \"field\"; width: 200; property bool secret: " +
            QByteArray(secret ? "true" : "false") +
            "; echoMode: TextInput.Password; text: \"hunter2\"; "
            "placeholderText: \"Password\"; Accessible.name: placeholderText\n"
            "ToolButton { anchors.right: parent.right; Accessible.name: \"Show password\" } }";
        QQuickWindow* window = load(engine, body);
        QVERIFY(window);
        auto* field = window->findChild<QQuickItem*>(QStringLiteral("field"));
        QVERIFY(field);
        field->forceActiveFocus();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Password"));
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().passwordEdit);
        // Everything a client can read of it and below it.
        QStringList read;
        // A std::function, because the lambda has to call itself by name. A child may be reported
        // by count and still come back null, so null children are skipped.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            read << node->text(QAccessible::Name) << node->text(QAccessible::Value)
                 << node->text(QAccessible::Description);
            // The text interface is a separate way to the content: a field could return an empty
            // value and still hand out its characters here.
            if (QAccessibleTextInterface* text = node->textInterface())
                read << text->text(0, text->characterCount());
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i))
                    walk(child);
        };
        walk(iface);
        // The comparison works both ways: the secret field must not show the text anywhere, and
        // the plain field must, or the walk would prove nothing.
        QCOMPARE(read.join(QLatin1Char('|')).contains(QLatin1String("hunter2")), !secret);
        QVERIFY(read.contains(QStringLiteral("Show password")));
        if (secret) {
            // The button is the single child left, so the field's internal items are not exposed.
            // Parent and index must agree with child(), because clients walk the tree in both
            // directions.
            QCOMPARE(iface->childCount(), 1);
            QCOMPARE(iface->child(0)->parent()->object(), field);
            QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
            QVERIFY(iface->state().focused);
        }
    }

    // The window: Escape goes back from a pushed page (and only from one); a toast is said.
    void windowEscapeAndToasts() {
        // Declared before the engine so that it is destroyed after it: the QML objects hold on to
        // the fixture's app until the engine goes.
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
        // The window must be active before keys are sent, as focus and shortcuts depend on it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* pages = window->property("pages").value<QObject*>();
        QVERIFY(pages);

        QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue(fixture.app())}};
        // QML functions with untyped parameters take and return QVariant, and invokeMethod()
        // matches on the type names, so the string and the map are wrapped as well.
        QVariant page;
        QMetaObject::invokeMethod(window, "openPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QStringLiteral("ToolsScreen")),
                                  Q_ARG(QVariant, properties));
        // Waits for the push to finish before the depth is read and Escape is sent. A depth of 2
        // is the first page plus the pushed one.
        QTRY_COMPARE(pages->property("busy").toBool(), false);
        QCOMPARE(pages->property("depth").toInt(), 2);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(pages->property("depth").toInt(), 1);
        QTest::keyClick(window, Qt::Key_Escape); // nothing further back
        // A fixed wait, because the depth is already 1: polling for that value would succeed at
        // once and miss a page popped a moment later.
        QTest::qWait(100);
        QCOMPARE(pages->property("depth").toInt(), 1);

        // A QML singleton exists once per engine, so it has to be fetched from the engine that
        // loaded the window; another engine's instance would not be connected to this announcer.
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
