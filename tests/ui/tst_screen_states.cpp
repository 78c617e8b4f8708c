// The screen-state classes, headless: prompts are answered by the test.
#include "fakes/scripted_engine.h"
#include "local_service.h"
#include "ui/home_screen_state.h"
#include "ui/servers_screen_state.h"
#include "ui/sign_in_screen_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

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
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QStringList names(const QList<Server>& list) {
    QStringList out;
    for (const Server& s : list)
        out << s.name();
    return out;
}

} // namespace

class TestScreenStates : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    std::shared_ptr<ScriptedEngine> engine;
    std::unique_ptr<AppState> app;

    // A state hub that talks to the local service, in English.
    void makeApp(QUrl url = {}) {
        engine = std::make_shared<ScriptedEngine>();
        app = std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(), engine,
                                         url.isEmpty() ? service->baseUrl() : url);
        app->api.language = QStringLiteral("en");
        app->m_deviceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    }

private slots:
    void initTestCase() {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    void init() { makeApp(); }
    void cleanup() {
        app.reset();
        engine.reset();
    }

    // ---- sign-in ----

    void missingFieldsSendNothing_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("no e-mail") << false << ""
                                   << "  "
                                   << "demo12345";
        QTest::newRow("no password") << false << ""
                                     << "demo@tavovpn.co.tz"
                                     << "";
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
        state.setApp(app.get());
        state.setFields(create, name, email, password);
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Please fill in all fields."));
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(!state.busy());
        QVERIFY(!app->signedIn());
    }

    void blankPasswordIsSentAndServiceMessageShown() {
        // The name is not checked in sign-in mode; blanks are a password.
        SignInScreenState state;
        state.setApp(app.get());
        state.setFields(false, QString(), QStringLiteral("demo@tavovpn.co.tz"),
                        QStringLiteral("   "));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QCOMPARE(toasts.count(), 1);
        QVERIFY(toasts.at(0).at(0).toString() != QStringLiteral("Please fill in all fields."));
        QVERIFY(!toasts.at(0).at(0).toString().isEmpty());
        QVERIFY(!state.busy());
        QVERIFY(!app->signedIn());
        // The fields keep what was typed.
        QCOMPARE(state.property("email").toString(), QStringLiteral("demo@tavovpn.co.tz"));
        QCOMPARE(state.property("password").toString(), QStringLiteral("   "));
    }

    void signsInTheDemoAccount() {
        SignInScreenState state;
        state.setApp(app.get());
        state.setFields(false, QString(), QStringLiteral(" demo@tavovpn.co.tz "),
                        QStringLiteral("demo12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        wait(state.submit());
        QVERIFY(app->signedIn());
        QCOMPARE(toasts.count(), 0);
    }

    void twoStepLoop() {
        SignInScreenState state;
        state.setApp(app.get());
        state.setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                        QStringLiteral("twofa12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        QStringList script{QStringLiteral("000000"), QStringLiteral("TOTP")};
        QList<int> toastsWhenAsked;
        QList<bool> busyWhenAsked;
        connect(&state, &SignInScreenState::codeRequested, this, [&] {
            toastsWhenAsked << int(toasts.count());
            busyWhenAsked << state.busy();
            QString next = script.takeFirst();
            if (next == QLatin1String("TOTP"))
                next = LocalService::totp("JBSWY3DPEHPK3PXP", QDateTime::currentSecsSinceEpoch());
            state.answerCode(QStringLiteral("  ") + next + QStringLiteral(" "));
        });
        wait(state.submit());
        // First "twofa_required": the dialog without a toast; then "twofa_invalid": the
        // service's message, then the dialog again; the right code signs in.
        QCOMPARE(toastsWhenAsked, (QList<int>{0, 1}));
        QCOMPARE(busyWhenAsked, (QList<bool>{true, true}));
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        QVERIFY(app->signedIn());
    }

    void cancellingTheCodeEndsQuietly() {
        SignInScreenState state;
        state.setApp(app.get());
        state.setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                        QStringLiteral("twofa12345"));
        QSignalSpy toasts(&state, &SignInScreenState::toast);
        int asked = 0;
        connect(&state, &SignInScreenState::codeRequested, this, [&] {
            ++asked;
            // Answered later, from the event loop, as a dialog would.
            QTimer::singleShot(10, &state, [&] {
                if (asked == 1)
                    state.answerCode(QStringLiteral("   ")); // an empty code is a cancel
            });
        });
        wait(state.submit());
        QCOMPARE(asked, 1);
        QCOMPARE(toasts.count(), 0);
        QVERIFY(!state.busy());
        QVERIFY(!app->signedIn());
    }

    void screenGoneWhileAskingEndsSilently() {
        auto* state = new SignInScreenState;
        state->setApp(app.get());
        state->setFields(false, QString(), QStringLiteral("twofa@tavovpn.co.tz"),
                         QStringLiteral("twofa12345"));
        connect(state, &SignInScreenState::codeRequested, this,
                [state] { QTimer::singleShot(0, state, [state] { delete state; }); });
        wait(state->submit());
        QVERIFY(!app->signedIn());
    }

    void modesKeepTheirTexts() {
        SignInScreenState state;
        state.setApp(app.get());
        state.setFields(true, QStringLiteral("Neema"), QString(), QString(),
                        QStringLiteral("JUMA42"));
        state.setProperty("createAccount", false);
        state.setProperty("createAccount", true);
        QCOMPARE(state.property("name").toString(), QStringLiteral("Neema"));
        QCOMPARE(state.property("inviteCode").toString(), QStringLiteral("JUMA42"));
    }

    void confirmationSheet() {
        wait(app->registerAccount(QStringLiteral("Asha Mrema"), QStringLiteral("asha@example.tz"),
                                  QStringLiteral("asha-password-1"), QString()));
        QVERIFY(app->signedIn());
        VerifyEmailState sheet;
        sheet.setApp(app.get());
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
        QCOMPARE(toasts.count(), 2);
        QCOMPARE(toasts.at(1).at(1).toBool(), false);
        const QString code = service->lastCode(QStringLiteral("asha@example.tz"));
        QVERIFY(!code.isEmpty());
        sheet.setCode(code);
        wait(sheet.confirm());
        QCOMPARE(closes.count(), 1);
        QVERIFY(app->emailVerified());
    }

    // ---- home ----

    void errorToastOncePerFailure() {
        HomeScreenState home;
        home.setApp(app.get());
        QSignalSpy toasts(&home, &HomeScreenState::toast);
        app->error = QStringLiteral("Could not start the VPN");
        app->notifyListeners();
        app->notifyListeners(); // the same error, not cleared: no second toast
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
        app->error.reset();
        app->notifyListeners();
        app->error = QStringLiteral("Could not start the VPN");
        app->notifyListeners();
        QCOMPARE(toasts.count(), 2);
    }

    void noticeShownOnceAndCleared() {
        HomeScreenState home;
        home.setApp(app.get());
        QSignalSpy toasts(&home, &HomeScreenState::toast);
        QSignalSpy changes(app.get(), &AppState::changed);
        app->notice = QString();
        app->notifyListeners();
        QCOMPARE(toasts.count(), 0);
        QVERIFY(app->notice.has_value()); // an empty notice stays where it is
        app->notice = QStringLiteral("Welcome back");
        app->notifyListeners();
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Welcome back"));
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
        QVERIFY(!app->notice.has_value());
        QCOMPARE(changes.count(), 2); // clearing did not notify
    }

    void freeChoicesOpenOncePerRequest() {
        HomeScreenState home;
        home.setApp(app.get());
        QSignalSpy opened(&home, &HomeScreenState::freeChoicesRequested);
        app->notifyListeners();
        QCOMPARE(opened.count(), 0);
        ++app->m_freeChoicesRequest;
        app->notifyListeners();
        app->notifyListeners();
        QCOMPARE(opened.count(), 1);
        // A screen made after the counter moved opens them at the next notification.
        HomeScreenState later;
        later.setApp(app.get());
        QSignalSpy laterOpened(&later, &HomeScreenState::freeChoicesRequested);
        QCOMPARE(laterOpened.count(), 0);
        app->notifyListeners();
        QCOMPARE(laterOpened.count(), 1);
        QCOMPARE(opened.count(), 1);
    }

    void pressFollowsTheStatus() {
        wait(app->signIn(QStringLiteral("demo@tavovpn.co.tz"), QStringLiteral("demo12345")));
        wait(app->refresh());
        HomeScreenState home;
        home.setApp(app.get());
        wait(home.press()); // off: connect
        QCOMPARE(engine->count(QStringLiteral("connect")), 1);
        QCOMPARE(app->statusName(), QStringLiteral("on"));
        app->status = VpnStatus::disconnecting;
        wait(home.press()); // disconnecting: nothing
        QCOMPARE(engine->count(QStringLiteral("disconnect")), 0);
        app->status = VpnStatus::on;
        wait(home.press()); // on, no PIN needed: disconnect
        QCOMPARE(engine->count(QStringLiteral("disconnect")), 1);
        QCOMPARE(app->statusName(), QStringLiteral("off"));
    }

    void parentalPinRefusedKeepsTheTunnel() {
        HomeScreenState home;
        home.setApp(app.get());
        app->status = VpnStatus::on;
        app->parental = QJsonObject{{"managed", true}, {"pin_required", true}};
        int asked = 0;
        connect(&home, &HomeScreenState::parentalPinRequested, this, [&] {
            ++asked;
            home.answerParentalPin(false);
        });
        wait(home.press());
        QCOMPARE(asked, 1);
        QCOMPARE(engine->count(QStringLiteral("disconnect")), 0);
        QCOMPARE(app->statusName(), QStringLiteral("on"));
    }

    void ipCheckShowsTheAnswer() {
        HomeScreenState home;
        home.setApp(app.get());
        QSignalSpy results(&home, &HomeScreenState::ipChecked);
        wait(home.ipCheck());
        QCOMPARE(results.count(), 1);
        QVERIFY(!results.at(0).at(1).toString().isEmpty());
        // A service that cannot be reached: its message as an error toast, no dialog.
        makeApp(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        HomeScreenState offline;
        offline.setApp(app.get());
        QSignalSpy toasts(&offline, &HomeScreenState::toast);
        QSignalSpy none(&offline, &HomeScreenState::ipChecked);
        wait(offline.ipCheck());
        QCOMPARE(none.count(), 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(1).toBool(), true);
    }

    // ---- servers ----

    void listFilteringGroupingSorting_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<QStringList>("recent");
        const QStringList everyone{"Nairobi", "Arusha", "Dar es Salaam",
                                   "Kampala", "London", "Mwanza"};
        QTest::newRow("no query") << "" << everyone << QStringList{"Dar es Salaam", "London"}
                                  << QStringList{"Arusha", "Kampala", "Nairobi"};
        QTest::newRow("name, any case")
            << "dar" << QStringList{"Dar es Salaam"} << QStringList{"Dar es Salaam"}
            << QStringList{"Dar es Salaam"};
        QTest::newRow("country, upper-cased query")
            << "TAN" << QStringList{"Arusha", "Dar es Salaam", "Mwanza"}
            << QStringList{"Dar es Salaam"} << QStringList{"Arusha", "Dar es Salaam"};
        QTest::newRow("trailing blank is kept")
            << "salaam " << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{} << QStringList{} << QStringList{};
    }
    void listFilteringGroupingSorting() {
        QFETCH(QString, query);
        QFETCH(QStringList, all);
        QFETCH(QStringList, favourites);
        QFETCH(QStringList, recent);
        app->servers = {
            Server(server(1, "Dar es Salaam", "Tanzania", 20, 30, {{"favorite", true}})),
            Server(server(2, "Nairobi", "Kenya", 10, 5)),
            Server(server(3, "Kampala", "Uganda", 30, 30)),
            // Not usable: after every usable one, whatever its figures.
            Server(server(4, "London", "United Kingdom", 1, 1,
                          {{"allowed", false}, {"favorite", true}})),
            Server(server(5, "Arusha", "Tanzania", 15, 10)),
            Server(server(6, "Mwanza", "Tanzania", 2, 1, {{"wireguard_ready", false}})),
        };
        // Unknown ids are skipped; at most three are kept.
        app->recentServerIds = {5, 99, 3, 2, 1};
        ServersScreenState state;
        state.setApp(app.get());
        QSignalSpy changed(&state, &ServersScreenState::listChanged);
        state.setSearch(query);
        QCOMPARE(changed.count(), query.isEmpty() ? 0 : 1);
        // A notification that changes none of the lists (the ticker's) redraws nothing.
        app->notifyListeners();
        QCOMPARE(changed.count(), query.isEmpty() ? 0 : 1);
        app->chosenServerId = 2;
        app->notifyListeners();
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
        QTest::newRow("premium not allowed, cancel")
            << QJsonObject{{"allowed", false}, {"tier", "premium"}} << false
            << int(O::upgradeOffered) << "" << false;
        QTest::newRow("free tier not allowed: a toast, no dialog")
            << QJsonObject{{"allowed", false}} << true << int(O::refused)
            << "This server is not available right now." << false;
        QTest::newRow("not ready")
            << QJsonObject{{"wireguard_ready", false}} << true << int(O::refused)
            << "This server is not ready yet. Choose another one." << false;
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
        app->servers = {picked};
        ServersScreenState state;
        state.setApp(app.get());
        state.setEmbedded(false);
        QSignalSpy toasts(&state, &ServersScreenState::toast);
        QSignalSpy urls(&state, &ServersScreenState::openUrl);
        QSignalSpy closes(&state, &ServersScreenState::closeRequested);
        int asked = 0;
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
        QCOMPARE(urls.count(), opensUpgradePage ? 1 : 0);
        if (opensUpgradePage)
            QCOMPARE(urls.at(0).at(0).toUrl(),
                     QUrl(QStringLiteral("https://tavovpn.example/base/dashboard/subscription")));
        // Only a choice closes the pushed page, and only a choice is stored.
        const bool chosen = outcome == int(ServersScreenState::Outcome::chosen);
        QCOMPARE(closes.count(), chosen ? 1 : 0);
        QCOMPARE(app->chosenServerId.has_value(), chosen);
    }

    void automaticChoiceAndEmbeddedStaysOpen() {
        app->chosenServerId = 3;
        ServersScreenState state;
        state.setApp(app.get());
        QSignalSpy closes(&state, &ServersScreenState::closeRequested);
        QCOMPARE(wait(state.pick(std::nullopt)), ServersScreenState::Outcome::chosen);
        QVERIFY(!app->chosenServerId.has_value());
        QCOMPARE(closes.count(), 0);
    }
};

QTEST_MAIN(TestScreenStates)
#include "tst_screen_states.moc"
