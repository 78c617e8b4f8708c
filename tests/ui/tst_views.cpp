// Qt Quick tests of the views that carry rules; they draw from a fixture state.
#include "uneven_digits_font.h"
#include "view_fixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

class Setup : public QObject {
    Q_OBJECT
public:
    Setup() { QQuickStyle::setStyle(QStringLiteral("Material")); }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (!uneven_digits::install())
            qFatal("the test font with uneven digits was refused");
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new ViewFixture(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)
#include "tst_views.moc"
