// The desktop host: opens the window, starts the client and runs the event loop.
#include "api/service_url.h"
#include "core/app_state.h"
#include "core/i18n.h"
#include "vpn/unavailable_engine.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ServiceUrlChoice service = chooseServiceUrl(
        arguments, QProcessEnvironment::systemEnvironment(), QStringLiteral(TAVOVPN_SERVICE_URL));
    if (!service.error.isEmpty()) {
        std::fprintf(stderr, "tavovpn: %s\n", qPrintable(service.error));
        return 2;
    }

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TavoVPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("TavoVPN"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    AppState state(makePlatformStore(), std::make_shared<UnavailableEngine>(), service.url);

    QQmlApplicationEngine engine;
    i18n::followLanguage(&engine, &state);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&state)}});
    engine.load(QUrl(QStringLiteral("qrc:/TavoVPN/ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // Coming back to the foreground refreshes the account and the tunnel state.
    bool wasActive = false;
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &state,
                     [&](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive && wasActive)
                             state.onResumed();
                         if (s == Qt::ApplicationActive)
                             wasActive = true;
                     });

    startDetached(state.init());
    return application.exec();
}
