// Starts the client against a running local service and saves a picture of each
// main screen: sign-in, home (off, connecting, a failure, on), servers, settings, the free
// plan's card and choices, the devices and rewards pages, the support desk (tickets and live chat),
// the protection tools (the hub, the IP check, the link and number checks), both layouts, light and
// dark, English and Swahili. The tunnel is a scripted stand-in.
#include "accessibility_audit.h"
#include "core/i18n.h"
#include "core/log.h"
#include "fakes/scripted_engine.h"
#include "pages/chat/chat_screen_state.h"
#include "pages/checks/check_screen_state.h"
#include "pages/devices/devices_screen_state.h"
#include "pages/home/home_screen_state.h"
#include "pages/ip_check/ip_check_screen_state.h"
#include "pages/plans/plans_screen_state.h"
#include "pages/settings/settings_screen_state.h"
#include "pages/sign_in/sign_in_screen_state.h"
#include "pages/speed_test/speed_test_screen_state.h"
#include "pages/support/new_ticket_state.h"
#include "pages/support/support_screen_state.h"
#include "pages/support/ticket_view_state.h"
#include "root/app_state.h"
#include "ui/renderer.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TavoVPNPlugin)

using namespace std::chrono_literals;

namespace {

// The shader effects shown in the window, dialogs and sheets included, each named by the items
// it sits in.
QStringList shaderEffectsShown(QQuickWindow* window) {
    QStringList found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickShaderEffect")) {
            QStringList path;
            for (QQuickItem* up = item->parentItem(); up && path.size() < 4; up = up->parentItem())
                path.prepend(up->objectName().isEmpty()
                                 ? QString::fromLatin1(up->metaObject()->className())
                                 : up->objectName());
            found << path.join(QLatin1String(" > "));
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    return found;
}

struct Shooter {
    QQuickWindow* window;
    AppState* app;
    std::shared_ptr<ScriptedEngine> engine;
    QDir out;
    QString only; // one part of the tour ("plans"), or everything
    int count = 0;
    bool failed = false;
    bool audit = false;     // check each screen instead of saving it
    QSet<QString> reported; // each fault once, at the first screen showing it
    // Screen by screen for an outside screen-reader check (tests/a11y/atspi_walk.py): each
    // screen is named on stdout with the texts a reader must have heard since the one before,
    // and the tour waits for a line on stdin before it goes on.
    bool atspi = false;
    QSet<QString> walked;  // a screen in one theme only: the other draws the same objects
    QStringList toBeHeard; // since the last screen handed over
    QString lastToast;     // the toast already expected
    std::unique_ptr<QSocketNotifier> input;

    void expectHeard(const QString& text) {
        if (atspi && !text.trimmed().isEmpty())
            toBeHeard.append(text);
    }
    // What a sighted user sees that a reader must also reach: the choices on the screen (with
    // which one is chosen) and the texts shown, read from the items as drawn.
    QStringList seen() const {
        QStringList hints;
        const QRectF view(QPointF(0, 0), window->size());
        for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>()) {
            if (!item->isVisible() || item->opacity() <= 0.0)
                continue;
            if (!view.intersects(item->mapRectToScene(item->boundingRect())) ||
                item->width() <= 0 || item->height() <= 0)
                continue;
            bool hidden = false;
            for (QQuickItem* up = item; up && !hidden; up = up->parentItem()) {
                QObject* attached = nullptr;
                for (QObject* child : up->children())
                    if (child->inherits("QQuickAccessibleAttached"))
                        attached = child;
                hidden = (attached && attached->property("ignored").toBool()) ||
                         up->opacity() <= 0.0 || !up->isVisible();
            }
            if (hidden)
                continue;
            const bool checkable =
                item->inherits("QQuickAbstractButton") && item->property("checkable").toBool();
            QObject* attached = nullptr;
            for (QObject* child : item->children())
                if (child->inherits("QQuickAccessibleAttached"))
                    attached = child;
            const bool meantAsChoice = attached && attached->property("checkable").toBool();
            if (checkable || meantAsChoice) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
                const QString label = iface ? iface->text(QAccessible::Name) : QString();
                const bool chosen = checkable ? item->property("checked").toBool()
                                              : attached->property("checked").toBool();
                if (!label.isEmpty())
                    hints.append((chosen ? QStringLiteral("chosen:") : QStringLiteral("choice:")) +
                                 label);
            }
            if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
                const QString text = item->property("text").toString().simplified();
                const QString family = item->property("font").value<QFont>().family();
                if (text.size() > 1 && !family.contains(QLatin1String("Material Icons")) &&
                    item->property("textFormat").toInt() != Qt::RichText)
                    hints.append(QStringLiteral("text:") + text);
            }
        }
        return hints;
    }
    QCoro::Task<> handOver(const QString& name) {
        co_await QCoro::sleepFor(450ms);
        // A toast on the screen was to be heard when it came (once: it may stay for a few
        // screens).
        QString toastShown;
        if (QObject* toast = window->findChild<QObject*>(QStringLiteral("toastText")))
            if (auto* item = qobject_cast<QQuickItem*>(toast); item && item->isVisible())
                toastShown = item->property("text").toString();
        if (toastShown != lastToast)
            expectHeard(toastShown);
        lastToast = toastShown;
        QString key = name;
        key.replace(QRegularExpression(QStringLiteral("-(dark|light)(?=-|$)")), QString());
        if (walked.contains(key) && toBeHeard.isEmpty())
            co_return;
        walked.insert(key);
        ++count;
        QStringList line{QStringLiteral("atspi-screen"), name};
        for (const QString& text : std::as_const(toBeHeard))
            line.append(QStringLiteral("heard:") + text);
        toBeHeard.clear();
        line.append(seen());
        for (QString& field : line)
            field.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("%s\n", line.join(QLatin1Char('\t')).toUtf8().constData());
        std::fflush(stdout);
        if (!input)
            input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        // The window keeps answering the walker while the tour waits for its "next".
        QByteArray answer;
        while (!answer.endsWith('\n')) {
            co_await qCoro(input.get(), &QSocketNotifier::activated);
            char c = 0;
            if (::read(0, &c, 1) != 1) {
                failed = true; // the walker went away
                throw std::runtime_error("the screen-reader walker closed its end");
            }
            answer.append(c);
        }
    }

    // The text of the shown item called `objectName`, as drawn.
    QString shownText(const QString& objectName) const {
        for (QQuickItem* item : window->findChildren<QQuickItem*>(objectName))
            if (item->isVisible())
                return item->property("text").toString();
        return {};
    }

    QCoro::Task<> shot(const QString& name) {
        if (atspi) {
            co_await handOver(name);
            co_return;
        }
        if (audit) {
            co_await QCoro::sleepFor(450ms); // pushes and sheets have finished opening
            ++count;
            // The software renderer leaves out shader effects, and with them what they draw
            // (Material's raised backgrounds among them).
            for (const QString& item : shaderEffectsShown(window)) {
                if (!reported.contains(item + QLatin1String("|effect")))
                    std::printf("drawing: %s: %s: a shader effect, which is not drawn\n",
                                qPrintable(name), qPrintable(item));
                reported.insert(item + QLatin1String("|effect"));
                failed = true;
            }
            for (const AccessibilityProblem& p : auditAccessibility(window)) {
                const QString key = p.item + QLatin1Char('|') + p.problem;
                if (reported.contains(key))
                    continue;
                reported.insert(key);
                std::printf("accessibility: %s: %s: %s\n", qPrintable(name), qPrintable(p.item),
                            qPrintable(p.problem));
                failed = true;
            }
            co_return;
        }
        co_await QCoro::sleepFor(900ms); // animations and images settle
        const QImage image = window->grabWindow();
        const QString file = out.filePath(
            QStringLiteral("%1-%2.png").arg(++count, 2, 10, QLatin1Char('0')).arg(name));
        if (image.isNull() || !image.save(file)) {
            std::fprintf(stderr, "screenshots: could not save %s\n", qPrintable(file));
            failed = true;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    // Home's layout settles: over two seconds of an idle window, the connect button keeps
    // its size (a layout that decides a size from itself can flip it every frame).
    QCoro::Task<> homeSteady(const QString& name) {
        QObject* page = nullptr;
        for (QObject* logic : window->findChildren<QObject*>(QStringLiteral("homeLogic")))
            if (auto* item = qobject_cast<QQuickItem*>(logic->parent()); item && item->isVisible())
                page = item;
        if (!page) {
            std::fprintf(stderr, "screenshots: %s: no home screen\n", qPrintable(name));
            failed = true;
            co_return;
        }
        int changes = 0;
        bool last = page->property("compactButton").toBool();
        for (int i = 0; i < 40; ++i) {
            co_await QCoro::sleepFor(50ms);
            const bool now = page->property("compactButton").toBool();
            changes += now != last;
            last = now;
        }
        std::printf("%s: home column %s (connect button %s, %d size changes in 2 s)\n",
                    qPrintable(name), changes ? "UNSTEADY" : "steady",
                    last ? "compact" : "full size", changes);
        if (changes)
            failed = true;
    }
    QCoro::Task<> look(const QString& theme, const QString& language) {
        co_await app->preferences()->setTheme(theme);
        co_await app->setLanguage(language);
        co_await QCoro::sleepFor(300ms);
    }
    void layout(int width) {
        window->setMinimumWidth(qMin(width, 900));
        window->resize(width, 760);
    }
    void openServersPage() {
        QVariantMap properties;
        properties.insert(QStringLiteral("app"), QVariant::fromValue(app));
        properties.insert(QStringLiteral("embedded"), false);
        const QVariant url = QStringLiteral("ServersScreen");
        QVariant page;
        QMetaObject::invokeMethod(window, "openPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, url), Q_ARG(QVariant, QVariant(properties)));
    }
    void closePages() { QMetaObject::invokeMethod(window, "closePages"); }
    // A page of the account (devices, rewards) pushed over the window, as settings opens it.
    void openAccountPage(const QString& name) {
        QVariantMap properties;
        properties.insert(QStringLiteral("app"), QVariant::fromValue(app));
        QVariant page;
        QMetaObject::invokeMethod(window, "openPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, name), Q_ARG(QVariant, QVariant(properties)));
    }
    // The devices and rewards pages of the signed-in account, in every look.
    QCoro::Task<> accountPages(const QString& who, const QString& layoutName) {
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                for (const QString& page : {QStringLiteral("Devices"), QStringLiteral("Rewards")}) {
                    openAccountPage(page + QStringLiteral("Screen"));
                    co_await shot(QStringLiteral("%1-%2-%3-%4-%5")
                                      .arg(page.toLower(), who, layoutName, theme, language));
                    closePages();
                }
            }
    }
    // The shell's destination: 0 VPN, 1 Tools, 2 Account.
    void destination(int index) {
        QObject* root = window->findChild<QObject*>(QStringLiteral("rootScreen"));
        if (auto* shell = root ? root->property("item").value<QObject*>() : nullptr)
            shell->setProperty("selected", index);
    }
    // Scrolls the visible settings page: 0 the top, 1 the foot.
    void scrollSettings(double at) {
        for (QObject* list : window->findChildren<QObject*>(QStringLiteral("settingsList"))) {
            const double range =
                list->property("contentHeight").toDouble() - list->property("height").toDouble();
            list->setProperty("contentY", qMax(0.0, range * at));
        }
    }
    QCoro::Task<> settingsShots(const QString& layoutName) {
        destination(2);
        for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")})
            for (const QString& language : {QStringLiteral("sw"), QStringLiteral("en")}) {
                co_await look(theme, language);
                scrollSettings(0);
                co_await shot(QStringLiteral("settings-%1-%2-%3").arg(layoutName, theme, language));
                scrollSettings(0.5);
                co_await shot(
                    QStringLiteral("settings-middle-%1-%2-%3").arg(layoutName, theme, language));
                scrollSettings(1);
                co_await shot(
                    QStringLiteral("settings-foot-%1-%2-%3").arg(layoutName, theme, language));
            }
        scrollSettings(0);
        destination(0);
    }

    QObject* home() const {
        QObject* o = window->findChild<HomeScreenState*>();
        while (o && o->metaObject()->indexOfMethod("showFreeChoices(QVariant)") < 0)
            o = o->parent();
        return o;
    }
    // Home scrolled so that the free bundle card is in view.
    void scrollToBundle() {
        QObject* card = window->findChild<QObject*>(QStringLiteral("freeBundleCard"));
        QObject* list = card ? card->parent() : nullptr;
        while (list && !list->property("contentY").isValid())
            list = list->parent();
        if (list && card)
            list->setProperty("contentY", card->property("y").toDouble() - 200);
    }
    void scrollToTop() {
        QObject* card = window->findChild<QObject*>(QStringLiteral("freeBundleCard"));
        for (QObject* o = card; o; o = o->parent())
            if (o->property("contentY").isValid()) {
                o->setProperty("contentY", 0);
                break;
            }
    }
    QCoro::Task<> closeFreeChoices() {
        if (QObject* sheet = window->findChild<QObject*>(QStringLiteral("freeChoicesSheet")))
            QMetaObject::invokeMethod(sheet, "close");
        co_await QCoro::sleepFor(700ms); // closed and destroyed
    }
    // The choices for `reason` in every look, each sheet opened afresh as home does.
    QCoro::Task<> shootFreeChoices(Connection::FreeChoices reason, const QString& name) {
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                QVariant sheet;
                if (QObject* page = home())
                    QMetaObject::invokeMethod(page, "showFreeChoices",
                                              Q_RETURN_ARG(QVariant, sheet),
                                              Q_ARG(QVariant, QVariant(int(reason))));
                co_await shot(QStringLiteral("free-choices-%1-%2-%3").arg(name, theme, language));
                co_await closeFreeChoices();
            }
    }
    QCoro::Task<> switchAccount(const QString& email, const QString& password) {
        co_await app->signOut();
        co_await app->account()->signIn(email, password);
        co_await app->account()->refresh();
    }
    // Keys pressed as a user would, each let settle a little.
    QCoro::Task<> press(Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = {}) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent down(QEvent::KeyPress, key, modifiers);
            QCoreApplication::sendEvent(window, &down);
            QKeyEvent up(QEvent::KeyRelease, key, modifiers);
            QCoreApplication::sendEvent(window, &up);
            co_await QCoro::sleepFor(60ms);
        }
    }
    // Tabs on until the control named `name` has the focus (at most `limit` presses).
    QCoro::Task<> tabTo(const QString& name, int limit) {
        for (int i = 0; i < limit; ++i) {
            QQuickItem* item = window->activeFocusItem();
            if (item && item->objectName() == name)
                co_return;
            co_await press(Qt::Key_Tab);
        }
    }
    // The focus ring where the keyboard left it: the navigation, a server row, a settings
    // row and a dialog's button, in both themes.
    QCoro::Task<> keyboard() {
        for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
            const QString language =
                theme == QLatin1String("dark") ? QStringLiteral("en") : QStringLiteral("sw");
            co_await look(theme, language);
            destination(0);
            window->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
            // Tab from the start of the window to the second navigation entry.
            co_await tabTo(QStringLiteral("sidebarItem0"), 12);
            co_await press(Qt::Key_Down);
            co_await shot(QStringLiteral("keyboard-navigation-%1-%2").arg(theme, language));
            // On to the servers beside home: the fastest row, then two rows down.
            co_await tabTo(QStringLiteral("automaticCard"), 40);
            co_await press(Qt::Key_Down, 2);
            co_await shot(QStringLiteral("keyboard-server-row-%1-%2").arg(theme, language));
            destination(2);
            co_await QCoro::sleepFor(300ms);
            co_await tabTo(QStringLiteral("devicesRow"), 40);
            co_await shot(QStringLiteral("keyboard-settings-row-%1-%2").arg(theme, language));
            co_await tabTo(QStringLiteral("signOutButton"), 60);
            co_await press(Qt::Key_Return); // asks first; the dialog opens on its first button
            co_await QCoro::sleepFor(400ms);
            co_await shot(QStringLiteral("keyboard-dialog-%1-%2").arg(theme, language));
            co_await press(Qt::Key_Escape);
            co_await QCoro::sleepFor(400ms);
            destination(0);
        }
        // The mouse takes the ring away.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 700), QPointF(5, 700),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &click);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 700), QPointF(5, 700),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    }
    QCoro::Task<> waitForStatus(VpnStatus status) {
        for (int i = 0; i < 50 && app->connection()->status() != status; ++i)
            co_await QCoro::sleepFor(100ms);
    }

    // The free bundle card, and the choices for each reason, from the demo accounts.
    QCoro::Task<> freePlan() {
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        // Juma: part of the bundle used, a bonus, a streak.
        co_await switchAccount(QStringLiteral("free@tavovpn.co.tz"), QStringLiteral("free12345"));
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                scrollToBundle();
                co_await shot(QStringLiteral("free-card-%1-%2").arg(theme, language));
            }
        scrollToTop();
        co_await shootFreeChoices(Connection::FreeChoices::Ended, QStringLiteral("ended-left"));

        // Zawadi: nearly used up, Dharura used, no trial.
        co_await switchAccount(QStringLiteral("low@tavovpn.co.tz"), QStringLiteral("low12345"));
        for (const QString& theme : themes) {
            co_await look(theme, QStringLiteral("en"));
            scrollToBundle();
            co_await shot(QStringLiteral("free-card-low-%1-en").arg(theme));
        }
        scrollToTop();
        co_await shootFreeChoices(Connection::FreeChoices::Ended, QStringLiteral("ended-low"));

        // Rehema: the bundle used up. Connecting is refused and the choices open by themselves.
        co_await switchAccount(QStringLiteral("empty@tavovpn.co.tz"), QStringLiteral("empty12345"));
        co_await look(QStringLiteral("dark"), QStringLiteral("en"));
        scrollToBundle();
        co_await shot(QStringLiteral("free-card-used-up-dark-en"));
        scrollToTop();
        co_await app->connection()->connect();
        co_await shot(QStringLiteral("free-choices-refused-dark-en"));
        co_await closeFreeChoices();
        co_await shootFreeChoices(Connection::FreeChoices::Bundle, QStringLiteral("bundle"));
        co_await shootFreeChoices(Connection::FreeChoices::Ended, QStringLiteral("ended-empty"));
        // Dharura once, then a second time the same day.
        co_await app->connection()->connectEmergency();
        co_await waitForStatus(VpnStatus::On);
        co_await app->connection()->disconnect();
        co_await app->connection()->connectEmergency();
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        co_await shot(QStringLiteral("free-choices-dharura-refused-light-sw"));
        co_await closeFreeChoices();
        co_await shootFreeChoices(Connection::FreeChoices::EmergencyUsed,
                                  QStringLiteral("dharura-used"));
    }

    // Types text into the focused field, a key at a time.
    QCoro::Task<> type(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &up);
            co_await QCoro::sleepFor(15ms);
        }
    }
    // A short walk with the keyboard for a screen reader to follow (scripts/screen-reader-log):
    // sign in, connect, a toast, a choice in settings, a date in the pay sheet, a chat reply.
    QCoro::Task<> readerWalk() {
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        window->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
        co_await tabTo(QStringLiteral("emailField"), 20);
        co_await type(QStringLiteral("demo@tavovpn.co.tz"));
        co_await press(Qt::Key_Tab);
        co_await QCoro::sleepFor(800ms); // a reader says the field before the typing
        co_await type(QStringLiteral("demo12345"));
        co_await press(Qt::Key_Return);
        co_await until([this] { return app->account()->signedIn(); });
        co_await QCoro::sleepFor(1500ms);
        co_await shot(QStringLiteral("reader-home-sw"));

        engine->connectDelayMs = 1500;
        co_await tabTo(QStringLiteral("connectButton"), 40);
        co_await press(Qt::Key_Return);
        co_await waitForStatus(VpnStatus::On);
        co_await QCoro::sleepFor(1500ms);
        expectHeard(shownText(QStringLiteral("statusLine")));
        co_await shot(QStringLiteral("reader-connected-sw"));

        // A toast: the invite code copied on the rewards page.
        openAccountPage(QStringLiteral("RewardsScreen"));
        co_await QCoro::sleepFor(800ms);
        co_await tabTo(QStringLiteral("codeButton"), 40);
        co_await press(Qt::Key_Return);
        co_await QCoro::sleepFor(500ms);
        co_await shot(QStringLiteral("reader-toast-sw"));
        co_await press(Qt::Key_Escape);
        co_await QCoro::sleepFor(600ms);

        // A choice in settings: the language.
        destination(2);
        co_await QCoro::sleepFor(400ms);
        co_await tabTo(QStringLiteral("segment_sw"), 80);
        co_await press(Qt::Key_Right);
        co_await press(Qt::Key_Space);
        co_await QCoro::sleepFor(800ms);
        co_await shot(QStringLiteral("reader-settings-en"));
        destination(0);
        co_await QCoro::sleepFor(400ms);

        // A date in the pay sheet of a bank transfer.
        QObject* page = openPlans(QStringLiteral("monthly"));
        auto* plans = page ? page->findChild<PlansScreenState*>() : nullptr;
        co_await QCoro::sleepFor(1000ms);
        if (plans) {
            for (const PlanCardRow& c : plans->cards())
                if (c.slug == QLatin1String("pro"))
                    plans->buyFromView(c.plan);
            co_await QCoro::sleepFor(600ms);
            co_await tabTo(QStringLiteral("method_bank"), 20);
            co_await press(Qt::Key_Space);
            co_await QCoro::sleepFor(300ms);
            co_await tabTo(QStringLiteral("datePaid"), 30);
            co_await press(Qt::Key_Return);
            co_await QCoro::sleepFor(600ms); // it opens on the chosen day
            co_await press(Qt::Key_Left, 2);
            co_await shot(QStringLiteral("reader-date-en"));
            co_await press(Qt::Key_Return);
            co_await QCoro::sleepFor(400ms);
            co_await closePopup(page, "shownSheet");
        }
        closePages();
        co_await QCoro::sleepFor(600ms);

        // A chat reply from the staff.
        openPage(QStringLiteral("ChatScreen"));
        auto* chat = window->findChild<ChatScreenState*>();
        co_await until([chat] { return !chat || chat->loaded(); });
        co_await tabTo(QStringLiteral("composerField"), 30);
        co_await type(QStringLiteral("Hello, WhatsApp does not open."));
        const int before = chat ? int(chat->messages().size()) : 0;
        co_await press(Qt::Key_Return);
        co_await until([chat, before] { return !chat || chat->messages().size() >= before + 2; });
        co_await QCoro::sleepFor(1500ms);
        if (chat && !chat->messages().isEmpty()) {
            const ChatRow last = chat->messages().constLast();
            if (!last.own)
                expectHeard(last.text);
        }
        co_await shot(QStringLiteral("reader-chat-en"));
    }

    QCoro::Task<> run() {
        layout(1040); // the host sizes the window; here the tour does
        co_await app->init();
        if (only == QLatin1String("plans")) {
            co_await plans();
            co_return;
        }
        if (only == QLatin1String("tools")) {
            co_await toolPages();
            co_return;
        }
        if (only == QLatin1String("keyboard")) {
            co_await app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                            QStringLiteral("demo12345"));
            co_await app->account()->refresh();
            co_await keyboard();
            co_return;
        }
        if (only == QLatin1String("reader")) {
            co_await readerWalk();
            co_return;
        }
        if (only == QLatin1String("speedtest")) {
            co_await speedTest();
            co_return;
        }
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                co_await shot(QStringLiteral("sign-in-%1-%2").arg(theme, language));
            }

        // The two-step question, asked by the real screen.
        if (auto* form = window->findChild<SignInScreenState*>()) {
            form->setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                            QStringLiteral("twofa12345"));
            startDetached(form->submit(), lcApp, "screenshot sign-in");
            co_await QCoro::sleepFor(1000ms); // the service answers, the dialog opens
            co_await shot(QStringLiteral("sign-in-two-step-light-en"));
            // Closing the dialog answers nothing, as a user's cancel does.
            if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("codeDialog")))
                QMetaObject::invokeMethod(dialog, "close");
            co_await QCoro::sleepFor(300ms);
            form->setProperty("createAccount", true);
            co_await shot(QStringLiteral("create-account-light-en"));
        }

        co_await app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                        QStringLiteral("demo12345"));
        co_await app->account()->refresh();
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                co_await shot(QStringLiteral("home-off-desktop-%1-%2").arg(theme, language));
            }

        co_await settingsShots(QStringLiteral("desktop"));
        co_await accountPages(QStringLiteral("demo"), QStringLiteral("desktop"));
        co_await keyboard();

        // Without administrator rights: the connecting line says how this platform asks for
        // them. Then the helper fails, and the failure reads in Swahili after its lead-in.
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        engine->isElevated = false;
        engine->connectDelayMs = 3000;
        startDetached(app->connection()->connect(), lcApp, "screenshot connect");
        co_await shot(QStringLiteral("home-connecting-desktop-light-sw"));
        while (app->connection()->status() != VpnStatus::On &&
               app->connection()->status() != VpnStatus::Off)
            co_await QCoro::sleepFor(200ms);
        co_await app->connection()->disconnect();
        engine->connectDelayMs = 0;
        engine->connectResults = {QStringLiteral("EXIT 7")};
        co_await app->connection()->connect();
        co_await shot(QStringLiteral("home-failure-desktop-light-sw"));
        engine->isElevated = true;

        co_await look(QStringLiteral("dark"), QStringLiteral("en"));
        engine->connectDelayMs = 5000;
        startDetached(app->connection()->connect(), lcApp, "screenshot connect");
        co_await QCoro::sleepFor(200ms);
        expectHeard(shownText(QStringLiteral("statusLine")));
        co_await shot(QStringLiteral("home-connecting-desktop-dark-en"));
        while (app->connection()->status() != VpnStatus::On &&
               app->connection()->status() != VpnStatus::Off)
            co_await QCoro::sleepFor(200ms);
        engine->current = TunnelStats{734003200, 52428800, 0};
        co_await QCoro::sleepFor(1500ms); // a ticker round reads the figures
        expectHeard(shownText(QStringLiteral("statusLine")));
        co_await shot(QStringLiteral("home-on-desktop-dark-en"));
        co_await homeSteady(QStringLiteral("home-on-desktop-dark-en"));
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        co_await shot(QStringLiteral("home-on-desktop-light-sw"));
        co_await linkHealthShots();

        layout(640);
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                co_await shot(QStringLiteral("home-on-narrow-%1-%2").arg(theme, language));
            }
        co_await settingsShots(QStringLiteral("narrow"));
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        for (const QString& page : {QStringLiteral("Devices"), QStringLiteral("Rewards")}) {
            openAccountPage(page + QStringLiteral("Screen"));
            co_await shot(QStringLiteral("%1-demo-narrow-light-sw").arg(page.toLower()));
            closePages();
        }
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        openServersPage();
        co_await shot(QStringLiteral("servers-page-narrow-light-en"));
        co_await look(QStringLiteral("dark"), QStringLiteral("sw"));
        co_await shot(QStringLiteral("servers-page-narrow-dark-sw"));
        closePages();
        co_await app->connection()->disconnect();
        co_await shot(QStringLiteral("home-off-narrow-dark-sw"));

        // A free account: banners, the plan chip, premium servers behind a padlock.
        layout(1040);
        co_await app->signOut();
        co_await app->account()->signIn(QStringLiteral("free@tavovpn.co.tz"),
                                        QStringLiteral("free12345"));
        co_await app->account()->refresh();
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        co_await shot(QStringLiteral("home-free-desktop-light-en"));
        co_await homeSteady(QStringLiteral("home-free-desktop-light-en"));
        co_await look(QStringLiteral("dark"), QStringLiteral("sw"));
        co_await shot(QStringLiteral("home-free-desktop-dark-sw"));
        // The free plan's settings: the upper levels locked; then the sign-out question.
        destination(2);
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        scrollSettings(0.3);
        co_await shot(QStringLiteral("settings-free-desktop-light-en"));
        if (auto* form = window->findChild<SettingsScreenState*>()) {
            startDetached(form->signOut(), lcApp, "screenshot sign-out");
            co_await shot(QStringLiteral("settings-sign-out-question-light-en"));
            // Closing the question answers no, as Cancel does.
            if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("signOutDialog")))
                QMetaObject::invokeMethod(dialog, "close");
            co_await QCoro::sleepFor(300ms);
        }
        scrollSettings(0);
        destination(0);

        co_await freePlan();
        // Juma: devices over the plan's limit, and his own friends.
        co_await switchAccount(QStringLiteral("free@tavovpn.co.tz"), QStringLiteral("free12345"));
        co_await accountPages(QStringLiteral("free"), QStringLiteral("desktop"));
        // The questions before a rename and a removal.
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        openAccountPage(QStringLiteral("DevicesScreen"));
        co_await QCoro::sleepFor(500ms);
        if (auto* devices = window->findChild<DevicesScreenState*>();
            devices && devices->devices().size() > 1) {
            startDetached(devices->rename(devices->devices().at(1)), lcApp, "screenshot rename");
            co_await shot(QStringLiteral("devices-rename-light-en"));
            devices->cancelRename();
            if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("renameDialog")))
                QMetaObject::invokeMethod(dialog, "close");
            co_await QCoro::sleepFor(300ms);
            startDetached(devices->remove(devices->devices().at(0)), lcApp, "screenshot remove");
            co_await shot(QStringLiteral("devices-remove-this-light-en"));
            if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("removeDialog")))
                QMetaObject::invokeMethod(dialog, "close");
            co_await QCoro::sleepFor(300ms);
        }
        closePages();
        co_await switchAccount(QStringLiteral("free@tavovpn.co.tz"), QStringLiteral("free12345"));
        co_await look(QStringLiteral("dark"), QStringLiteral("sw"));
        if (QObject* banner = window->findChild<QObject*>(QStringLiteral("emailBanner"))) {
            QMetaObject::invokeMethod(banner, "action");
            co_await shot(QStringLiteral("confirm-email-sheet-dark-sw"));
            if (QObject* sheet = window->findChild<QObject*>(QStringLiteral("verifySheet")))
                QMetaObject::invokeMethod(sheet, "close");
            co_await QCoro::sleepFor(300ms);
        }
        co_await parental();
        co_await plans();
        co_await supportDesk();
        co_await toolPages();
        co_await speedTest();
    }

    // A tool opened by the hub, as a tap on its card does.
    QCoro::Task<> openTool(const QString& name) {
        QVariant page;
        if (QObject* hub = window->findChild<QObject*>(QStringLiteral("toolsScreen")))
            QMetaObject::invokeMethod(hub, "open", Q_RETURN_ARG(QVariant, page),
                                      Q_ARG(QVariant, QVariant(name)));
        if (page.isNull()) {
            std::fprintf(stderr, "screenshots: the hub did not open %s\n", qPrintable(name));
            failed = true;
        }
        co_await QCoro::sleepFor(300ms);
    }
    // The open check page's verdict for `input`, typed into its field.
    QCoro::Task<> checkOnPage(const QString& input) {
        auto* check = window->findChild<CheckScreenState*>();
        if (QObject* field = window->findChild<QObject*>(QStringLiteral("checkField")))
            field->setProperty("text", input);
        if (check)
            co_await check->check();
    }
    // The tools hub, the IP check leaking and protected, and a safe, a caution and a danger
    // verdict of each check, in both themes and languages; the hub and two pages narrow too,
    // with a refused link after a safe one.
    QCoro::Task<> toolPages() {
        co_await signInAs(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345"));
        if (app->connection()->status() != VpnStatus::Off)
            co_await app->connection()->disconnect();
        layout(1040);
        destination(1);
        const QList<QPair<QString, QString>> looks{{QStringLiteral("dark"), QStringLiteral("sw")},
                                                   {QStringLiteral("dark"), QStringLiteral("en")},
                                                   {QStringLiteral("light"), QStringLiteral("sw")},
                                                   {QStringLiteral("light"), QStringLiteral("en")}};
        auto ipShot = [this](const QString& name) -> QCoro::Task<> {
            co_await openTool(QStringLiteral("IpCheckScreen"));
            auto* ip = window->findChild<IpCheckScreenState*>();
            co_await until([ip] { return !ip || ip->loaded() || !ip->error().isEmpty(); });
            co_await shot(name);
            closePages();
        };
        for (const auto& [theme, language] : looks) {
            co_await look(theme, language);
            const QString tag = QStringLiteral("desktop-%1-%2").arg(theme, language);
            co_await shot(QStringLiteral("tools-hub-") + tag);
            co_await ipShot(QStringLiteral("ip-check-leaking-") + tag);
        }
        // Two verdicts in two looks, the danger of each check in all four.
        const QList<QPair<QString, QString>> links{
            {QStringLiteral("safe"), QStringLiteral("https://www.nmbbank.co.tz/")},
            {QStringLiteral("caution"), QStringLiteral("http://41.59.8.1/ingia")},
            {QStringLiteral("danger"), QStringLiteral("http://mpesa-zawadi.top/pokea")}};
        const QList<QPair<QString, QString>> numbers{
            {QStringLiteral("safe"), QStringLiteral("0754 000 999")},
            {QStringLiteral("caution"), QStringLiteral("0700 555 666")},
            {QStringLiteral("danger"), QStringLiteral("0700 111 222")}};
        for (const auto& [theme, language] : looks) {
            co_await look(theme, language);
            const QString tag = QStringLiteral("desktop-%1-%2").arg(theme, language);
            const bool every =
                (theme == QLatin1String("dark")) == (language == QLatin1String("en"));
            for (const auto& [file, cases] :
                 {qMakePair(QStringLiteral("LinkCheckScreen"), links),
                  qMakePair(QStringLiteral("ScamCheckScreen"), numbers)}) {
                co_await openTool(file);
                for (const auto& [verdict, input] : cases) {
                    if (!every && verdict != QLatin1String("danger"))
                        continue;
                    co_await checkOnPage(input);
                    co_await shot(QStringLiteral("%1-%2-%3")
                                      .arg(file == QLatin1String("LinkCheckScreen")
                                               ? QStringLiteral("link-check")
                                               : QStringLiteral("scam-check"),
                                           verdict, tag));
                }
                closePages();
                co_await QCoro::sleepFor(300ms);
            }
        }

        co_await app->connection()->connect();
        co_await waitForStatus(VpnStatus::On);
        for (const auto& [theme, language] : looks) {
            co_await look(theme, language);
            co_await ipShot(
                QStringLiteral("ip-check-protected-desktop-%1-%2").arg(theme, language));
        }

        layout(640);
        destination(1);
        for (const auto& [theme, language] :
             {qMakePair(QStringLiteral("dark"), QStringLiteral("sw")),
              qMakePair(QStringLiteral("light"), QStringLiteral("en"))}) {
            co_await look(theme, language);
            co_await shot(QStringLiteral("tools-hub-narrow-%1-%2").arg(theme, language));
        }
        co_await ipShot(QStringLiteral("ip-check-protected-narrow-light-en"));
        co_await openTool(QStringLiteral("LinkCheckScreen"));
        co_await checkOnPage(QStringLiteral("crdb-bank-login.com/ingia"));
        co_await shot(QStringLiteral("link-check-danger-narrow-light-en"));
        // A safe verdict, then two pasted links (one line now) that the service refuses: the
        // refusal's toast, and no card left from the link before.
        co_await checkOnPage(QStringLiteral("https://www.nmbbank.co.tz/"));
        co_await checkOnPage(
            QStringLiteral("https://www.nmbbank.co.tz/ http://mpesa-zawadi.top/pokea"));
        co_await shot(QStringLiteral("link-check-refused-after-safe-narrow-light-en"));
        closePages();
        // Reporting a number: the question of what happened.
        co_await openTool(QStringLiteral("ScamCheckScreen"));
        co_await checkOnPage(QStringLiteral("0700 333 444"));
        if (auto* check = window->findChild<CheckScreenState*>()) {
            check->reportFromView();
            co_await shot(QStringLiteral("scam-report-question-narrow-light-en"));
            check->cancelCategory();
            if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("categoryDialog")))
                QMetaObject::invokeMethod(dialog, "close");
            co_await QCoro::sleepFor(300ms);
        }
        closePages();
        co_await app->connection()->disconnect();
        layout(1040);
        destination(0);
    }

    // Sending that goes unanswered while the handshake stops renewing: the unstable line, then
    // no connection with its reconnect; the tunnel's clock moved on by hand, the figures as
    // they were afterwards.
    QCoro::Task<> linkHealthShots() {
        Connection* c = app->connection();
        QDateTime at = QDateTime::currentDateTime();
        c->clock = [&at] { return at; };
        const TunnelStats kept = engine->current;
        const qint64 handshake = at.toMSecsSinceEpoch() - 5000;
        auto tickAt = [&](int seconds, qint64 sent) -> QCoro::Task<> {
            at = at.addSecs(seconds);
            engine->current = TunnelStats{kept.rx, kept.tx + sent, handshake};
            co_await c->tick();
        };
        co_await tickAt(1, 0);
        co_await tickAt(1, 1000);
        co_await tickAt(20, 2000);
        co_await look(QStringLiteral("dark"), QStringLiteral("en"));
        co_await shot(QStringLiteral("home-unstable-desktop-dark-en"));
        co_await tickAt(5, 3000);
        co_await shot(QStringLiteral("home-no-connection-desktop-dark-en"));
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        co_await shot(QStringLiteral("home-no-connection-desktop-light-sw"));
        engine->current = kept;
        at = at.addSecs(1);
        engine->current = TunnelStats{kept.rx + 1, kept.tx, 0};
        co_await c->tick(); // traffic again: the line goes
        c->clock = {};
        engine->current = kept;
    }

    QObject* openPlans(const QString& cycle) {
        return openPage(QStringLiteral("PlansScreen"), {{QStringLiteral("cycle"), cycle}});
    }

    QObject* openPage(const QString& name, QVariantMap properties = {}) {
        properties.insert(QStringLiteral("app"), QVariant::fromValue(app));
        QVariant page;
        QMetaObject::invokeMethod(window, "openPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, name), Q_ARG(QVariant, QVariant(properties)));
        return page.value<QObject*>();
    }
    // Scrolls the plans page: 0 the top, 1 the foot.
    void scrollPlans(double at) {
        if (QObject* list = window->findChild<QObject*>(QStringLiteral("plansList"))) {
            const double range =
                list->property("contentHeight").toDouble() - list->property("height").toDouble();
            list->setProperty("contentY", qMax(0.0, range * at));
        }
    }
    QCoro::Task<> closePopup(QObject* page, const char* property) {
        if (QObject* popup = page->property(property).value<QObject*>())
            QMetaObject::invokeMethod(popup, "close");
        co_await QCoro::sleepFor(600ms); // closed and destroyed
    }

    // Another account without signing out first: the tour before may end on a device whose
    // sign-out a parent's PIN guards.
    QCoro::Task<> signInAs(const QString& email, const QString& password) {
        co_await app->account()->signIn(email, password);
        co_await app->account()->refresh();
    }

    // The plans page in each cycle, the payment sheet for mobile money and for bank, the
    // bank transfer's payment wait, the country choice and the dedicated IP card; then the
    // narrow layout.
    QCoro::Task<> plans() {
        co_await signInAs(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345"));
        // A bank payment waiting for its check, listed on the page.
        const QJsonObject bank{
            {"action", "upgrade"},         {"plan", "pro"},
            {"cycle", "yearly"},           {"method", "bank"},
            {"bank_name", "CRDB Bank"},    {"payer_name", "Neema Mushi"},
            {"bank_reference", "FT25071"}, {"paid_on", QDate::currentDate().toString(Qt::ISODate)}};
        const QJsonObject answer = co_await app->call(QStringLiteral("billing"), bank);
        const QString reference = answer["payment"].toObject()["reference"].toString();
        QObject* page = openPlans(QStringLiteral("monthly"));
        auto* plans = page ? page->findChild<PlansScreenState*>() : nullptr;
        if (!plans) {
            failed = true;
            co_return;
        }
        co_await QCoro::sleepFor(800ms); // loaded
        PayPlan pro;
        for (const PlanCardRow& c : plans->cards())
            if (c.slug == QLatin1String("pro"))
                pro = c.plan;
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                const QString tag = QStringLiteral("desktop-%1-%2").arg(theme, language);
                for (const QString& cycle : {QStringLiteral("monthly"), QStringLiteral("weekly"),
                                             QStringLiteral("yearly")}) {
                    plans->setCycle(cycle);
                    scrollPlans(0);
                    co_await shot(QStringLiteral("plans-%1-%2").arg(cycle, tag));
                }
                plans->setCycle(QStringLiteral("monthly"));
                scrollPlans(1);
                co_await shot(QStringLiteral("plans-dedicated-ip-%1").arg(tag));
                scrollPlans(0);

                plans->buyFromView(pro);
                co_await QCoro::sleepFor(300ms);
                co_await shot(QStringLiteral("pay-sheet-mobile-%1").arg(tag));
                if (QObject* sheet = page->property("shownSheet").value<QObject*>()) {
                    if (QObject* state = sheet->property("payState").value<QObject*>())
                        state->setProperty("method", QStringLiteral("bank"));
                    co_await shot(QStringLiteral("pay-sheet-bank-%1").arg(tag));
                    if (theme == QLatin1String("light")) {
                        if (QObject* picker =
                                sheet->findChild<QObject*>(QStringLiteral("datePicker")))
                            QMetaObject::invokeMethod(picker, "open");
                        co_await shot(QStringLiteral("pay-sheet-date-%1").arg(tag));
                        if (QObject* picker =
                                sheet->findChild<QObject*>(QStringLiteral("datePicker")))
                            QMetaObject::invokeMethod(picker, "close");
                    }
                }
                co_await closePopup(page, "shownSheet");

                // The bank transfer's wait: our check, and the reference to quote.
                plans->followFromView(reference);
                co_await QCoro::sleepFor(300ms); // its first poll
                co_await shot(QStringLiteral("payment-wait-bank-%1").arg(tag));
                co_await closePopup(page, "shownWait");
                co_await QCoro::sleepFor(500ms); // the reload after the wait

                plans->buyDedicatedIpFromView();
                co_await shot(QStringLiteral("dedicated-ip-country-%1").arg(tag));
                co_await closePopup(page, "shownCountries");
            }

        layout(640);
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        scrollPlans(0);
        co_await shot(QStringLiteral("plans-monthly-narrow-light-en"));
        plans->buyFromView(pro);
        co_await shot(QStringLiteral("pay-sheet-mobile-narrow-light-en"));
        co_await closePopup(page, "shownSheet");
        co_await look(QStringLiteral("dark"), QStringLiteral("sw"));
        scrollPlans(1);
        co_await shot(QStringLiteral("plans-foot-narrow-dark-sw"));
        closePages();
        layout(1040);

        // The free plan's way in: the week of Pro.
        co_await signInAs(QStringLiteral("free@tavovpn.co.tz"), QStringLiteral("free12345"));
        co_await look(QStringLiteral("light"), QStringLiteral("sw"));
        openPlans(QStringLiteral("weekly"));
        co_await shot(QStringLiteral("plans-free-weekly-desktop-light-sw"));
        openPlans(QStringLiteral("monthly"));
        co_await shot(QStringLiteral("plans-free-monthly-desktop-light-sw"));
        closePages();
    }

    // The speed test: its question, a test under way with its live gauge, and the page after
    // it with the earlier results as a chart and a list.
    QCoro::Task<> speedTest() {
        co_await signInAs(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345"));
        co_await look(QStringLiteral("light"), QStringLiteral("en"));
        openAccountPage(QStringLiteral("SpeedTestScreen"));
        auto* page = window->findChild<SpeedTestScreenState*>();
        if (!page)
            co_return;
        page->start();
        co_await shot(QStringLiteral("speedtest-question-desktop-light-en"));
        if (QObject* dialog = window->findChild<QObject*>(QStringLiteral("speedTestConfirm")))
            QMetaObject::invokeMethod(dialog, "close");
        co_await QCoro::sleepFor(500ms);

        // A few short tests first, the last through the tunnel, so that there is a history.
        // "Start" pressed on each question, as a user does.
        QObject::connect(page, &SpeedTestScreenState::confirmRequested, page, [this] {
            QTimer::singleShot(100, window, [this] {
                if (QObject* d = window->findChild<QObject*>(QStringLiteral("speedTestConfirm"))) {
                    d->setProperty("yes", true);
                    QMetaObject::invokeMethod(d, "close");
                }
            });
        });
        SpeedTest::Timings& timings = page->speedTest()->timings();
        const SpeedTest::Timings normal = timings;
        timings.warmUp = 300ms;
        timings.download = 1500ms;
        timings.upload = 1500ms;
        for (int i = 0; i < 4; ++i) {
            if (i == 3)
                co_await app->connection()->connect();
            co_await page->run();
        }
        timings = normal;
        timings.upload = 12000ms; // time for every look while the upload runs

        const QList<QPair<QString, QString>> looks{{QStringLiteral("dark"), QStringLiteral("sw")},
                                                   {QStringLiteral("dark"), QStringLiteral("en")},
                                                   {QStringLiteral("light"), QStringLiteral("sw")},
                                                   {QStringLiteral("light"), QStringLiteral("en")}};
        page->start();
        co_await until([page] { return page->uploading(); });
        co_await QCoro::sleepFor(1500ms); // the live graph has the download and some upload
        for (const auto& [theme, language] : looks) {
            co_await look(theme, language);
            co_await shot(QStringLiteral("speedtest-running-desktop-%1-%2").arg(theme, language));
        }
        co_await until([page] { return !page->running(); });
        for (const auto& [theme, language] : looks) {
            co_await look(theme, language);
            co_await shot(QStringLiteral("speedtest-done-desktop-%1-%2").arg(theme, language));
        }
        layout(640);
        co_await shot(QStringLiteral("speedtest-done-narrow-light-en"));
        layout(1040);
        closePages();
        co_await app->connection()->disconnect();
    }

    template <typename F> QCoro::Task<> until(F done) {
        for (int i = 0; i < 100 && !done(); ++i)
            co_await QCoro::sleepFor(100ms);
    }

    // The support desk with Neema's tickets: the list, a new ticket being written, a
    // ticket with the staff's answers, and a live chat answered by the staff.
    QCoro::Task<> supportDesk() {
        co_await signInAs(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345"));
        const QList<QPair<QString, QString>> looks{{QStringLiteral("dark"), QStringLiteral("sw")},
                                                   {QStringLiteral("dark"), QStringLiteral("en")},
                                                   {QStringLiteral("light"), QStringLiteral("sw")},
                                                   {QStringLiteral("light"), QStringLiteral("en")}};
        for (int width : {1040, 640}) {
            layout(width);
            const QString name = width > 900 ? QStringLiteral("desktop") : QStringLiteral("narrow");
            for (const auto& [theme, language] : looks) {
                if (width < 900 && theme == QLatin1String("light"))
                    continue; // the narrow layout in one theme is enough
                co_await look(theme, language);
                const QString suffix = QStringLiteral("%1-%2-%3").arg(name, theme, language);
                openPage(QStringLiteral("SupportScreen"));
                auto* list = window->findChild<SupportScreenState*>();
                co_await until([list] { return !list || list->loaded(); });
                co_await shot(QStringLiteral("support-list-") + suffix);
                const qint64 open =
                    list && !list->tickets().isEmpty() ? list->tickets().first().id : 0;

                openPage(QStringLiteral("NewTicket"));
                if (auto* form = window->findChild<NewTicketState*>()) {
                    const bool sw = language == QLatin1String("sw");
                    form->choose(QStringLiteral("billing"));
                    form->setSubject(sw ? QStringLiteral("Malipo ya Airtel Money")
                                        : QStringLiteral("Airtel Money payment"));
                    form->setDescription(
                        sw ? QStringLiteral("Nimelipa TSh 3,000 kwa Airtel Money lakini bado "
                                            "ninaona kifurushi cha bure.")
                           : QStringLiteral("I paid TSh 3,000 with Airtel Money, but I still see "
                                            "the free plan."));
                }
                co_await shot(QStringLiteral("support-new-ticket-") + suffix);
                closePages();
                co_await QCoro::sleepFor(300ms);

                openPage(QStringLiteral("TicketView"), {{QStringLiteral("ticketId"), open}});
                auto* ticket = window->findChild<TicketViewState*>();
                co_await until([ticket] { return !ticket || ticket->loaded(); });
                co_await shot(QStringLiteral("support-ticket-") + suffix);
                closePages();
                co_await QCoro::sleepFor(300ms);

                openPage(QStringLiteral("ChatScreen"));
                auto* chat = window->findChild<ChatScreenState*>();
                co_await until([chat] { return !chat || chat->loaded(); });
                if (chat && width > 900 && theme == QLatin1String("dark")) {
                    // One question in each language; the staff answer each in its language.
                    const int before = int(chat->messages().size());
                    chat->setInput(language == QLatin1String("sw")
                                       ? QStringLiteral("Habari, VPN inaunganishwa lakini "
                                                        "WhatsApp haifunguki.")
                                       : QStringLiteral("Hello, the VPN connects but WhatsApp "
                                                        "does not open."));
                    co_await chat->send();
                    co_await until(
                        [chat, before] { return chat->messages().size() >= before + 2; });
                }
                co_await shot(QStringLiteral("support-chat-") + suffix);
                closePages();
                co_await QCoro::sleepFor(300ms);
            }
        }
        layout(1040);
    }

    // A parent-managed device: the badge, the child's requests, and the PIN asked for
    // before a disconnect.
    QCoro::Task<> parental() {
        co_await switchAccount(QStringLiteral("child@tavovpn.co.tz"), QStringLiteral("child12345"));
        co_await app->connection()->connect();
        const QStringList themes{QStringLiteral("dark"), QStringLiteral("light")};
        const QStringList languages{QStringLiteral("sw"), QStringLiteral("en")};
        for (const QString& theme : themes)
            for (const QString& language : languages) {
                co_await look(theme, language);
                co_await shot(QStringLiteral("home-parental-desktop-%1-%2").arg(theme, language));
            }
        if (auto* home = window->findChild<HomeScreenState*>()) {
            home->pressFromView(); // asks for the PIN first
            co_await QCoro::sleepFor(500ms);
            co_await shot(QStringLiteral("parental-pin-desktop-light-en"));
            home->guard()->cancelPin();
            co_await QCoro::sleepFor(300ms);
        }
        co_await app->connection()->disconnect();
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tavovpn::ui::useSoftwareRenderer(); // the pictures show what users see
    const QStringList args = application.arguments();
    const int urlAt = int(args.indexOf(QStringLiteral("--service-url")));
    const int outAt = int(args.indexOf(QStringLiteral("--out")));
    if (urlAt < 0 || urlAt + 1 >= args.size() || outAt < 0 || outAt + 1 >= args.size()) {
        std::fprintf(stderr,
                     "usage: ui_screenshots --service-url URL --out DIR [--only PART] [--audit | "
                     "--atspi]\n");
        return 2;
    }
    QDir out(args.at(outAt + 1));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }

    const bool audit = args.contains(QStringLiteral("--audit"));
    const bool atspi = args.contains(QStringLiteral("--atspi"));

    auto engine = std::make_shared<ScriptedEngine>();
    engine->up = false;
    AppState state(std::make_unique<MemoryPlatformStore>(), engine, QUrl(args.at(urlAt + 1)));

    QQmlApplicationEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/")); // the module's qmldir lives in the resources
    followLanguage(&qml, state.preferences());
    qml.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&state)}});
    qml.load(QUrl(QStringLiteral("qrc:/TavoVPN/ui/Main.qml")));
    auto* window = qml.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(qml.rootObjects().constFirst());
    if (!window)
        return 1;
    window->show();

    Shooter shooter{window, &state, engine, out, {}, 0, false, audit, {}, atspi, {}, {}, {}, {}};
    if (const int onlyAt = int(args.indexOf(QStringLiteral("--only"))); onlyAt > 0)
        shooter.only = args.value(onlyAt + 1);
    int code = 0;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await shooter.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "screenshots: %s\n", e.what());
            code = 1;
        }
        if (shooter.failed)
            code = 1;
        if (shooter.audit)
            std::printf("accessibility: %d screens checked, %lld faults\n", shooter.count,
                        qlonglong(shooter.reported.size()));
        application.exit(code);
    };
    // The coroutine refers to `runner`, which must outlive it: it lives in main.
    QTimer::singleShot(0, &application,
                       [&runner] { startDetached(runner(), lcApp, "screenshots"); });
    return application.exec() == 0 ? code : 1;
}
