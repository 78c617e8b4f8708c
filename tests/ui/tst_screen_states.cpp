// The screen-state classes, headless: prompts are answered by the test.
#include "app/raw_http_server.h"
#include "app/state_fixture.h"
#include "local_service.h"
#include "pages/home/free_plan_state.h"
#include "pages/home/home_screen_state.h"
#include "pages/home/parental_requests.h"
#include "pages/servers/servers_screen_state.h"
#include "pages/sign_in/sign_in_screen_state.h"
#include "ui/parental_guard.h"
#include "ui/theme.h"
#include "vpn/engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// Runs the event loop until the task ends, then hands back its result; an exception stored in the
// task is thrown here. Because the loop keeps turning, network answers, timers and the lambdas
// that answer prompts run inside this call. The task is moved in, so a named one needs std::move
// and cannot be waited for twice.
template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Builds a catalogue entry that is usable as it stands: online, ready and allowed, in the free
// tier. Tests name only what differs. For example {{"allowed", false}} in extra gives the same
// server, but refused.
QJsonObject server(int id, QString name, QString country, int latency, int load,
                   QJsonObject extra = {}) {
    QJsonObject o{{"id", id},
                  {"name", name},
                  {"country", country},
                  {"country_code", "tz"},
                  {"latency_ms", latency},
                  {"load_percent", load},
                  {"status", "online"},
                  {"wireguard_ready", true},
                  {"allowed", true},
                  {"tier", "free"}};
    // insert() replaces the value of a key that is already there, so extra wins over the defaults
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList names(const QList<Server>& list) {
    QStringList out;
    for (const Server& s : list)
        out << s.name();
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and one service process serves them all,
// so what a test uses up at an account matters to later ones. choicesPerReason needs the trial and
// the Dharura of "empty" still on offer; emergencyOptionConnectsOnce and
// trialMessageNeedsTheOpeningScreen spend them and so stand after it. Keep that order when adding
// or moving tests.
class TestScreenStates : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    StateFixture f;
    // Set by makeApp() and cleared in cleanup(). A test that calls makeApp() again gets a new
    // value here and has to pass it to a screen state made afterwards.
    AppState* app = nullptr;

    // A state that talks to the local service (or `url`), in English.
    void makeApp(QUrl url = {}) { app = f.make(url.isEmpty() ? service->baseUrl() : url); }
    // Puts a catalogue straight into the app's server list without a request, so the test decides
    // ids, figures and order. The recent ids are passed on as given, even those that match no
    // server.
    void setServers(const QList<QJsonObject>& list, const QList<qint64>& recent = {}) {
        QJsonArray servers, ids;
        for (const QJsonObject& o : list)
            servers.append(o);
        for (qint64 id : recent)
            ids.append(id);
        app->servers()->replace(servers, ids);
    }

private slots:
    // Runs once, before the first test. If the service does not start, Qt Test runs none of the
    // test functions, and the service's own output is printed as the reason.
    void initTestCase() {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    // Runs before each test function and again before each data row, so rows share no app state.
    // Tests that need another address call makeApp() a second time.
    void init() { makeApp(); }
    void cleanup() {
        QVERIFY(f.reset());
        app = nullptr;
    }

    // ---- sign-in ----

    void missingFieldsSendNothing_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // The e-mail is two blanks, not an empty string: it has to be trimmed before the check to
        // count as missing.
        QTest::newRow("no e-mail") << false << ""
                                   << "  "
                                   << "demo12345";
        QTest::newRow("no password") << false << ""
                                     << "demo@tavovpn.co.tz"
                                     << "";
        // E-mail and password are filled in here, so only the blank name can cause the refusal,
        // and it does so only because create is true.
        QTest::newRow("blank name when creating") << true << "   "
                                                  << "new@tavovpn.co.tz"
                                                  << "pw";
    }
    void missingFieldsSendNothing() {
        QFETCH(bool, create);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        SignInScreenState state;
        state.setApp(app);
        state.setFields(create, name, email, password);
        // The signal carries the text first and then a flag that is true for an error. The other
        // toast checks in this class read the arguments the same way.
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Please fill in all fields."));
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(!state.busy());
        QVERIFY(!app->account()->signedIn());
    }

    void blankPasswordIsSentAndServiceMessageShown() {
        // The name is not checked in sign-in mode; blanks are a password.
        SignInScreenState state;
        state.setApp(app);
        state.setFields(false, QString(), QStringLiteral("demo@tavovpn.co.tz"),
                        QStringLiteral("   "));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QCOMPARE(toasts.count(), 1);
        // The wording of the refusal belongs to the service, so the test only rules out the local
        // message. Any other text that is not empty means the password of blanks got past the
        // check for missing fields.
        QVERIFY(toasts.at(0).at(0).toString() != QStringLiteral("Please fill in all fields."));
        QVERIFY(!toasts.at(0).at(0).toString().isEmpty());
        QVERIFY(!state.busy());
        QVERIFY(!app->account()->signedIn());
        // The fields keep what was typed.
        QCOMPARE(state.property("email").toString(), QStringLiteral("demo@tavovpn.co.tz"));
        QCOMPARE(state.property("password").toString(), QStringLiteral("   "));
    }

    void signsInTheDemoAccount() {
        SignInScreenState state;
        state.setApp(app);
        // The blanks around the address are deliberate: signing in works only if they are taken
        // off before the address is used.
        state.setFields(false, QString(), QStringLiteral(" demo@tavovpn.co.tz "),
                        QStringLiteral("demo12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QVERIFY(app->account()->signedIn());
        QCOMPARE(toasts.count(), 0);
    }

    // A failure of the Google facility or the engine reads in the user's language after the
    // lead-in; only a failure nobody can name shows its own text, and never a type prefix.
    void googleFailureToast_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("thrown"); // 0: a plain error, 1: the engine's, 2: a blank one
        QTest::addColumn<QString>("toast");
        QTest::newRow("plain, English")
            << "en" << 0 << "Signing in with Google did not work: the browser closed";
        QTest::newRow("plain, Swahili")
            << "sw" << 0 << "Kuingia kwa Google hakukufanikiwa: the browser closed";
        // The thrown error carries the text "no tunnel engine on this computer", which must not
        // appear. The toast is worded from the kind of the error, in the chosen language.
        QTest::newRow("engine's, Swahili")
            << "sw" << 1
            << "Kuingia kwa Google hakukufanikiwa: Kifaa hiki hakina njia ya kuendesha VPN.";
        // With no text to add, the lead-in stands alone, without the colon that otherwise joins
        // the two.
        QTest::newRow("blank") << "sw" << 2 << "Kuingia kwa Google hakukufanikiwa";
    }
    void googleFailureToast() {
        QFETCH(QString, language);
        QFETCH(int, thrown);
        QFETCH(QString, toast);
        wait(app->setLanguage(language));
        // Replaces the facility the account calls for Google sign-in, so no browser opens and the
        // test picks the failure.
        app->account()->googleSignIn =
            [thrown](QString) -> QCoro::Task<std::optional<Account::GoogleAccount>> {
            if (thrown == 1)
                throw EngineError(EngineError::Kind::noEngine,
                                  QStringLiteral("no tunnel engine on this computer"));
            throw std::runtime_error(thrown == 0 ? "the browser closed" : "");
            // Never reached, but it makes the lambda a coroutine. The throw above is then stored
            // in the task and comes out where the task is awaited, as a real failure would,
            // instead of leaving the call itself.
            co_return std::nullopt;
        };
        SignInScreenState state;
        state.setApp(app);
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.google());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), toast);
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(!state.busy());
    }

    void twoStepLoop() {
        SignInScreenState state;
        state.setApp(app);
        state.setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                        QStringLiteral("twofa12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        QSignalSpy stale(&state, &SignInScreenState::staleToast);
        // The answers in the order they are given: a code the service refuses, then a marker that
        // stands for the right one.
        QStringList script{QStringLiteral("000000"), QStringLiteral("TOTP")};
        QList<int> toastsWhenAsked, staleWhenAsked;
        QList<bool> busyWhenAsked;
        // Runs each time submit() asks for a code, while submit() is still under way. The counts
        // taken here show what the user had already seen when the dialog opened, which totals read
        // at the end could not tell.
        connect(&state, &SignInScreenState::codeRequested, this, [&] {
            toastsWhenAsked << int(toasts.count());
            staleWhenAsked << int(stale.count());
            busyWhenAsked << state.busy();
            QString next = script.takeFirst();
            // The marker becomes a code only when it is asked for, because a one-time code depends
            // on the clock and could run out if it were worked out earlier.
            if (next == QLatin1String("TOTP"))
                next = LocalService::totp("JBSWY3DPEHPK3PXP", QDateTime::currentSecsSinceEpoch());
            // The blanks around the code have to be trimmed by answerCode(); the second answer
            // signs in only if they are.
            state.answerCode(QStringLiteral("  ") + next + QStringLiteral(" "));
        });
        wait(state.submit());
        // First "twofa_required": the dialog without a toast, and an earlier attempt's toast
        // ("wrong password") taken away; then "twofa_invalid": the service's message, then
        // the dialog again; the right code signs in.
        QCOMPARE(toastsWhenAsked, (QList<int>{0, 1}));
        // Old toasts are cleared once, before the first question. The count is still 1 at the
        // second, so the message about the wrong code stays readable beside the dialog.
        QCOMPARE(staleWhenAsked, (QList<int>{1, 1}));
        QCOMPARE(busyWhenAsked, (QList<bool>{true, true}));
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(app->account()->signedIn());
    }

    void cancellingTheCodeEndsQuietly() {
        SignInScreenState state;
        state.setApp(app);
        state.setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                        QStringLiteral("twofa12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        int asked = 0;
        connect(&state, &SignInScreenState::codeRequested, this, [&] {
            ++asked;
            // Answered later, from the event loop, as a dialog would.
            QTimer::singleShot(10, &state, [&] {
                // Only the first question is answered. If a cancel led to a second question,
                // nobody would answer it and wait() below would not return.
                if (asked == 1)
                    state.answerCode(QStringLiteral("   ")); // an empty code is a cancel
            });
        });
        wait(state.submit());
        QCOMPARE(asked, 1);
        QCOMPARE(toasts.count(), 0);
        QVERIFY(!state.busy());
        QVERIFY(!app->account()->signedIn());
    }

    void screenGoneWhileAskingEndsSilently() {
        // On the heap because it is deleted halfway through its own submit(), as happens when the
        // user leaves the screen.
        auto* state = new SignInScreenState;
        state->setApp(app);
        state->setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                         QStringLiteral("twofa12345"));
        // The deletion goes through a timer, so it happens after the signal has returned. Deleting
        // the sender straight from the slot would destroy it while it is still emitting.
        connect(state, &SignInScreenState::codeRequested, this,
                [state] { QTimer::singleShot(0, state, [state] { delete state; }); });
        // The task has to finish although its state is gone. The pointer is dangling from here on,
        // so only the app may be looked at.
        wait(state->submit());
        QVERIFY(!app->account()->signedIn());
    }

    void modesKeepTheirTexts() {
        SignInScreenState state;
        state.setApp(app);
        state.setFields(true, QStringLiteral("Neema"), QString(), QString(),
                        QStringLiteral("JUMA42"));
        // Switches to signing in and back. Neither change may clear the fields that only the other
        // mode shows, the name and the invite code.
        state.setProperty("createAccount", false);
        state.setProperty("createAccount", true);
        QCOMPARE(state.property("name").toString(), QStringLiteral("Neema"));
        QCOMPARE(state.property("inviteCode").toString(), QStringLiteral("JUMA42"));
    }

    void confirmationSheet() {
        // Registering signs the account in at once, while its address is still unconfirmed. That
        // is the situation the sheet is made for.
        wait(app->account()->registerAccount(QStringLiteral("Asha Mrema"),
                                             QStringLiteral("asha@example.tz"),
                                             QStringLiteral("asha-password-1"), QString()));
        QVERIFY(app->account()->signedIn());
        VerifyEmailState sheet;
        sheet.setApp(app);
        QSignalSpy toasts(&sheet, &VerifyEmailState::toast);
        QSignalSpy closes(&sheet, &VerifyEmailState::closeRequested);
        // A wrong code: the service's message, the sheet stays open.
        sheet.setCode(QStringLiteral("000000"));
        wait(sheet.confirm());
        QCOMPARE(closes.count(), 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(!sheet.busy());
        // A new code: a plain toast with the service's message.
        wait(sheet.sendNewCode());
        // The spy counts from the start of the test: the refused code was toast 1, this message is
        // toast 2. The flag is false because sending a code is a success.
        QCOMPARE(toasts.count(), 2);
        QCOMPARE(toasts.at(1).at(1).toBool(), false);
        // Has to be read after sendNewCode(), so that it is the latest code issued for this
        // address.
        const QString code = service->lastCode(QStringLiteral("asha@example.tz"));
        QVERIFY(!code.isEmpty());
        sheet.setCode(code);
        wait(sheet.confirm());
        QCOMPARE(closes.count(), 1);
        QVERIFY(app->account()->emailVerified());
    }

    // ---- home ----

    void failuresBecomeErrorToasts() {
        wait(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                    QStringLiteral("demo12345")));
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy toasts(&home, &HomeScreenState::toast);
        // Makes the engine report that it is not set up, so that each press fails on this computer
        // before there is a tunnel. The sign-in comes first, so that a missing account is not what
        // stops the press.
        f.engine->prepared = false;
        wait(home.press());
        wait(home.press()); // the same failure again is a new toast
        // Both presses end in the same message. A screen that reacted only to a changed error text
        // would show it once and leave the second press without a reply.
        QCOMPARE(toasts.count(), 2);
        QCOMPARE(toasts.at(1).at(0).toString(),
                 QStringLiteral("Could not set up the VPN on this computer. Check the internet "
                                "and try again."));
        QCOMPARE(toasts.at(1).at(1).toBool(), true);
    }

    void noticeBecomesAToast() {
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy toasts(&home, &HomeScreenState::toast);
        // The test emits the account's own signal, so no request is needed. The screen passes the
        // text on as a plain toast, not as an error.
        emit app->account()->notice(QStringLiteral("Welcome back"));
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Welcome back"));
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
    }

    void freeChoicesOpenOncePerRefusal() {
        wait(app->account()->signIn(QStringLiteral("empty@tavovpn.co.tz"),
                                    QStringLiteral("empty12345")));
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy opened(&home, &HomeScreenState::freeChoicesRequested);
        QSignalSpy toasts(&home, &HomeScreenState::toast);
        wait(home.press()); // the bundle is used up
        // A used-up bundle leads to the sheet with the ways to go on, not to an error toast, so
        // the toast count below has to stay 0.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<Connection::FreeChoices>(),
                 Connection::FreeChoices::Bundle);
        QCOMPARE(toasts.count(), 0);
        // A screen made later does not open them for a refusal it did not see.
        HomeScreenState later;
        later.setApp(app);
        QSignalSpy laterOpened(&later, &HomeScreenState::freeChoicesRequested);
        // Gives the event loop time to deliver anything still queued; without it the count below
        // could be 0 merely because nothing had run yet.
        QTest::qWait(50);
        QCOMPARE(laterOpened.count(), 0);
    }

    void pressFollowsTheStatus() {
        wait(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                    QStringLiteral("demo12345")));
        HomeScreenState home;
        home.setApp(app);
        wait(home.press()); // off: connect
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 1);
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        // Stretches the disconnect to 300 ms, so that the state in between lasts long enough to be
        // seen and pressed in.
        f.engine->disconnectDelayMs = 300;
        // Started without waiting: wait() would return only after the tunnel is off, and the press
        // during Disconnecting could not be made.
        startDetached(home.press(), lcApp, "press"); // on, no PIN needed: disconnect
        QVERIFY(QTest::qWaitFor(
            [&] { return app->connection()->status() == VpnStatus::Disconnecting; }));
        wait(home.press()); // disconnecting: nothing
        QVERIFY(QTest::qWaitFor([&] { return app->connection()->status() == VpnStatus::Off; }));
        // Three presses, but one disconnect. The press made while it was running neither started a
        // second one nor connected again afterwards.
        QCOMPARE(f.engine->count(QStringLiteral("disconnect")), 1);
    }

    void parentalPinGuardsTheDisconnect() {
        wait(app->account()->signIn(QStringLiteral("child@tavovpn.co.tz"),
                                    QStringLiteral("child12345")));
        QVERIFY(app->account()->pinRequired());
        // Connects directly, not through the screen, and needs no PIN: the guard applies to the
        // disconnect.
        wait(app->connection()->connect());
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        HomeScreenState home;
        home.setApp(app);
        // Cancelled: the tunnel stays. Then a wrong PIN, shown with the service's reason,
        // and the right one.
        QStringList answers{QString(), QStringLiteral("1111"), QStringLiteral("2468")};
        QStringList errors;
        connect(home.guard(), &ParentalGuard::pinRequested, this, [&](const QString& error) {
            errors << error;
            const QString answer = answers.takeFirst();
            if (answer.isNull())
                home.guard()->cancelPin();
            else
                home.guard()->answerPin(answer);
        });
        wait(home.press());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(f.engine->count(QStringLiteral("disconnect")), 0);
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        wait(home.press());
        // One question from the cancelled press and two from this one. Entry 1 is the first
        // question of this press, and entry 2 is the repeat after 1111, which carries the reason
        // for the refusal.
        QCOMPARE(errors.size(), 3);
        QCOMPARE(errors.at(1), QString()); // a new question starts without an error
        QVERIFY(!errors.at(2).isEmpty());
        QCOMPARE(app->connection()->status(), VpnStatus::Off);
    }

    void parentalPinCheckFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("a wrong PIN: the service's reason")
            << 403 << QByteArray(R"({"ok":false,"code":"parental_pin","message":"Wrong PIN."})")
            << 0 << "Wrong PIN.";
        QTest::newRow("another service error: its own message")
            << 429
            << QByteArray(R"({"ok":false,"code":"rate_limited","message":"Too many tries."})") << 0
            << "Too many tries.";
        QTest::newRow("a broken answer: worded with its status")
            << 502 << QByteArray("<html>Bad gateway</html>") << 0
            << "Unexpected answer from the server (502). Try again later.";
        // The answer itself would be a success. It fails only because it comes after 3000 ms while
        // the test allows 500 ms.
        QTest::newRow("no answer in time: no connection")
            << 200 << QByteArray(R"({"ok":true})") << 3000 << "No connection. Try again.";
    }
    void parentalPinCheckFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        RawHttpServer raw;
        // Requests for the PIN check get the answer of the data row. Any other path gets an
        // account that is managed and needs a PIN, which is what refresh() reads below.
        raw.handler = [&](const RawHttpServer::Request& r) {
            if (r.path.endsWith("parental-pin")) {
                RawHttpServer::Answer a{status, body};
                a.delayMs = delayMs;
                return a;
            }
            return RawHttpServer::Answer{
                200, R"({"ok":true,"parental":{"managed":true,"pin_required":true}})"};
        };
        makeApp(QUrl(QString::fromLatin1(raw.baseUrl())));
        // A token is put in directly, since this server has no accounts to sign in to. refresh()
        // then loads the parental settings as for a signed-in user.
        f.useToken(app, "t");
        wait(app->account()->refresh());
        QVERIFY(app->account()->pinRequired());
        // Shortened only after refresh(), so the tight limit applies to the PIN check and cannot
        // make the preparation fail.
        app->api.timeLimit = std::chrono::milliseconds(500);
        ParentalGuard guard;
        guard.setApp(app);
        // A PIN, then the failure under the field; cancelled there.
        QStringList errors;
        connect(&guard, &ParentalGuard::pinRequested, this, [&](const QString& error) {
            errors << error;
            // The first question gets a PIN, so that the check is sent. The second shows the
            // failure and is cancelled, which ends the loop and makes confirmParentalPin() return
            // false.
            if (errors.size() == 1)
                guard.answerPin(QStringLiteral("1234"));
            else
                guard.cancelPin();
        });
        QVERIFY(!wait(guard.confirmParentalPin()));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(0), QString());
        QTEST(errors.at(1), "error");
    }

    void parentalPinAsksNothingWhenNotRequired() {
        wait(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                    QStringLiteral("demo12345")));
        ParentalGuard guard;
        guard.setApp(app);
        QSignalSpy asked(&guard, &ParentalGuard::pinRequested);
        // True means the caller may go on. With no PIN required that is the answer straight away,
        // without a question.
        QVERIFY(wait(guard.confirmParentalPin()));
        QCOMPARE(asked.count(), 0);
    }

    void withParentalPinRetriesTheAction() {
        wait(app->account()->signIn(QStringLiteral("child@tavovpn.co.tz"),
                                    QStringLiteral("child12345")));
        ParentalGuard guard;
        guard.setApp(app);
        QStringList answers{QStringLiteral("1111"), QStringLiteral(" 2468 ")};
        QStringList errors;
        connect(&guard, &ParentalGuard::pinRequested, this, [&](const QString& error) {
            errors << error;
            guard.answerPin(answers.takeFirst());
        });
        QList<std::optional<QString>> sent;
        // The action receives the PIN to send along, or nothing on the first try. Each attempt is
        // recorded before the request, so refused ones are in the list too.
        std::function<QCoro::Task<>(std::optional<QString>)> signOut =
            [&](std::optional<QString> pin) -> QCoro::Task<> {
            sent << pin;
            co_await app->signOut(pin);
        };
        QVERIFY(wait(guard.withParentalPin(signOut)));
        // The guard tries without a PIN first and asks only after the service refuses. 1111 is
        // refused as well, so it asks again; " 2468 " arrives trimmed and is accepted. That makes
        // three attempts and two questions.
        QCOMPARE(sent, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("1111"),
                                                      QStringLiteral("2468")}));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(0), QString()); // the first question shows no error
        QVERIFY(!errors.at(1).isEmpty());  // the second the service's reason
        QVERIFY(!app->account()->signedIn());
    }

    void withParentalPinGivesUpQuietly() {
        wait(app->account()->signIn(QStringLiteral("child@tavovpn.co.tz"),
                                    QStringLiteral("child12345")));
        // Held by a pointer so that the guard can be destroyed below while its question is open.
        auto guard = std::make_unique<ParentalGuard>();
        guard->setApp(app);
        int runs = 0;
        std::function<QCoro::Task<QString>(std::optional<QString>)> action =
            [&](std::optional<QString> pin) -> QCoro::Task<QString> {
            ++runs;
            co_await app->signOut(pin);
            co_return QStringLiteral("done");
        };
        // An empty PIN is no answer.
        connect(guard.get(), &ParentalGuard::pinRequested, this,
                [&] { guard->answerPin(QStringLiteral("   ")); });
        // Here std::nullopt means that the user gave up; a finished action would return "done".
        // The single run is the try without a PIN, because the blank answer leads to no second
        // one.
        QCOMPARE(wait(guard->withParentalPin<QString>(action)), std::nullopt);
        QCOMPARE(runs, 1);
        // The screen goes while the question is open: the action ends without a result.
        guard->disconnect(this);
        auto pending = guard->withParentalPin<QString>(action);
        // Waits until the question is really open. Destroying the guard earlier would test an
        // interrupted request instead.
        QVERIFY(QTest::qWaitFor([&] { return guard->asking(); }));
        guard.reset();
        // The task outlives its guard and still has to finish, with no result. The second run
        // counted below is this call's try without a PIN; none follows the question.
        QCOMPARE(wait(std::move(pending)), std::nullopt);
        QCOMPARE(runs, 2);
        QVERIFY(app->account()->signedIn());
    }

    void parentalRequestsShown_data() {
        QTest::addColumn<QByteArray>("parental");
        QTest::addColumn<QStringList>("texts");
        // A fixed time, the same one that parentalRequestsShown() passes in. The ages in the rows
        // are therefore exact, and the limits can be tested to the second.
        const qint64 now = 1800000000;
        // The text shows the end as local time, so the expected value is worked out in the time
        // zone of the computer running the test.
        const auto at = [](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString("HH:mm");
        };
        auto request = [](const char* package, const char* status, qint64 created, qint64 until) {
            const QJsonObject o{{"package", package}, {"name", package},    {"status", status},
                                {"minutes", 30},      {"created", created}, {"until", until}};
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        auto managed = [](const QByteArray& requests, bool isManaged = true) {
            return QByteArray("{\"managed\":") + (isManaged ? "true" : "false") +
                   ",\"requests\":[" + requests + "]}";
        };
        QTest::newRow("pending") << managed(request("Games", "pending", now - 10, 0))
                                 << QStringList{"Waiting for your parent… (Games, 30 min)"};
        QTest::newRow("approved until its end")
            << managed(request("Maps", "approved", now - 10, now + 600))
            << QStringList{"Maps is allowed until " + at(now + 600)};
        // The end itself no longer counts: with until equal to now the permission is over and
        // nothing is shown.
        QTest::newRow("approved and over")
            << managed(request("Maps", "approved", now - 900, now)) << QStringList{};
        // A refusal is shown for less than 3600 seconds: 3599 is still in, and 3600 in the next
        // row is out.
        QTest::newRow("denied within the hour")
            << managed(request("Chat", "denied", now - 3599, 0))
            << QStringList{"Your parent said not now for Chat."};
        QTest::newRow("denied an hour ago")
            << managed(request("Chat", "denied", now - 3600, 0)) << QStringList{};
        // The limit is 4 × 3600 = 14400 seconds for a request that got no answer: 14399 is shown,
        // 14400 is not.
        QTest::newRow("expired within four hours")
            << managed(request("Music", "expired", now - 14399, 0))
            << QStringList{"Your parent did not answer about Music. You can ask again."};
        QTest::newRow("expired four hours ago")
            << managed(request("Music", "expired", now - 14400, 0)) << QStringList{};
        // The first entry for Chat is 7200 seconds old and too old to show, yet it still hides the
        // later pending one. The choice per app therefore comes before the age check; the other
        // way round, Chat would appear too.
        QTest::newRow("only the first of an app counts")
            << managed(request("Chat", "denied", now - 7200, 0) + "," +
                       request("Chat", "pending", now - 10, 0) + "," +
                       request("Games", "pending", now - 10, 0))
            << QStringList{"Waiting for your parent… (Games, 30 min)"};
        QTest::newRow("not managed: nothing")
            << managed(request("Games", "pending", now - 10, 0), false) << QStringList{};
        // The name looks like the placeholder for the minutes. Filling in the name first and the
        // minutes afterwards would turn it into "5", so inserted text must not be searched again.
        QTest::newRow("a name holding a placeholder stays as received")
            << managed(QJsonDocument(QJsonObject{{"package", "x"},
                                                 {"name", "{minutes}"},
                                                 {"status", "pending"},
                                                 {"minutes", 5}})
                           .toJson(QJsonDocument::Compact))
            << QStringList{"Waiting for your parent… ({minutes}, 5 min)"};
    }
    void parentalRequestsShown() {
        QFETCH(QByteArray, parental);
        QFETCH(QStringList, texts);
        const ParentalState state = ParentalState::from(QJsonDocument::fromJson(parental).object());
        QStringList shown;
        // The time and the language are passed in, so the result does not depend on the clock or
        // on an app.
        for (const ShownRequest& r : ParentalRequestsState::shown(state, 1800000000, "en"))
            shown << r.text;
        QCOMPARE(shown, texts);
    }

    void parentalRequestLeavesWhenItsTimeIsUp() {
        // A refusal shown for one more second, through the account as the service sends it.
        RawHttpServer raw;
        // The refusal is 3599 seconds old and is shown until 3600, so it has about a second left
        // when the test starts.
        const qint64 created = QDateTime::currentSecsSinceEpoch() - 3599;
        raw.handler = [&](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{
                200, R"({"ok":true,"parental":{"managed":true,"requests":[{"package":"a",
                    "name":"Chat","status":"denied","created":)" +
                         QByteArray::number(created) + "}]}}"};
        };
        makeApp(QUrl(QString::fromLatin1(raw.baseUrl())));
        f.useToken(app, "t");
        ParentalRequestsState requests;
        requests.setApp(app);
        QCOMPARE(requests.items().size(), 0);
        wait(app->account()->refresh());
        QCOMPARE(requests.items().size(), 1);
        // The test sends no further refresh, so the item has to leave by the state's own timing.
        // Three seconds leave room for the one that remains.
        QVERIFY(QTest::qWaitFor([&] { return requests.items().isEmpty(); }, 3000));
    }

    void ipCheckShowsTheAnswer() {
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy results(&home, &HomeScreenState::ipChecked);
        wait(home.ipCheck());
        QCOMPARE(results.count(), 1);
        QVERIFY(!results.at(0).at(1).toString().isEmpty());
        // A service that cannot be reached: its message as an error toast, no dialog.
        makeApp(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        HomeScreenState offline;
        offline.setApp(app);
        QSignalSpy toasts(&offline, &HomeScreenState::toast);
        QSignalSpy none(&offline, &HomeScreenState::ipChecked);
        wait(offline.ipCheck());
        QCOMPARE(none.count(), 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
    }

    // A second click while a check is out starts nothing, and the busy flag spans the one
    // check. A screen closed while its check is out is left alone when the answer lands.
    void ipCheckOneAtATime() {
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy busy(&home, &HomeScreenState::ipCheckingChanged);
        QSignalSpy results(&home, &HomeScreenState::ipChecked);
        // Starts the check and returns at once, unlike ipCheck(), which is a task to wait for. The
        // busy flag has to be set before it returns, or the second click could slip in.
        home.ipCheckFromView();
        QVERIFY(home.ipChecking());
        home.ipCheckFromView();
        QVERIFY(QTest::qWaitFor([&] { return !home.ipChecking(); }));
        QCOMPARE(results.count(), 1);
        // One change to busy and one back. A second check would have added a result.
        QCOMPARE(busy.count(), 2);

        auto* closed = new HomeScreenState;
        closed->setApp(app);
        closed->ipCheckFromView();
        // Deleted with its request still out. When the answer arrives, it must not touch the
        // screen that is gone.
        delete closed;
        // A further check on the open screen keeps the event loop running, which gives the answer
        // for the closed one a chance to land as well.
        home.ipCheckFromView();
        QVERIFY(QTest::qWaitFor([&] { return results.count() == 2; }));
    }

    // ---- free plan choices ----

    void choicesPerReason_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<Connection::FreeChoices>("reason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("options");
        const QString choose = QStringLiteral("Choose how to continue:");
        // These two close the list in each row; what differs is what stands before them.
        const QStringList always{QStringLiteral("Pro for a week"),
                                 QStringLiteral("Invite a friend: +1 GB")};
        const QString trial = QStringLiteral("Try Pro free for 7 days");
        const QString dharura = QStringLiteral("Dharura: 10 minutes now");
        QTest::newRow("bundle used up")
            << "empty" << Connection::FreeChoices::Bundle << "Today's free bundle is used up"
            << choose << QStringList{dharura, trial} + always;
        QTest::newRow("ended with nothing left: no connecting again")
            << "empty" << Connection::FreeChoices::Ended << "Your free session has ended" << choose
            << QStringList{dharura, trial} + always;
        // Connecting again is offered only after a session has ended with megabytes left. In that
        // case it takes the place of Dharura at the head of the list.
        QTest::newRow("ended with megabytes left: connect again, no Dharura")
            << "free" << Connection::FreeChoices::Ended << "Your free session has ended"
            << "You still have 420 MB today. Connect again for another session."
            << QStringList{QStringLiteral("Connect again"), trial} + always;
        // The same account as in the row above with 420 MB left, but the reason is different, so
        // neither the line nor the options speak of connecting again.
        QTest::newRow("Dharura used: megabytes left do not matter")
            << "free" << Connection::FreeChoices::EmergencyUsed << "Dharura already used today"
            << choose << QStringList{dharura, trial} + always;
        // This account has used 460 of its 500 MB, which leaves the 40 in the line. With neither a
        // trial nor a Dharura left, the list is one entry shorter than for "free".
        QTest::newRow("no trial, Dharura used, megabytes left")
            << "low" << Connection::FreeChoices::Ended << "Your free session has ended"
            << "You still have 40 MB today. Connect again for another session."
            << QStringList{QStringLiteral("Connect again")} + always;
        QTest::newRow("nothing but the week and the invitation")
            << "low" << Connection::FreeChoices::Bundle << "Today's free bundle is used up"
            << choose << always;
    }
    void choicesPerReason() {
        QFETCH(QString, account);
        QFETCH(Connection::FreeChoices, reason);
        // The test accounts follow one pattern, so the short name from the row gives both the
        // address and the password.
        wait(app->account()->signIn(account + QStringLiteral("@tavovpn.co.tz"),
                                    account + QStringLiteral("12345")));
        FreeChoicesState choices;
        choices.setApp(app);
        choices.setReason(reason);
        QTEST(choices.title(), "title");
        QTEST(choices.line(), "line");
        QStringList titles;
        for (FreeChoicesState::Option option : choices.options())
            titles << choices.optionTitle(option);
        QTEST(titles, "options");
        // The sheet does not follow later changes of the state.
        app->account()->takeFree(QJsonObject{{"remaining_mb", 0}});
        QTEST(choices.line(), "line");
    }

    void freeMinutesAsReceived_data() {
        QTest::addColumn<QByteArray>("free");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("dharura");
        QTest::newRow("whole minutes")
            << QByteArray(R"({"session_minutes":30,"emergency_minutes":10})")
            << "Sessions of 30 minutes · Dharura: 10 minutes"
            << "Dharura: 10 minutes now";
        QTest::newRow("a fraction stays")
            << QByteArray(R"({"session_minutes":7.5,"emergency_minutes":2.25})")
            << "Sessions of 7.5 minutes · Dharura: 2.25 minutes"
            << "Dharura: 2.25 minutes now";
        QTest::newRow("one minute") << QByteArray(R"({"session_minutes":1,"emergency_minutes":1})")
                                    << "Sessions of 1 minute · Dharura: 1 minute"
                                    << "Dharura: 1 minute now";
        QTest::newRow("zero is a length, not a missing one")
            << QByteArray(R"({"session_minutes":0,"emergency_minutes":0})")
            << "Sessions of 0 minutes · Dharura: 0 minutes"
            << "Dharura: 0 minutes now";
        // The two lengths differ when they are missing: the part about sessions is left out, while
        // Dharura falls back to 10 minutes.
        QTest::newRow("missing: no session length, Dharura's usual ten")
            << QByteArray("{}") << "Dharura: 10 minutes"
            << "Dharura: 10 minutes now";
        // The text "5" is not turned into a number. It counts as missing, so Dharura shows 10
        // minutes and not 5.
        QTest::newRow("null or text counts as missing")
            << QByteArray(R"({"session_minutes":null,"emergency_minutes":"5"})")
            << "Dharura: 10 minutes"
            << "Dharura: 10 minutes now";
    }
    void freeMinutesAsReceived() {
        // Signed out: no trial on offer, so Dharura leads the sheet.
        QFETCH(QByteArray, free);
        QJsonObject o = QJsonDocument::fromJson(free).object();
        // Each row gets an empty bundle and a Dharura on offer, so that the option with the
        // minutes in its title appears whatever the row holds.
        o.insert("remaining_mb", 0);
        o.insert("emergency_available", true);
        app->account()->takeFree(o);
        // Hands each text back unchanged, which gives the English wording without loading a
        // language.
        const Translate same = [](const QString& text) { return text; };
        QTEST(bundle::infoLine(app->account()->free(), same), "info");
        FreeChoicesState choices;
        choices.setApp(app);
        choices.setReason(Connection::FreeChoices::Bundle);
        QStringList titles;
        for (FreeChoicesState::Option option : choices.options())
            titles << choices.optionTitle(option);
        QFETCH(QString, dharura);
        QCOMPARE(titles, (QStringList{dharura, "Pro for a week", "Invite a friend: +1 GB"}));
    }

    void emergencyOptionConnectsOnce() {
        wait(app->account()->signIn(QStringLiteral("empty@tavovpn.co.tz"),
                                    QStringLiteral("empty12345")));
        HomeScreenState home;
        home.setApp(app);
        QSignalSpy opened(&home, &HomeScreenState::freeChoicesRequested);
        wait(home.press());
        QCOMPARE(opened.count(), 1);
        // Takes the entry out of the spy, leaving it empty. The count of 1 near the end of the
        // test is therefore a new signal and not this one.
        const auto reason = opened.takeFirst().at(0).value<Connection::FreeChoices>();
        QCOMPARE(reason, Connection::FreeChoices::Bundle);
        // The option runs after the sheet is gone, against the screen that opened it.
        QObject screen;
        auto* sheet = new QObject;
        // A child of the sheet, as on the real screen. The QPointer turns null when the object is
        // deleted, so the test can follow its life without owning it.
        QPointer<FreeChoicesState> choices = new FreeChoicesState(sheet);
        choices->setApp(app);
        choices->setReason(reason);
        choices->setContext(&screen);
        QVERIFY(choices->options().contains(FreeChoicesState::Option::Emergency));
        choices->choose(FreeChoicesState::Option::Emergency);
        // Starts the option and returns, and the sheet is deleted right after it. QObject deletes
        // its children, so the state has to leave its parent before that, or it would die with the
        // sheet while the connection is being set up.
        choices->runChosen();
        delete sheet;
        QVERIFY(QTest::qWaitFor([&] { return app->connection()->status() == VpnStatus::On; }));
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 1);
        // Without the sheet nobody else owns the state, so it has to delete itself when the option
        // has finished.
        QVERIFY(QTest::qWaitFor([&] { return choices.isNull(); })); // gone once done
        QVERIFY(!app->account()->free().emergencyAvailable);
        // A second Dharura the same day is refused with its own reason.
        wait(app->connection()->disconnect());
        FreeChoicesState again;
        again.setApp(app);
        again.setReason(Connection::FreeChoices::Bundle);
        QVERIFY(!again.options().contains(FreeChoicesState::Option::Emergency));
        // Runs the option although the list no longer offers it, as a sheet opened before the
        // first use could. The refusal opens the choices again with the reason EmergencyUsed, and
        // the engine is not called.
        wait(again.run(FreeChoicesState::Option::Emergency));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<Connection::FreeChoices>(),
                 Connection::FreeChoices::EmergencyUsed);
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 1);
    }

    void trialOptionStartsTheTrial() {
        wait(app->account()->signIn(QStringLiteral("free@tavovpn.co.tz"),
                                    QStringLiteral("free12345")));
        // The trial has to be unused at this point; present stands for the offer and not for a
        // running trial, as the check after the run shows.
        QVERIFY(app->account()->trial().present);
        QObject screen;
        FreeChoicesState choices;
        choices.setApp(app);
        choices.setReason(Connection::FreeChoices::Ended);
        choices.setContext(&screen);
        QSignalSpy toasts(&choices, &FreeChoicesState::toast);
        wait(choices.run(FreeChoicesState::Option::Trial));
        QCOMPARE(toasts.count(), 1);
        QVERIFY(!toasts.at(0).at(0).toString().isEmpty());
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
        QVERIFY(!app->account()->trial().present);
        // An account on the trial is no longer on the free plan, so the free figures go together
        // with the offer.
        QVERIFY(!app->account()->free().present);
        // Again: the service's refusal as an error toast.
        wait(choices.run(FreeChoicesState::Option::Trial));
        QCOMPARE(toasts.count(), 2);
        QVERIFY(!toasts.at(1).at(0).toString().isEmpty());
        QCOMPARE(toasts.at(1).at(1).toBool(), true);
    }

    void trialMessageNeedsTheOpeningScreen() {
        wait(app->account()->signIn(QStringLiteral("empty@tavovpn.co.tz"),
                                    QStringLiteral("empty12345")));
        auto screen = std::make_unique<QObject>();
        FreeChoicesState choices;
        choices.setApp(app);
        choices.setContext(screen.get());
        QSignalSpy toasts(&choices, &FreeChoicesState::toast);
        // Kept and not waited for, so that the opening screen can be destroyed while the request
        // is out.
        auto pending = choices.run(FreeChoicesState::Option::Trial);
        screen.reset(); // the screen goes while the trial starts
        wait(std::move(pending));
        // The offer is gone, so the service did start the trial. Only the message depends on the
        // screen set as context.
        QVERIFY(!app->account()->trial().present); // started all the same
        QCOMPARE(toasts.count(), 0);
    }

    void pageOptionsOpenTheirPages() {
        FreeChoicesState choices;
        choices.setApp(app);
        QSignalSpy pages(&choices, &FreeChoicesState::pageRequested);
        wait(choices.run(FreeChoicesState::Option::WeekOfPro));
        wait(choices.run(FreeChoicesState::Option::Invite));
        QCOMPARE(pages.count(), 2);
        QCOMPARE(pages.at(0).at(0).toString(), QStringLiteral("PlansScreen"));
        // The second argument holds the properties for the page to open, among them the app
        // itself, which the page needs to work on the same state.
        const QVariantMap plans = pages.at(0).at(1).toMap();
        QCOMPARE(plans.value("cycle").toString(), QStringLiteral("weekly"));
        QCOMPARE(plans.value("app").value<AppState*>(), app);
        QCOMPARE(pages.at(1).at(0).toString(), QStringLiteral("RewardsScreen"));
        QCOMPARE(f.engine->count(QStringLiteral("connect")), 0);
    }

    void bundleCardFollowsTheAccount() {
        FreeBundleCardState card;
        card.setApp(app);
        // Nobody is signed in yet, so there is no bundle to show. The card has to appear through
        // the account's change alone, without another setApp().
        QVERIFY(!card.shown());
        QSignalSpy changed(&card, &FreeBundleCardState::changed);
        wait(app->account()->signIn(QStringLiteral("low@tavovpn.co.tz"),
                                    QStringLiteral("low12345")));
        QVERIFY(changed.count() > 0);
        QVERIFY(card.shown());
        // Used out of the total: 460 of 500 MB, or 92 percent, which is enough for the warning
        // colour checked next.
        QCOMPARE(card.amounts(), QStringLiteral("460 MB / 500 MB"));
        QCOMPARE(card.tint(), TavoTheme::warning());
        QCOMPARE(card.info(), QStringLiteral("Sessions of 30 minutes")); // Dharura used
        // Only the end is compared; the number of days before the slash comes from the service.
        QVERIFY(card.streak().endsWith(QStringLiteral("/7 days in a row → 1 day of Pro free")));
        // The language is followed.
        changed.clear();
        wait(app->preferences()->setLanguage(QStringLiteral("sw")));
        QVERIFY(changed.count() > 0);
        QCOMPARE(card.info(), QStringLiteral("Vipindi vya dakika 30"));
        QCOMPARE(card.amounts(), QStringLiteral("MB 460 / MB 500"));
    }

    // ---- servers ----

    void listFilteringGroupingSorting_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<QStringList>("recent");
        // Usable servers come first, by latency: Nairobi 10, Arusha 15, Dar es Salaam 20, Kampala
        // 30. London with 1 ms and Mwanza with 2 ms follow because they cannot be used.
        const QStringList everyone{"Nairobi", "Arusha", "Dar es Salaam",
                                   "Kampala", "London", "Mwanza"};
        QTest::newRow("no query") << "" << everyone << QStringList{"Dar es Salaam", "London"}
                                  << QStringList{"Arusha", "Kampala", "Nairobi"};
        // Without a query, Dar es Salaam is the fourth known recent server and drops out. Here it
        // shows, so the search is applied before the list is cut to three.
        QTest::newRow("name, any case")
            << "dar" << QStringList{"Dar es Salaam"} << QStringList{"Dar es Salaam"}
            << QStringList{"Dar es Salaam"};
        QTest::newRow("country, upper-cased query")
            << "TAN" << QStringList{"Arusha", "Dar es Salaam", "Mwanza"}
            << QStringList{"Dar es Salaam"} << QStringList{"Arusha", "Dar es Salaam"};
        // The query is not trimmed. "Dar es Salaam" ends without a blank, so "salaam " finds
        // nothing, although "salaam" would.
        QTest::newRow("trailing blank is kept")
            << "salaam " << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{} << QStringList{} << QStringList{};
    }
    void listFilteringGroupingSorting() {
        QFETCH(QString, query);
        QFETCH(QStringList, all);
        QFETCH(QStringList, favourites);
        QFETCH(QStringList, recent);
        // Unknown ids are skipped; at most three are kept.
        const QList<QJsonObject> catalogue{
            server(1, "Dar es Salaam", "Tanzania", 20, 30, {{"favorite", true}}),
            server(2, "Nairobi", "Kenya", 10, 5),
            server(3, "Kampala", "Uganda", 30, 30),
            // Not usable: after every usable one, whatever its figures.
            server(4, "London", "United Kingdom", 1, 1, {{"allowed", false}, {"favorite", true}}),
            server(5, "Arusha", "Tanzania", 15, 10),
            server(6, "Mwanza", "Tanzania", 2, 1, {{"wireguard_ready", false}}),
        };
        // The recent list keeps this order and is not sorted by latency. 99 matches no server, so
        // 5, 3 and 2 fill the three places and 1 is left over.
        setServers(catalogue, {5, 99, 3, 2, 1});
        ServersScreenState state;
        state.setApp(app);
        // Created after setApp(), so the first filling of the lists is not counted.
        QSignalSpy changed(&state, &ServersScreenState::listChanged);
        state.setSearch(query);
        // An empty query equals the one the state starts with, so setting it changes nothing and
        // sends no signal.
        QCOMPARE(changed.count(), query.isEmpty() ? 0 : 1);
        // A choice, or the same catalogue again from a refresh, rebuilds no list.
        wait(app->servers()->choose(2));
        setServers(catalogue, {5, 99, 3, 2, 1});
        // Still the count from before: neither the choice nor the equal catalogue may add to it. A
        // rebuilt list could disturb the view the user is looking at.
        QCOMPARE(changed.count(), query.isEmpty() ? 0 : 1);
        QCOMPARE(names(state.matches()), all);
        QCOMPARE(names(state.favourites()), favourites);
        QCOMPARE(names(state.recent()), recent);
    }

    void pickOutcomes_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("upgradeAnswer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("opensUpgradePage");
        using O = ServersScreenState::Outcome;
        QTest::newRow("premium not allowed, upgrade")
            << QJsonObject{{"allowed", false}, {"tier", "premium"}} << true
            << int(O::upgradeOffered) << "" << true;
        // The outcome is the same as for a yes, because it only says that the upgrade was offered.
        // The user's answer decides whether the page opens.
        QTest::newRow("premium not allowed, cancel")
            << QJsonObject{{"allowed", false}, {"tier", "premium"}} << false
            << int(O::upgradeOffered) << "" << false;
        // The tier stays "free" from server(), so an upgrade would not help. The prepared yes must
        // go unused, which the count of questions checks.
        QTest::newRow("free tier not allowed: a toast, no dialog")
            << QJsonObject{{"allowed", false}} << true << int(O::refused)
            << "This server is not available right now." << false;
        QTest::newRow("not ready")
            << QJsonObject{{"wireguard_ready", false}} << true << int(O::refused)
            << "This server is not ready yet. Choose another one." << false;
        // A reason sent by the service is shown word for word in place of a general message.
        QTest::newRow("offline with a reason")
            << QJsonObject{{"status", "maintenance"}, {"denied_reason", "Back at 18:00"}} << true
            << int(O::refused) << "Back at 18:00" << false;
        QTest::newRow("usable") << QJsonObject{} << true << int(O::chosen) << "" << false;
    }
    void pickOutcomes() {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, upgradeAnswer);
        QFETCH(int, outcome);
        QFETCH(QString, toast);
        QFETCH(bool, opensUpgradePage);
        makeApp(QUrl(QStringLiteral("https://tavovpn.example/base/")));
        const Server picked(server(7, "Frankfurt", "Germany", 40, 20, extra));
        setServers({picked.data});
        ServersScreenState state;
        state.setApp(app);
        // Makes it a page of its own, which closes after a choice. The embedded list in the next
        // test stays open.
        state.setEmbedded(false);
        QSignalSpy toasts(&state, &ServersScreenState::toast);
        QSignalSpy pages(&state, &ServersScreenState::pageRequested);
        QSignalSpy closes(&state, &ServersScreenState::closeRequested);
        int asked = 0;
        // Answers the upgrade question from inside the signal, while pick() is waiting for it. The
        // count also shows that the other outcomes ask nothing.
        connect(&state, &ServersScreenState::upgradeRequested, this,
                [&](const QString& title, const QString&) {
                    ++asked;
                    QCOMPARE(title, QStringLiteral("Frankfurt"));
                    state.answerUpgrade(upgradeAnswer);
                });
        const auto result = wait(state.pick(picked));
        QCOMPARE(int(result), outcome);
        QCOMPARE(asked, outcome == int(ServersScreenState::Outcome::upgradeOffered) ? 1 : 0);
        QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty()) {
            QCOMPARE(toasts.at(0).at(0).toString(), toast);
            QCOMPARE(toasts.at(0).at(1).toBool(), true);
        }
        QCOMPARE(pages.count(), opensUpgradePage ? 1 : 0);
        if (opensUpgradePage) {
            QCOMPARE(pages.at(0).at(0).toString(), QStringLiteral("PlansScreen"));
            QCOMPARE(pages.at(0).at(1).toMap().value("cycle").toString(),
                     QStringLiteral("monthly"));
        }
        // Only a choice closes the pushed page, and only a choice is stored.
        const bool chosen = outcome == int(ServersScreenState::Outcome::chosen);
        QCOMPARE(closes.count(), chosen ? 1 : 0);
        QCOMPARE(app->servers()->chosenServerId().has_value(), chosen);
    }

    void automaticChoiceAndEmbeddedStaysOpen() {
        // Stores a choice first, so that the check below proves it was removed and not merely
        // never made.
        wait(app->servers()->choose(3));
        ServersScreenState state;
        state.setApp(app);
        QSignalSpy closes(&state, &ServersScreenState::closeRequested);
        // Passing no server means the automatic choice. It counts as chosen, but what it does is
        // clear the stored id.
        QCOMPARE(wait(state.pick(std::nullopt)), ServersScreenState::Outcome::chosen);
        QVERIFY(!app->servers()->chosenServerId().has_value());
        // setEmbedded() was not called, so this also fixes the default: a list that is part of
        // another page does not ask to be closed.
        QCOMPARE(closes.count(), 0);
    }
};

// Supplies main(), which creates the application object and runs the slots. The class with
// Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be included below,
// after the class.
QTEST_MAIN(TestScreenStates)
#include "tst_screen_states.moc"
