// The desktop host: opens the window, starts the client and runs the event loop.
#include "api/service_url.h"
#include "core/log.h"
#include "root/app_state.h"
#include "ui/renderer.h"
#include "vpn/engine_factory.h"
#include "window_origin.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include "arguments.h"
#include "console.h"
#include "main_window.h"
#include "title_bar_theme.h"
#include "ui/announcer.h"
#include "uia_notification.h"

#include <QAbstractNativeEventFilter>
#include <QFontDatabase>
#endif

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

namespace {

// The one place that decides which engine runs the tunnel.
std::shared_ptr<VpnEngine> makeEngine() {
    return makePlatformEngine();
}

// Opens the window at its outer size and origin (frame included, logical pixels). Qt sizes the
// content, so the frame comes off; it is known once the native window exists. The window shows
// with its first frame, never as an empty rectangle before it.
void placeAndShow(QQuickWindow* window) {
    using namespace tavovpn::host;
    window->create();
    const QMargins frame = window->frameMargins();
    window->resize(QSize(kWindowWidth, kWindowHeight).shrunkBy(frame));
#ifndef Q_OS_WIN
    // On Windows the host answers the minimum-size query itself, at the window's DPI.
    window->setMinimumSize(QSize(kMinWindowWidth, kMinWindowHeight).shrunkBy(frame));
#endif
#ifdef Q_OS_WIN
    // The primary screen's size and the system DPI as Windows reports them; the primary
    // screen's corner is the desktop's origin.
    const Origin origin = primaryScreenWindowOrigin();
    window->setFramePosition(QPoint(origin.x, origin.y));
#else
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const Origin origin = windowOrigin(area.width(), area.height());
        window->setFramePosition(area.topLeft() + QPoint(origin.x, origin.y));
    }
#endif
#ifdef Q_OS_WIN
    // Shown cloaked: it draws its first frame unseen and appears with it.
    const auto nativeWindow = reinterpret_cast<HWND>(window->winId());
    if (tavovpn::host::setCloaked(nativeWindow, true)) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [nativeWindow] { tavovpn::host::setCloaked(nativeWindow, false); },
            Qt::SingleShotConnection);
        window->show();
        return;
    }
#endif
    // Elsewhere (and where the desktop cannot cloak) the window stays transparent until its
    // first frame. Headless platforms draw no window, so there is nothing to hide.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        window->setOpacity(0.0);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [window] { window->setOpacity(1.0); },
            Qt::SingleShotConnection);
    }
    window->show();
}

#ifdef Q_OS_WIN
// Offers the main window's messages to the host before the toolkit handles them.
class MainWindowMessages final : public QAbstractNativeEventFilter {
public:
    explicit MainWindowMessages(HWND window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->hwnd != m_window)
            return false;
        const tavovpn::host::MessageAnswer answer =
            tavovpn::host::handleWindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        if (answer.handled)
            *result = answer.result;
        return answer.handled;
    }

private:
    HWND m_window;
};
#endif

// The program's arguments, program name first, as they were given.
QStringList commandLineArguments([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
    QStringList arguments;
#ifdef Q_OS_WIN
    // Windows hands over UTF-16; the 8-bit argv has lost what the code page cannot write.
    for (const std::string& argument : tavovpn::host::programArguments())
        arguments.append(QString::fromStdString(argument));
#else
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

const char kUsage[] = "Usage: tavovpn [--service-url URL]\n"
                      "       tavovpn --help | --version\n"
                      "\n"
                      "Opens the TavoVPN window: sign in, pick a server and connect.\n"
                      "\n"
                      "  --service-url URL  use the account service at URL (https; plain http\n"
                      "                     only for a loopback address); the environment\n"
                      "                     variable TAVOVPN_SERVICE_URL sets it too\n"
                      "  -h, --help         print this help and exit\n"
                      "  --version          print the version and exit\n";

// A command line that cannot be used: the usage goes to standard error.
constexpr int kUsageError = 2;

enum class Options { Run, Help, Version, Refused };

// Reads the options the program knows; anything else is refused with a line saying which, so a
// mistyped option is never silently ignored.
Options readOptions(const QStringList& arguments) {
    Options wanted = Options::Run;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            wanted = Options::Help;
        } else if (a == QLatin1String("--version")) {
            if (wanted != Options::Help)
                wanted = Options::Version;
        } else if (a == QLatin1String("--service-url")) {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "tavovpn: --service-url needs a URL\n");
                return Options::Refused;
            }
            ++i;
        } else if (!a.startsWith(QLatin1String("--service-url="))) {
            std::fprintf(stderr, "tavovpn: unknown %s '%s'\n",
                         a.startsWith(QLatin1Char('-')) ? "option" : "argument", qPrintable(a));
            return Options::Refused;
        }
    }
    return wanted;
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // What the program prints (its version, a refused argument) reaches the console it was
    // started from.
    tavovpn::host::attachParentConsole();
#endif
    const QStringList arguments = commandLineArguments(argc, argv);
    // Answered before any window system is reached, so they work without a display too.
    switch (readOptions(arguments)) {
    case Options::Help:
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return 0;
    case Options::Version:
        std::printf("tavovpn %s\n", TAVOVPN_VERSION_FULL);
        std::fflush(stdout);
        return 0;
    case Options::Refused:
        std::fputs(kUsage, stderr);
        return kUsageError;
    case Options::Run:
        break;
    }
    const ServiceUrlChoice service = chooseServiceUrl(
        arguments, QProcessEnvironment::systemEnvironment(), QStringLiteral(TAVOVPN_SERVICE_URL));
    if (!service.error.isEmpty()) {
        std::fprintf(stderr, "tavovpn: %s\n", qPrintable(service.error));
        return kUsageError;
    }

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TavoVPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("TavoVPN"));
#ifndef Q_OS_WIN
    // Windows takes the icon from the program's resources. Elsewhere the window carries it, and
    // the desktop file's name lets a Wayland compositor match the window to the menu entry.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/TavoVPN/assets/images/logo.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("co.tz.tavovpn"));
#endif
#ifdef Q_OS_WIN
    // Windows has no copy of the icon font the pages draw their icons with: it comes with the
    // program.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")) < 0)
        qCWarning(lcApp, "the icon font could not be loaded");
#endif
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tavovpn::ui::useSoftwareRenderer();
    // The toolkit's own texts (and formats) stay in US English; the app translates its own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    AppState state(makePlatformStore(), makeEngine(), service.url);
#ifndef Q_OS_WIN
    // The secret service may be missing or locked; the device id must outlive the run anyway.
    state.preferences()->keepDeviceIdIn(QSettings(QSettings::IniFormat, QSettings::UserScope,
                                                  QGuiApplication::organizationName(),
                                                  QGuiApplication::applicationName())
                                            .fileName());
#endif

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // the module's qmldir lives in the resources
    followLanguage(&engine, state.preferences());
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&state)}});
    engine.load(QUrl(QStringLiteral("qrc:/TavoVPN/ui/Main.qml")));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
#ifdef Q_OS_WIN
    // The title bar follows the system's light or dark app setting, also when it changes; the
    // icon is set on the window, and the window's messages come to the host first.
    const auto nativeWindow = reinterpret_cast<HWND>(window->winId());
    tavovpn::host::applyTitleBarTheme(nativeWindow);
    tavovpn::host::setApplicationIcon(nativeWindow);
    MainWindowMessages messages(nativeWindow);
    application.installNativeEventFilter(&messages);
    // Status changes and toasts reach Narrator and NVDA as UI Automation notifications.
    const tavovpn::host::UiaNotifier notifier;
    if (auto* voice = window->findChild<Announcer*>(QStringLiteral("announcer")))
        QObject::connect(voice, &Announcer::announced, voice,
                         [&notifier, nativeWindow](const QString& text) {
                             notifier.say(nativeWindow, text.toStdWString());
                         });
#endif
    placeAndShow(window);

    // Coming back to the foreground refreshes the account and the tunnel state.
    bool wasActive = false;
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &state,
                     [&](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive && wasActive)
                             state.onResumed();
                         if (s == Qt::ApplicationActive)
                             wasActive = true;
                     });

    startDetached(state.init(), lcApp, "start-up");
    return application.exec();
}
