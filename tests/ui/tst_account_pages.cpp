// The devices and rewards pages' logic, headless, against the local service: dialogs and the
// parental PIN are answered by the test.
#include "app/state_fixture.h"
#include "core/i18n.h"
#include "local_service.h"
#include "pages/devices/devices_screen_state.h"
#include "pages/rewards/rewards_screen_state.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Runs the event loop until the task ends, so replies and the handlers that answer dialogs are
// served meanwhile. A task that can throw must be wrapped first, as refreshIgnoringErrors() does.
template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

const QString demo = QStringLiteral("demo@tavovpn.co.tz");
const QString freeUser = QStringLiteral("free@tavovpn.co.tz");
const QString child = QStringLiteral("child@tavovpn.co.tz");
// A loopback port where nothing is expected to listen, so requests fail without leaving the
// machine. Tests swap it in for the base address to make a load fail.
const QString unreachable = QStringLiteral("http://127.0.0.1:9/");

// The password is built from the part of the address before the @, so an account used here must
// follow that pattern in the local service.
QString passwordOf(const QString& email) {
    return email.section(QLatin1Char('@'), 0, 0) + QStringLiteral("12345");
}

// The page functions take a translation function as an argument. English is the source language,
// so its version returns the text as it is.
QString english(const QString& text) {
    return text;
}
QString swahili(const QString& text) {
    return i18n::tr(text, QStringLiteral("sw"));
}

// Answers the PIN questions from a script: a null entry closes the dialog.
struct PinScript {
    // Answers are taken from the front. A script that has run out counts as a null entry and
    // closes the dialog, so an unexpected extra question ends the task instead of leaving it
    // waiting for ever.
    QStringList answers;
    QStringList errors; // the error text of each question

    void attach(QObject* context, ParentalGuard* guard) {
        // The handler keeps a pointer to this script, while `context` merely controls when the
        // connection ends. The script must therefore outlive any question the guard may ask.
        QObject::connect(
            guard, &ParentalGuard::pinRequested, context, [this, guard](const QString& error) {
                // Recorded before answering, since an answer may lead to the next question; the
                // list stays in the order the questions were asked.
                errors << error;
                const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
                // Null and empty are different here: a null string closes the dialog, while an
                // empty or blank one is passed on as an answer.
                if (answer.isNull())
                    guard->cancelPin();
                else
                    guard->answerPin(answer);
            });
    }
};

// The account refresh with its failure dropped (waitFor never returns from a task that throws).
QCoro::Task<> refreshIgnoringErrors(AppState* app) {
    // Only the service's own exception is dropped. Any other type would still escape into wait().
    try {
        co_await app->account()->refresh();
    } catch (const ApiException&) {
    }
}

// Returns the first row with that name, or a default row when there is none; callers notice the
// miss because the default row's fields do not match what they compare.
DeviceRow rowTitled(const DevicesScreenState& state, const QString& name) {
    for (const DeviceRow& row : state.devices())
        if (row.name == name)
            return row;
    return {};
}
DeviceRow thisRow(const DevicesScreenState& state) {
    for (const DeviceRow& row : state.devices())
        if (row.thisDevice)
            return row;
    return {};
}
DeviceRow rowWithId(const DevicesScreenState& state, const QVariant& id) {
    for (const DeviceRow& row : state.devices())
        if (row.id == id)
            return row;
    return {};
}
bool listed(const DevicesScreenState& state, const QVariant& id) {
    // Relies on rowWithId() giving a default row, whose id is an invalid QVariant, when nothing
    // matches.
    return rowWithId(state, id).id.isValid();
}

} // namespace

// Stands for the window: counts the closing of its pushed pages.
class PagesWindow : public QObject {
    Q_OBJECT
public:
    // A count and not a flag, so a test can also tell that the pages were not closed twice.
    int closed = 0;
    Q_INVOKABLE void closePages() { ++closed; }
};

// Drives the two page states directly, without QML: a test signs in, opens a page, connects
// handlers that stand for the dialogs, then waits on the page's task. One local service serves the
// whole run, so sign-ins and removals may outlast a test, and device counts are read from the page
// instead of being fixed. Members are destroyed in reverse order, so the extra app states go
// before the fixture whose engine they share, and the service goes last.
class TestAccountPages : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    StateFixture f;
    std::vector<std::unique_ptr<AppState>> others;

    AppState* signIn(const QString& email) {
        AppState* app = f.make(service->baseUrl());
        wait(app->account()->signIn(email, passwordOf(email)));
        // QVERIFY expands to a plain `return;`, which would not compile in a function that returns
        // a value, so it sits in a lambda called on the spot. A failure is recorded, but the
        // function still carries on and returns the app.
        [&] { QVERIFY(app->account()->signedIn()); }();
        return app;
    }
    // The same account signed in on another device (a store, so a device id, of its own).
    // Kept until the clean-up has waited for their background work.
    AppState* elsewhere(const QString& email) {
        // Stored in `others` first and used through a plain pointer afterwards. The VPN engine is
        // the fixture's own, so its call counts cover both devices.
        others.push_back(std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(),
                                                    f.engine, service->baseUrl()));
        AppState* other = others.back().get();
        wait(other->preferences()->load());
        wait(other->account()->signIn(email, passwordOf(email)));
        [&] { QVERIFY(other->account()->signedIn()); }();
        return other;
    }
    // A devices page on `app`, its first load done.
    std::unique_ptr<DevicesScreenState> devicesPage(AppState* app) {
        auto state = std::make_unique<DevicesScreenState>();
        // Setting the app starts the first load. A failed load also ends the wait below, which
        // lets the failure tests use this helper; callers that need the list check loaded()
        // themselves.
        state->setApp(app);
        [&] {
            QVERIFY(QTest::qWaitFor([&] { return state->loaded() || !state->error().isEmpty(); }));
        }();
        return state;
    }

private slots:
    void initTestCase() {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    void cleanup() {
        // The fixture is reset first and the other devices are dropped after it, so their app
        // states are still alive while it waits.
        QVERIFY(f.reset());
        others.clear();
    }

    // ---- devices: what the page shows ----

    void devicesListFromTheService() {
        AppState* app = signIn(demo);
        auto state = devicesPage(app);
        QVERIFY(state->loaded());
        const int count = int(state->devices().size());
        // A lower bound only, since other sign-ins to this account may have added devices. The
        // summary is then checked against the count actually shown.
        QVERIFY(count >= 4);
        QCOMPARE(state->summary(), QStringLiteral("%1 / 5 devices on your plan").arg(count));
        const DeviceRow me = thisRow(*state);
        // The suffix goes into the title alone; `name` stays as the service gave it, which is what
        // the rename dialog must offer.
        QCOMPARE(me.title, me.name + QStringLiteral(" (this computer)"));
        const DeviceRow tv = rowTitled(*state, QStringLiteral("TV ya sebuleni"));
        QCOMPARE(tv.title, QStringLiteral("TV ya sebuleni"));
        QCOMPARE(tv.icon, QStringLiteral("tv"));
        // The date depends on the service's data, so the pattern fixes its form and the separators
        // but not the day.
        QVERIFY2(QRegularExpression(R"(^Android TV 11 · Last used \d{4}-\d{2}-\d{2}$)")
                     .match(tv.subtitle)
                     .hasMatch(),
                 qPrintable(tv.subtitle));

        // Swahili redraws the rows and the summary from the answer held.
        wait(app->setLanguage(QStringLiteral("sw")));
        QVERIFY(state->summary().startsWith(QStringLiteral("Vifaa ")));
        QVERIFY(state->summary().endsWith(QStringLiteral(" / 5 kwenye kifurushi chako")));
        QVERIFY(thisRow(*state).title.endsWith(QStringLiteral(" (kifaa hiki)")));
    }

    // The plan has one place, held by the device that has just signed in; the older computer is
    // the one marked. Being over the limit adds a middle part to the subtitle, between the system
    // and the date.
    void devicesOverTheLimit() {
        AppState* app = signIn(freeUser);
        auto state = devicesPage(app);
        QCOMPARE(state->summary(),
                 QStringLiteral("%1 / 1 devices on your plan").arg(state->devices().size()));
        QCOMPARE(thisRow(*state).overLimit, false);
        const DeviceRow pc = rowTitled(*state, QStringLiteral("JUMA-PC"));
        QCOMPARE(pc.overLimit, true);
        QCOMPARE(pc.icon, QStringLiteral("laptop"));
        QVERIFY2(QRegularExpression(R"(^Windows 10 · Over the plan limit: cannot connect · )"
                                    R"(Last used \d{4}-\d{2}-\d{2}$)")
                     .match(pc.subtitle)
                     .hasMatch(),
                 qPrintable(pc.subtitle));
    }

    void summaryText_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("inSwahili");
        QTest::addColumn<QString>("summary");
        // Two empty objects are enough: the summary counts entries and does not look into them.
        const QJsonArray two{QJsonObject{}, QJsonObject{}};
        QTest::newRow("limit 3, two devices") << QJsonObject{{"devices", two}, {"device_limit", 3}}
                                              << false << "2 / 3 devices on your plan";
        // A fractional limit is cut, not rounded: 3.7 reads as 3.
        QTest::newRow("limit with a fraction")
            << QJsonObject{{"devices", two}, {"device_limit", 3.7}} << false
            << "2 / 3 devices on your plan";
        QTest::newRow("no limit") << QJsonObject{{"devices", two}} << false
                                  << "2 devices · no limit on your plan";
        // A limit of 0 is treated like a missing one, so the text says there is no limit and not
        // "2 / 0".
        QTest::newRow("limit 0") << QJsonObject{{"devices", two}, {"device_limit", 0}} << false
                                 << "2 devices · no limit on your plan";
        QTest::newRow("no devices")
            << QJsonObject{{"device_limit", 1}} << false << "0 / 1 devices on your plan";
        QTest::newRow("Swahili, limit") << QJsonObject{{"devices", two}, {"device_limit", 3}}
                                        << true << "Vifaa 2 / 3 kwenye kifurushi chako";
        QTest::newRow("Swahili, no limit") << QJsonObject{{"devices", two}} << true
                                           << "Vifaa 2 · hakuna kikomo kwenye kifurushi chako";
        // One device needs its own wording in both languages: "1 device" and "Kifaa 1", against "2
        // devices" and "Vifaa 2".
        const QJsonObject one{{"devices", QJsonArray{QJsonObject{}}}};
        QTest::newRow("one, no limit") << one << false << "1 device · no limit on your plan";
        QTest::newRow("Swahili, one, no limit")
            << one << true << "Kifaa 1 · hakuna kikomo kwenye kifurushi chako";
    }
    void summaryText() {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, inSwahili);
        QFETCH(QString, summary);
        QCOMPARE(DevicesScreenState::summaryText(DevicesAnswer::read(answer),
                                                 inSwahili ? swahili : english),
                 summary);
    }

    // A malformed list: what is not a device draws no row, yet the plan's count keeps every
    // entry the service listed; a limit that is not a number is no limit.
    void malformedDevicesAnswer_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("summary");
        // Four entries, of which one is an object: a single row is drawn, yet the summary says 4 /
        // 5. Counting the rows instead would give 1 / 5.
        QTest::newRow("entries not objects")
            << QJsonObject{{"devices",
                            QJsonArray{QJsonObject{{"name", "Kibao"}}, "PC", 7, QJsonValue::Null}},
                           {"device_limit", 5}}
            << QStringList{"Kibao"} << "4 / 5 devices on your plan";
        // An object in place of the array is not taken as a list of one; it gives no rows and a
        // count of 0, while the limit beside it is still read.
        QTest::newRow("list not an array")
            << QJsonObject{{"devices", QJsonObject{{"name", "Kibao"}}}, {"device_limit", 2}}
            << QStringList{} << "0 / 2 devices on your plan";
        // A null name gives an empty title but keeps its row. The limit "3" is text, so it is
        // ignored and not converted.
        QTest::newRow("limit as text")
            << QJsonObject{{"devices", QJsonArray{QJsonObject{{"name", QJsonValue::Null}}}},
                           {"device_limit", "3"}}
            << QStringList{""} << "1 device · no limit on your plan";
    }
    void malformedDevicesAnswer() {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, names);
        QFETCH(QString, summary);
        const DevicesAnswer read = DevicesAnswer::read(answer);
        QStringList got;
        for (const Device& device : read.devices)
            got << DevicesScreenState::row(device, english).title;
        QCOMPARE(got, names);
        QCOMPARE(DevicesScreenState::summaryText(read, english), summary);
    }

    void deviceRow_data() {
        QTest::addColumn<QJsonObject>("device");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("icon");
        // With no system, flag or date the subtitle is empty, so separators must appear only
        // between parts that exist.
        QTest::newRow("bare") << QJsonObject{{"id", 1}, {"name", "Kibao"}, {"platform", "ios"}}
                              << "Kibao"
                              << ""
                              << "phone_iphone";
        // The three subtitle parts come in a fixed order, and the time is cut from the date:
        // "2026-03-01 08:15" becomes "2026-03-01". Markup in the name is passed through as plain
        // characters.
        QTest::newRow("this one, all parts")
            << QJsonObject{{"id", 2},
                           {"name", "<b>PC</b>"},
                           {"platform", "windows"},
                           {"os_detail", "Windows 11"},
                           {"this_device", true},
                           {"over_limit", true},
                           {"last_used_at", "2026-03-01 08:15"}}
            << "<b>PC</b> (this computer)"
            << "Windows 11 · Over the plan limit: cannot connect · Last used 2026-03-01"
            << "laptop";
        // The text "true" and the number 1 do not set a flag. The row therefore has neither the
        // "this computer" suffix nor the over-limit part, and the date is all that remains.
        QTest::newRow("flags only when exactly true") << QJsonObject{{"id", 3},
                                                                     {"name", "Router"},
                                                                     {"platform", "router"},
                                                                     {"this_device", "true"},
                                                                     {"over_limit", 1},
                                                                     {"last_used_at", "2026-03-01"}}
                                                      << "Router"
                                                      << "Last used 2026-03-01"
                                                      << "router";
        QTest::newRow("unknown platform") << QJsonObject{{"id", 4}, {"platform", "toaster"}} << ""
                                          << ""
                                          << "devices_other";
    }
    void deviceRow() {
        QFETCH(QJsonObject, device);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, icon);
        const DeviceRow row = DevicesScreenState::row(Device::read(device), english);
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.icon, icon);
    }

    void platformIcons_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("icon");
        QTest::newRow("android") << "android"
                                 << "phone_android";
        QTest::newRow("ios") << "ios"
                             << "phone_iphone";
        QTest::newRow("windows") << "windows"
                                 << "laptop";
        QTest::newRow("linux") << "linux"
                               << "laptop";
        QTest::newRow("macos") << "macos"
                               << "laptop";
        QTest::newRow("router") << "router"
                                << "router";
        QTest::newRow("tv") << "tv"
                            << "tv";
        QTest::newRow("chrome") << "chrome"
                                << "web";
        // An empty platform gets the same fallback icon as an unknown one, so a row is never left
        // without an icon name.
        QTest::newRow("empty") << ""
                               << "devices_other";
    }
    void platformIcons() {
        QFETCH(QString, platform);
        QFETCH(QString, icon);
        QCOMPARE(DevicesScreenState::icon(platform), icon);
    }

    void deviceOverTheLimitIsRefusedItsConnection() {
        AppState* app = signIn(freeUser);
        // A newer sign-in takes the free plan's one place.
        elsewhere(freeUser);
        // Opened after the second sign-in, because the page shows the list as it was when loaded.
        auto state = devicesPage(app);
        QCOMPARE(thisRow(*state).overLimit, true);
        QSignalSpy failures(app->connection(), &Connection::failed);
        // A refusal is reported through the failed() signal and not thrown, so the task ends
        // normally and wait() returns.
        wait(app->connection()->connect());
        QCOMPARE(app->connection()->status(), VpnStatus::Off);
        QCOMPARE(failures.count(), 1);
        QVERIFY2(failures.at(0).at(0).toString().contains(QStringLiteral("over the limit")),
                 qPrintable(failures.at(0).at(0).toString()));
        // The service's refusal comes before the VPN engine is asked to do anything: it has seen
        // no connect call at all.
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 0);
    }

    // ---- devices: loading ----

    void failedReloadKeepsTheList() {
        AppState* app = signIn(demo);
        auto state = devicesPage(app);
        QVERIFY(state->loaded());
        const QList<DeviceRow> before = state->devices();
        // The address is changed after the first load has succeeded, so the page has a list to
        // keep. The failure is then silent: same rows, still loaded, no error text.
        app->api.baseUrl = QUrl(unreachable);
        wait(state->load());
        QVERIFY(state->loaded());
        QCOMPARE(state->devices(), before);
        QCOMPARE(state->error(), QString());
    }

    void failedFirstLoadShowsTheErrorUntilARetryWorks() {
        AppState* app = signIn(demo);
        const QUrl url = app->api.baseUrl;
        // Swapped after signing in, which needs the service, and before the page exists, so that
        // its very first load is the one that fails.
        app->api.baseUrl = QUrl(unreachable);
        auto state = devicesPage(app);
        QVERIFY(!state->loaded());
        QVERIFY(!state->error().isEmpty());
        QVERIFY(state->devices().isEmpty());
        app->api.baseUrl = url;
        QSignalSpy changes(state.get(), &DevicesScreenState::changed);
        wait(state->load());
        QVERIFY(state->loaded());
        QCOMPARE(state->error(), QString());
        QVERIFY(!state->devices().isEmpty());
        QVERIFY(changes.count() >= 2); // the error cleared first, then the list
    }

    // ---- devices: rename ----

    void rename_data() {
        // A null QString and "" mean different things in this column: null takes the cancel path
        // in the handler, while "   " is sent as an answer and dropped once trimmed.
        QTest::addColumn<QString>("answer"); // a null string cancels
        QTest::addColumn<QString>("name");   // afterwards; "" for unchanged
        QTest::addColumn<bool>("errorToast");
        QTest::newRow("trimmed") << "  Ofisini  "
                                 << "Ofisini" << false;
        QTest::newRow("blank sends nothing") << "   "
                                             << "" << false;
        QTest::newRow("cancelled") << QString() << "" << false;
        // 61 characters is one over the limit that nameProblem() states, so this answer is the one
        // that must end in an error toast.
        QTest::newRow("too long") << QString(61, QLatin1Char('x')) << "" << true;
    }
    // The rename dialog stays open with the problem until the name can be saved.
    void renameProblem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        const QString tooLong = QStringLiteral("The name is too long (at most 60 characters).");
        QTest::newRow("a name") << "Ofisini"
                                << "";
        QTest::newRow("blank") << ""
                               << "Enter a name for the device.";
        QTest::newRow("spaces only") << " \t "
                                     << "Enter a name for the device.";
        QTest::newRow("60 characters") << QString(60, QLatin1Char('x')) << "";
        // Length is measured after trimming: 64 characters with the spaces, 60 without, so the
        // name is accepted.
        QTest::newRow("60 once trimmed") << "  " + QString(60, QLatin1Char('x')) + "  "
                                         << "";
        QTest::newRow("61 characters") << QString(61, QLatin1Char('x')) << tooLong;
    }
    void renameProblem() {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QCOMPARE(DevicesScreenState::nameProblem(name, [](const QString& t) { return t; }),
                 problem);
    }

    void rename() {
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QFETCH(bool, errorToast);
        AppState* app = signIn(demo);
        auto state = devicesPage(app);
        // A copy of the row, so its name is still the old one after the list has been reloaded.
        const DeviceRow me = thisRow(*state);
        const QString before = me.name;
        QStringList asked;
        // The handler answers from inside the signal, before rename() has returned from emitting
        // it. The page must therefore accept an answer that comes before it starts to wait.
        connect(state.get(), &DevicesScreenState::renameRequested, this,
                [&](const QString& current) {
                    asked << current;
                    if (answer.isNull())
                        state->cancelRename();
                    else
                        state->answerRename(answer);
                });
        // The spies are attached after the first load, so they count only what the rename itself
        // causes.
        QSignalSpy toasts(state.get(), &DevicesScreenState::toast);
        QSignalSpy changes(state.get(), &DevicesScreenState::changed);
        wait(state->rename(me));
        // Asked exactly once, with the current name on offer. Even the answer that is too long
        // ends in a toast and does not ask again.
        QCOMPARE(asked, QStringList{before});
        QCOMPARE(toasts.count(), errorToast ? 1 : 0);
        if (errorToast)
            QCOMPARE(toasts.at(0).at(1).toBool(), true);
        // Nothing sent: no reload either.
        if (name.isEmpty() && !errorToast)
            QCOMPARE(changes.count(), 0);
        // An empty expected name stands for "unchanged", so the blank, cancelled and too long rows
        // are all compared with the name from before.
        QCOMPARE(thisRow(*state).name, name.isEmpty() ? before : name);
    }

    // ---- devices: remove ----

    void removeAnotherDevice() {
        AppState* app = signIn(demo);
        auto other = elsewhere(demo);
        // The page is opened after the other device has signed in; a list loaded earlier would not
        // contain the row to remove.
        auto state = devicesPage(app);
        // The other device's id is read from its own page, where it is the row marked as this
        // device. Names could be the same on both, so the id is what ties the two lists together.
        const QVariant id = thisRow(*devicesPage(other)).id;
        const DeviceRow target = rowWithId(*state, id);
        QVERIFY(target.id.isValid());
        QStringList names, texts;
        connect(state.get(), &DevicesScreenState::removeRequested, this,
                [&](const QString& name, const QString& text) {
                    names << name;
                    texts << text;
                    state->answerRemove(true);
                });
        QSignalSpy toasts(state.get(), &DevicesScreenState::toast);
        // This account has no parental PIN in the way, so the guard must ask nothing; the child
        // account below covers the other case.
        QSignalSpy asked(state->guard(), &ParentalGuard::pinRequested);
        wait(state->remove(target));
        QCOMPARE(texts, QStringList{"It is disconnected and its app is signed out."});
        QCOMPARE(names, QStringList{target.name});
        QCOMPARE(asked.count(), 0);
        QCOMPARE(toasts.count(), 0);
        // No reload is asked for here: remove() has to bring the list up to date before its task
        // ends.
        QVERIFY(!listed(*state, id));
        QVERIFY(app->account()->signedIn());
        // The removed device's next call finds its sign-in gone.
        wait(refreshIgnoringErrors(other));
        QVERIFY(!other->account()->signedIn());
    }

    void removeDeclinedOrStaleDevice() {
        AppState* app = signIn(demo);
        auto other = elsewhere(demo);
        auto state = devicesPage(app);
        const DeviceRow target = rowWithId(*state, thisRow(*devicesPage(other)).id);
        QVERIFY(target.id.isValid());
        // The handler captures this by reference, so the same connection declines the first
        // removal and confirms the second.
        bool yes = false;
        connect(state.get(), &DevicesScreenState::removeRequested, this,
                [&](const QString&) { state->answerRemove(yes); });
        QSignalSpy toasts(state.get(), &DevicesScreenState::toast);
        // Cancelled: nothing happens.
        wait(state->remove(target));
        QCOMPARE(toasts.count(), 0);
        QVERIFY(listed(*state, target.id));
        // Gone meanwhile: the service's refusal is an error toast and the list stays.
        wait(other->signOut());
        const QList<DeviceRow> before = state->devices();
        yes = true;
        wait(state->remove(target));
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(),
                 QStringLiteral("This device is not on your account."));
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        // The stale row stays too: a refused removal does not reload or edit the list.
        QCOMPARE(state->devices(), before);
    }

    void removeThisDeviceSignsOut() {
        AppState* app = signIn(demo);
        wait(app->init()); // started as the program starts: the root shows the shell
        QCOMPARE(app->firstScreen(), AppState::Screen::Shell);
        auto state = devicesPage(app);
        PagesWindow window;
        state->setWindow(&window);
        QStringList names, texts;
        connect(state.get(), &DevicesScreenState::removeRequested, this,
                [&](const QString& name, const QString& text) {
                    names << name;
                    texts << text;
                    state->answerRemove(true);
                });
        QSignalSpy toasts(state.get(), &DevicesScreenState::toast);
        // The page's own device takes a different path from the others: another confirmation text,
        // then a local sign-out that moves the first screen to the sign-in and closes the pushed
        // pages once.
        wait(state->remove(thisRow(*state)));
        QCOMPARE(texts, QStringList{"This is this computer: removing it signs TavoVPN out here."});
        QCOMPARE(toasts.count(), 0);
        QVERIFY(!app->account()->signedIn());
        QCOMPARE(app->firstScreen(), AppState::Screen::SignIn);
        QCOMPARE(window.closed, 1);
    }

    // ---- rewards ----

    void rewardsOverviewFromTheService() {
        AppState* app = signIn(demo);
        RewardsScreenState state;
        // As with the devices page, setting the app starts the load, so the test just waits for it
        // to finish.
        state.setApp(app);
        QVERIFY(QTest::qWaitFor([&] { return state.loaded(); }));
        QCOMPARE(state.headline(),
                 QStringLiteral("Friends get 14 days free. When they pay, you get 30 days free."));
        QCOMPARE(state.code(), QStringLiteral("NEEMA7"));
        QCOMPARE(state.joined(), 5);
        // Of the five friends three have paid, but one of them is past the yearly limit and earns
        // nothing. That leaves two rewards of 30 days, the 60 checked next.
        QCOMPARE(state.paid(), 3);
        QCOMPARE(state.daysEarned(), 60);
        QStringList rows;
        for (const FriendRow& row : state.friends())
            rows << row.initial + QLatin1Char('|') + row.name + QLatin1Char('|') + row.line;
        // The order is the service's own. The second name starts with markup, and its initial is
        // the literal "<", so nothing is stripped from names at this level.
        QCOMPARE(rows, (QStringList{"G|Grace K.|Joined, not paid yet",
                                    "<|<b>Daudi</b> S.|Joined, not paid yet",
                                    "P|Peter M.|Paid (yearly reward limit reached)",
                                    "S|Salma A.|Paid: +30 days for you",
                                    "A|Amina J.|Paid: +30 days for you"}));

        // Copying: the code, then the whole invitation (the desktop's stand-in for sharing).
        QSignalSpy toasts(&state, &RewardsScreenState::toast);
        state.copyCode();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("NEEMA7"));
        state.shareAnotherWay();
        // The second copy replaces the first on the clipboard, so each is checked before the next
        // one is made.
        QCOMPARE(QGuiApplication::clipboard()->text(), state.shareText());
        QVERIFY(state.shareText().contains(QStringLiteral("NEEMA7")));
        QCOMPARE(toasts.count(), 2);
        for (const auto& toast : toasts) {
            QCOMPARE(toast.at(0).toString(), QStringLiteral("Copied"));
            QCOMPARE(toast.at(1).toBool(), false);
        }
        // The page asks for the link to be opened through a signal, so the test can inspect the
        // address without starting a browser.
        QSignalSpy urls(&state, &RewardsScreenState::openUrl);
        state.shareOnWhatsApp();
        QCOMPARE(urls.count(), 1);
        const QUrl link = urls.at(0).at(0).toUrl();
        QCOMPARE(link.host(), QStringLiteral("wa.me"));
        QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
                 state.shareText());

        // Swahili follows from the overview held; a failed reload keeps it.
        wait(app->setLanguage(QStringLiteral("sw")));
        QCOMPARE(state.headline(),
                 QStringLiteral("Marafiki wanapata siku 14 bure. Wakilipa, unapata siku 30 bure."));
        app->api.baseUrl = QUrl(unreachable);
        wait(state.load());
        QVERIFY(state.loaded());
        QCOMPARE(state.error(), QString());
        QCOMPARE(state.joined(), 5);
    }

    void rewardsFirstLoadFails() {
        AppState* app = signIn(freeUser);
        const QUrl url = app->api.baseUrl;
        // The address is swapped before the page gets its app, so the first load fails. Unlike a
        // failed reload, it has to show an error, because there is no earlier overview to keep.
        app->api.baseUrl = QUrl(unreachable);
        RewardsScreenState state;
        state.setApp(app);
        QVERIFY(QTest::qWaitFor([&] { return !state.error().isEmpty(); }));
        QVERIFY(!state.loaded());
        app->api.baseUrl = url;
        wait(state.load());
        QVERIFY(state.loaded());
        QCOMPARE(state.code(), QStringLiteral("JUMA42"));
    }

    void headlineText_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("headline");
        QTest::newRow("both") << QJsonObject{{"friend_trial_days", 14}, {"reward_days", 30}}
                              << "Friends get 14 days free. When they pay, you get 30 days free.";
        // A missing number becomes an empty string and leaves two spaces in a row; it is not shown
        // as 0 days.
        QTest::newRow("missing") << QJsonObject{}
                                 << "Friends get  days free. When they pay, you get  days free.";
        // 7.9 is cut to 7, while "30" is text and counts as missing, so one sentence shows both
        // rules.
        QTest::newRow("fraction dropped, text ignored")
            << QJsonObject{{"friend_trial_days", 7.9}, {"reward_days", "30"}}
            << "Friends get 7 days free. When they pay, you get  days free.";
    }
    void headlineText() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, headline);
        QCOMPARE(RewardsScreenState::headlineText(RewardsOverview::read(answer), english),
                 headline);
    }

    void friendRow_data() {
        QTest::addColumn<QJsonObject>("friendObject");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("line");
        QTest::newRow("rewarded") << QJsonObject{{"name", "Amina J."},
                                                 {"status", "rewarded"},
                                                 {"reward_days", 30}}
                                  << "A"
                                  << "Paid: +30 days for you";
        QTest::newRow("capped") << QJsonObject{{"name", "Peter"}, {"status", "capped"}} << "P"
                                << "Paid (yearly reward limit reached)";
        // A status the page does not know falls back to the "not paid yet" line, the same as no
        // status at all.
        QTest::newRow("other status")
            << QJsonObject{{"name", "Zuhura"}, {"status", "refunded"}} << "Z"
            << "Joined, not paid yet";
        // An empty name, like a missing one in the next row, still needs something to draw, so the
        // initial becomes "?".
        QTest::newRow("empty name") << QJsonObject{{"name", ""}} << "?"
                                    << "Joined, not paid yet";
        QTest::newRow("no name") << QJsonObject{} << "?"
                                 << "Joined, not paid yet";
        // The emoji takes two UTF-16 units in a QString. Taking the first QChar would give half a
        // character, so the initial has to be cut by whole code point.
        QTest::newRow("emoji first") << QJsonObject{{"name", "😀 Tumaini"}} << "😀"
                                     << "Joined, not paid yet";
    }
    void friendRow() {
        QFETCH(QJsonObject, friendObject);
        QFETCH(QString, initial);
        QFETCH(QString, line);
        const FriendRow row =
            RewardsScreenState::friendRow(InvitedFriend::read(friendObject), english);
        QCOMPARE(row.initial, initial);
        QCOMPARE(row.line, line);
    }

    void whatsAppLink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("spaces") << "Jiunge nami" << QByteArray("https://wa.me/?text=Jiunge%20nami");
        // Left as they are, these would split the query into two items, `text=a` and `text=b`; as
        // %26 and %3D they stay part of the message.
        QTest::newRow("ampersand and equals")
            << "a&text=b" << QByteArray("https://wa.me/?text=a%26text%3Db");
        // A bare plus in a query is often read as a space, so it has to become %2B to arrive as a
        // plus.
        QTest::newRow("plus") << "1+1" << QByteArray("https://wa.me/?text=1%2B1");
        QTest::newRow("line breaks") << "one\ntwo\r\n"
                                     << QByteArray("https://wa.me/?text=one%0Atwo%0D%0A");
        // The percent sign is encoded once, to %25, or the text would be decoded wrongly; a bare #
        // would end the query and start the fragment.
        QTest::newRow("percent and hash")
            << "100% #1" << QByteArray("https://wa.me/?text=100%25%20%231");
        QTest::newRow("a link inside")
            << "Code JUMA42: https://tavovpn.co.tz/download?ref=JUMA42"
            << QByteArray("https://wa.me/?text=Code%20JUMA42%3A%20https%3A%2F%2Ftavovpn.co.tz%"
                          "2Fdownload%3Fref%3DJUMA42");
        // Characters outside ASCII go out as their UTF-8 bytes, four of them for this emoji.
        QTest::newRow("not ASCII")
            << "Karibu 😀" << QByteArray("https://wa.me/?text=Karibu%20%F0%9F%98%80");
        QTest::newRow("empty") << "" << QByteArray("https://wa.me/?text=");
    }
    void whatsAppLink() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        const QUrl link = RewardsScreenState::whatsAppLink(text);
        QVERIFY(link.isValid());
        // The raw bytes are compared, since QUrl's readable forms may decode some escapes and hide
        // a missing one.
        QCOMPARE(link.toEncoded(), encoded);
        // Decoded once, the text is back as it was.
        QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), text);
    }

    void removeThroughTheParentalPin_data() {
        QTest::addColumn<QStringList>("pins"); // a null entry closes the PIN dialog
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("removed");
        QTest::newRow("dialog closed") << QStringList{QString()} << 1 << false;
        // A blank PIN ends the removal after one question. If it were treated as a wrong PIN, the
        // guard would ask again and the count would be 2.
        QTest::newRow("empty PIN") << QStringList{"  "} << 1 << false;
        QTest::newRow("wrong, then right") << QStringList{"1111", "2468"} << 2 << true;
        QTest::newRow("wrong, then closed") << QStringList{"1111", QString()} << 2 << false;
    }
    void removeThroughTheParentalPin() {
        QFETCH(QStringList, pins);
        QFETCH(int, questions);
        QFETCH(bool, removed);
        AppState* app = signIn(child);
        auto other = elsewhere(child);
        auto state = devicesPage(app);
        const DeviceRow target = rowWithId(*state, thisRow(*devicesPage(other)).id);
        QVERIFY(target.id.isValid());
        // The confirmation always says yes, so the PIN answers alone decide whether the device
        // goes.
        connect(state.get(), &DevicesScreenState::removeRequested, this,
                [&](const QString&) { state->answerRemove(true); });
        // The guard belongs to the page, so the script can be attached only once the page exists,
        // and it must be in place before remove() runs.
        PinScript script{pins, {}};
        script.attach(this, state->guard());
        QSignalSpy toasts(state.get(), &DevicesScreenState::toast);
        wait(state->remove(target));
        QCOMPARE(script.errors.size(), questions);
        // The first question shows no error; one after a wrong PIN the service's.
        QCOMPARE(script.errors.at(0), QString());
        // A wrong PIN comes back as the error text of the next question. That is why a toast is
        // not expected in any row.
        if (questions > 1)
            QCOMPARE(script.errors.at(1), QStringLiteral("Wrong parental PIN. Try again."));
        QCOMPARE(toasts.count(), 0);
        // Loads the list afresh, so the check is on what the service now holds and not on what the
        // page kept after a cancelled removal.
        wait(state->load());
        QCOMPARE(listed(*state, target.id), !removed);
        QVERIFY(app->account()->signedIn());
    }
};

QTEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
