// The account page's logic, headless, against the local service: prompts and the PIN
// are answered by the test.
#include "app/state_fixture.h"
#include "connection/engine_texts.h"
#include "local_service.h"
#include "pages/settings/settings_screen_state.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs the event loop until the coroutine ends, so a test reads as plain steps while timers,
// network replies and PIN questions are still served in between.
template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// The tests expect the Pro plan with an expiry date on this account, the Free plan without one on
// the next, and a PIN question before changes and sign-out on the third.
const QString demo = QStringLiteral("demo@tavovpn.co.tz");
const QString freeUser = QStringLiteral("free@tavovpn.co.tz");
const QString child = QStringLiteral("child@tavovpn.co.tz");
// Nothing is expected to listen on this local port, so every request sent there fails without
// leaving the machine.
const QString unreachable = QStringLiteral("http://127.0.0.1:9/");

// Takes the part before the @ and adds a fixed ending; an account added to these tests must follow
// the same rule to sign in through signIn().
QString passwordOf(const QString& email) {
    return email.section(QLatin1Char('@'), 0, 0) + QStringLiteral("12345");
}

// Answers the PIN questions from a script: a null entry closes the dialog.
struct PinScript {
    // Used up from the front, one entry per question. Once the list is empty a null string is
    // used, so an unexpected extra question closes the dialog instead of leaving the test waiting.
    QStringList answers;
    QStringList errors; // the error text of each question

    // The lambda keeps a bare pointer to this script, so the script must live for as long as the
    // guard may ask. Attach it before starting the action that asks.
    void attach(QObject* context, ParentalGuard* guard) {
        QObject::connect(
            guard, &ParentalGuard::pinRequested, context, [this, guard](const QString& error) {
                // Recorded before the answer is given, so the list stays in the order of the
                // questions even if an answer brings up the next one at once.
                errors << error;
                const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
                // Null and empty differ here: a PIN of blanks still goes to the guard as an
                // answer, and only a null entry closes the dialog.
                if (answer.isNull())
                    guard->cancelPin();
                else
                    guard->answerPin(answer);
            });
    }
};

} // namespace

// Stands for the window: counts the closing of its pushed pages.
class PagesWindow : public QObject {
    Q_OBJECT
public:
    int closed = 0;
    // Invokable by name through the meta-object system, since the code that closes the pages
    // cannot know a class defined in this test.
    Q_INVOKABLE void closePages() { ++closed; }
};

// Each test signs in to a new app state, attaches its own screen state to it and watches the
// signals that come out. The service is started once for all tests, so they read the account's
// current threat level first instead of assuming one.
class TestSettingsState : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    StateFixture f;
    // Set anew by each test and cleared in cleanup(), so no test goes on with the app of the one
    // before.
    AppState* app = nullptr;

    void signIn(const QString& email) {
        app = f.make(service->baseUrl());
        wait(app->account()->signIn(email, passwordOf(email)));
        QVERIFY(app->account()->signedIn());
    }
    // Asks the store itself and checks only that a value is there, not what it holds.
    bool tunnelsStored() { return wait(app->store.read(keys::tunnels)).has_value(); }
    // Puts a value in the store without connecting, so a test can tell whether the screen's action
    // left the tunnels alone or dropped them.
    void storeTunnels() {
        wait(app->store.write(keys::tunnels, QStringLiteral("{\"1\":{\"private\":\"k\"}}")));
    }
    // Another level than the account has now, which the plan allows.
    QString otherLevel() {
        // Gives "off" for "malware" and "malware" for anything else, so the result always differs
        // from the current level. Neither value is locked, even on the free plan.
        return app->account()->threatLevel() == QLatin1String("malware")
                   ? QStringLiteral("off")
                   : QStringLiteral("malware");
    }

private slots:
    // Runs once before the first test. If the service does not start, its own output becomes the
    // failure message and no test is run.
    void initTestCase() {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    // Qt Test calls this after every test and after every data row, also when one has failed.
    void cleanup() {
        QVERIFY(f.reset());
        app = nullptr;
    }

    // ---- the summary ----

    void planSummary_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle"); // a regular expression
        // The pattern is anchored at both ends, so "Expires: 2030-01-31" passes and the same date
        // followed by a time does not.
        QTest::newRow("date and time: the date only") << demo << "en"
                                                      << "Plan: Pro"
                                                      << R"(^Expires: \d{4}-\d{2}-\d{2}$)";
        QTest::newRow("no expiry") << freeUser << "en"
                                   << "Plan: Free"
                                   << "^Expires: Never$";
        QTest::newRow("no expiry, Swahili") << freeUser << "sw"
                                            << "Kifurushi: Bure"
                                            << "^Inaisha: Haiishi$";
    }
    void planSummary() {
        QFETCH(QString, email);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        signIn(email);
        SettingsScreenState state;
        state.setApp(app);
        // Created after setApp(), so only signals from the language change are counted.
        QSignalSpy changed(&state, &SettingsScreenState::summaryChanged);
        wait(app->setLanguage(language));
        // A new language redraws the summary; the plan's name follows with the refresh.
        if (language != QLatin1String("en"))
            QVERIFY(changed.count() > 0);
        // Polls with the event loop running. The subtitle is read only once the title has arrived
        // in the new language.
        QVERIFY(QTest::qWaitFor([&] { return state.planTitle() == title; }));
        QVERIFY2(QRegularExpression(subtitle).match(state.planSubtitle()).hasMatch(),
                 qPrintable(state.planSubtitle()));
    }

    void threatRowsFollowThePlan_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("locked");
        QTest::newRow("pro") << demo << QStringList{};
        QTest::newRow("free") << freeUser << QStringList{"ads", "family"};
    }
    void threatRowsFollowThePlan() {
        QFETCH(QString, email);
        QFETCH(QStringList, locked);
        signIn(email);
        SettingsScreenState state;
        state.setApp(app);
        QStringList values, lockedValues;
        for (const ThreatRow& row : state.threatRows()) {
            values << row.value;
            if (row.locked)
                lockedValues << row.value;
            // Compares two booleans, so it checks both ways: a locked row must carry the note and
            // an open row must not.
            QCOMPARE(row.subtitle.endsWith(QStringLiteral(". Pro and up.")), row.locked);
        }
        // Also fixes the order of the rows, not just which ones exist.
        QCOMPARE(values, (QStringList{"off", "malware", "ads", "family"}));
        QCOMPARE(lockedValues, locked);
    }

    // ---- threat protection ----

    void lockedOrSelectedLevelCallsNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("level"); // "" for the selected one
        QTest::addColumn<bool>("plans");
        QTest::newRow("free plan, ads") << freeUser << "ads" << true;
        QTest::newRow("free plan, family") << freeUser << "family" << true;
        // The selected level is known only after sign-in, so the row leaves it empty and the test
        // fills it in.
        QTest::newRow("the selected row") << demo << "" << false;
        QTest::newRow("the selected row, free plan") << freeUser << "" << false;
    }
    // Proves that nothing happens by cutting off the service and then checking that no error
    // toast, PIN question, level change or loss of tunnels follows. A locked level opens the plans
    // page instead; the selected one does nothing.
    void lockedOrSelectedLevelCallsNothing() {
        QFETCH(QString, email);
        QFETCH(QString, level);
        QFETCH(bool, plans);
        signIn(email);
        const QString before = app->account()->threatLevel();
        if (level.isEmpty())
            level = before;
        // Stored beforehand, so the last check can show that a choice without effect does not
        // throw the tunnels away.
        storeTunnels();
        // Any call to the service would now fail with an error toast.
        app->api.baseUrl = QUrl(unreachable);
        SettingsScreenState state;
        state.setApp(app);
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        QSignalSpy pages(&state, &SettingsScreenState::pageRequested);
        QSignalSpy asked(state.guard(), &ParentalGuard::pinRequested);
        wait(state.chooseThreat(level));
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(asked.count(), 0);
        QCOMPARE(pages.count(), plans ? 1 : 0);
        if (plans) {
            // The signal carries the page's name first and then a map of its properties.
            QCOMPARE(pages.at(0).at(0).toString(), QStringLiteral("PlansScreen"));
            QCOMPARE(pages.at(0).at(1).toMap().value(QStringLiteral("cycle")).toString(),
                     QStringLiteral("monthly"));
        }
        QCOMPARE(app->account()->threatLevel(), before);
        QVERIFY(tunnelsStored());
    }

    // Follows one level change on a live connection in order: the new level is saved, the tunnel
    // comes up again, and only then does the success toast appear.
    void savedToastOnlyAfterTheReconnection() {
        signIn(demo);
        wait(app->connection()->connect());
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        SettingsScreenState state;
        state.setApp(app);
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        // Picks whichever of the two differs from the current level, since choosing the selected
        // one would do nothing. This plan locks neither.
        const QString level = app->account()->threatLevel() == QLatin1String("ads")
                                  ? QStringLiteral("family")
                                  : QStringLiteral("ads");
        // Set after the first connection, so only the rebuild is slowed down and the checks below
        // have time to see it in progress.
        f.engine->connectDelayMs = 400;
        bool finished = false;
        // Started detached because wait() would return only at the end, too late for the checks in
        // between. The lambda's captures live in the lambda object, not in the coroutine, so it
        // must stay in scope until finished is true.
        auto run = [&]() -> QCoro::Task<> {
            co_await state.chooseThreat(level);
            finished = true;
        };
        startDetached(run(), lcApp, "threat change");
        // The tunnel is rebuilt with the new level; nothing is said before it is up.
        QVERIFY(
            QTest::qWaitFor([&] { return app->connection()->status() == VpnStatus::Connecting; }));
        QCOMPARE(app->account()->threatLevel(), level);
        QCOMPARE(toasts.count(), 0);
        QVERIFY(QTest::qWaitFor([&] { return finished; }));
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        // One connection made by the test and one made by the level change.
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 2);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Saved. It applies right away."));
        // The second argument marks an error: false for success, true in the failure tests.
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
    }

    void threatChangeThroughThePin_data() {
        QTest::addColumn<QStringList>("answers"); // a null entry closes the dialog
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("saved");
        QTest::newRow("right PIN") << QStringList{"2468"} << 1 << true;
        // The first answer brings a second question; the right PIN is accepted there despite the
        // spaces around it.
        QTest::newRow("wrong, then right") << QStringList{"1111", " 2468 "} << 2 << true;
        QTest::newRow("closed") << QStringList{QString()} << 1 << false;
        QTest::newRow("wrong, then closed") << QStringList{"1111", QString()} << 2 << false;
        // Blanks count as an answer but end the attempt: there is no second question and nothing
        // is saved.
        QTest::newRow("empty PIN") << QStringList{"   "} << 1 << false;
    }
    // Checks that the level changes only after a right PIN, and that giving up leaves it as it was
    // without any toast.
    void threatChangeThroughThePin() {
        QFETCH(QStringList, answers);
        QFETCH(int, questions);
        QFETCH(bool, saved);
        signIn(child);
        const QString before = app->account()->threatLevel();
        const QString level = otherLevel();
        SettingsScreenState state;
        state.setApp(app);
        PinScript script{answers, {}};
        script.attach(this, state.guard());
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        wait(state.chooseThreat(level));
        QCOMPARE(script.errors.size(), questions);
        // The first question shows no error; a question after a wrong PIN the service's.
        QCOMPARE(script.errors.at(0), QString());
        if (questions > 1)
            QVERIFY(!script.errors.at(1).isEmpty());
        QCOMPARE(app->account()->threatLevel(), saved ? level : before);
        QCOMPARE(toasts.count(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(toasts.at(0).at(1).toBool(), false);
        // Reads the account from the service again, so the check covers what was saved there and
        // not only the local copy.
        wait(app->account()->refresh());
        QCOMPARE(app->account()->threatLevel(), saved ? level : before);
    }

    // A change that cannot reach the service must say so once and leave both the level and the
    // stored tunnels as they were.
    void serviceFailureIsAnErrorToast() {
        signIn(demo);
        const QString before = app->account()->threatLevel();
        storeTunnels();
        // Switched only after sign-in, which needs the working service.
        app->api.baseUrl = QUrl(unreachable);
        SettingsScreenState state;
        state.setApp(app);
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        wait(state.chooseThreat(otherLevel()));
        QCOMPARE(toasts.count(), 1);
        QVERIFY(!toasts.at(0).at(0).toString().isEmpty());
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QCOMPARE(app->account()->threatLevel(), before);
        QVERIFY(tunnelsStored());
    }

    // ---- the connection reset ----

    void resetDropsTheStoredTunnels() {
        signIn(demo);
        storeTunnels();
        SettingsScreenState state;
        state.setApp(app);
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        wait(state.resetTunnels());
        QVERIFY(!tunnelsStored());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(),
                 QStringLiteral("Done. The next connection makes new keys."));
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
    }

    // ---- the web site ----

    void websiteLinks() {
        // No sign-in here: the links depend only on the base address, so the app is given one with
        // a path of its own.
        app = f.make(QUrl(QStringLiteral("https://tavovpn.example/app/")));
        SettingsScreenState state;
        state.setApp(app);
        QSignalSpy urls(&state, &SettingsScreenState::openUrl);
        // The page must land under the base's /app/ path rather than at the root of the host. The
        // empty path on the next line must give the base unchanged.
        state.openWebsite(QStringLiteral("dashboard/profile"));
        state.openWebsite(QString());
        QCOMPARE(urls.at(0).at(0).toUrl(),
                 QUrl(QStringLiteral("https://tavovpn.example/app/dashboard/profile")));
        QCOMPARE(urls.at(1).at(0).toUrl(), QUrl(QStringLiteral("https://tavovpn.example/app/")));
        QCOMPARE(state.webHost(), QStringLiteral("tavovpn.example"));
    }

    // ---- sign-out ----

    void signOut_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("pins"); // a null entry closes the PIN dialog
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("forget"); // the engine's answer to forgetting the tunnel
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("toast");
        QTest::newRow("declined") << demo << false << QStringList{} << true << "" << false << 0
                                  << "";
        QTest::newRow("confirmed")
            << demo << true << QStringList{} << true << "" << true << 0 << "";
        QTest::newRow("PIN, wrong then right")
            << child << true << QStringList{"1111", "2468"} << true << "" << true << 2 << "";
        QTest::newRow("PIN dialog closed")
            << child << true << QStringList{QString()} << true << "" << false << 1 << "";
        QTest::newRow("declined on the PIN account")
            << child << false << QStringList{} << true << "" << false << 0 << "";
        // The expected text differs by platform, so it is built with engine_texts itself; the
        // lambda returns each text untranslated. In this row and the next, failing to forget the
        // tunnel keeps the user signed in.
        QTest::newRow("permission refused")
            << demo << true << QStringList{} << false << "DENIED" << false << 0
            << engine_texts::rights(engine_texts::Rights::signOutRefused,
                                    engine_texts::buildPlatform(),
                                    [](const QString& text) { return text; });
        // Linux: pkexec found no agent to ask for the password, which is not a refusal.
        QTest::newRow("no password prompt")
            << demo << true << QStringList{} << false << "EXIT 8" << false << 0
            << "Could not sign out on this computer: No password prompt could be shown (no "
               "authentication agent is running), or this user may not change the network.";
    }
    // Runs sign-out in its full order: confirmation, then the PIN if the account has one, then
    // forgetting the tunnel. Pages close only if all of it succeeds.
    void signOut() {
        QFETCH(QString, email);
        QFETCH(bool, confirm);
        QFETCH(QStringList, pins);
        QFETCH(bool, elevated);
        QFETCH(QString, forget);
        QFETCH(bool, signedOut);
        QFETCH(int, questions);
        QFETCH(QString, toast);
        signIn(email);
        f.engine->isElevated = elevated;
        if (!forget.isEmpty())
            f.engine->forgetResults.push_back(forget);
        // Declared before the screen state that points to it, so it is destroyed after that state.
        PagesWindow window;
        SettingsScreenState state;
        state.setApp(app);
        state.setWindow(&window);
        int confirmations = 0;
        connect(&state, &SettingsScreenState::signOutConfirmRequested, this, [&] {
            ++confirmations;
            // No PIN question before the user said yes.
            QVERIFY(!state.guard()->asking());
            // Answers from the event loop once the signal has returned, as a user would, and not
            // from inside the signal.
            QTimer::singleShot(10, &state, [&] { state.answerSignOut(confirm); });
        });
        PinScript script{pins, {}};
        script.attach(this, state.guard());
        QSignalSpy toasts(&state, &SettingsScreenState::toast);
        wait(state.signOut());
        // Exactly one confirmation in every row: a wrong PIN asks for the PIN again but does not
        // repeat this question.
        QCOMPARE(confirmations, 1);
        QCOMPARE(script.errors.size(), questions);
        QCOMPARE(app->account()->signedIn(), !signedOut);
        QCOMPARE(window.closed, signedOut ? 1 : 0);
        QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty()) {
            QCOMPARE(toasts.at(0).at(0).toString(), toast);
            QCOMPARE(toasts.at(0).at(1).toBool(), true);
        }
    }

    void pagesCloseWhenTheScreenWentWithTheSignOut() {
        // Signing out replaces the shell; the screen may be gone before the pages close.
        signIn(demo);
        PagesWindow window;
        // Created on the heap because the test deletes it in the middle of the sign-out.
        auto* state = new SettingsScreenState;
        state->setApp(app);
        state->setWindow(&window);
        connect(state, &SettingsScreenState::signOutConfirmRequested, this,
                [state] { state->answerSignOut(true); });
        // Deletes the screen while its own signOut() is still running, so the rest of that
        // coroutine has to work without the object.
        connect(app, &AppState::firstScreenChanged, state, [state] { delete state; });
        // Becomes null when the screen is deleted, which proves below that the deletion really
        // took place.
        QPointer<SettingsScreenState> alive(state);
        wait(state->signOut());
        QVERIFY(!alive);
        QVERIFY(!app->account()->signedIn());
        // The pages still close, and only once, although the screen that started the sign-out no
        // longer exists.
        QCOMPARE(window.closed, 1);
    }

    // The confirmation is never answered here. The screen's end must count as no, and signOut()
    // must still finish, or wait() would not return.
    void screenGoneWhileConfirmingSignsNothingOut() {
        signIn(demo);
        auto* state = new SettingsScreenState;
        state->setApp(app);
        // The timer puts the deletion after the signal has returned, so the object is not
        // destroyed while it is still emitting.
        connect(state, &SettingsScreenState::signOutConfirmRequested, this,
                [state] { QTimer::singleShot(0, state, [state] { delete state; }); });
        wait(state->signOut());
        QVERIFY(app->account()->signedIn());
    }
};

// Provides main() and runs the private slots as tests. The include after it is needed because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestSettingsState)
#include "tst_settings_state.moc"
