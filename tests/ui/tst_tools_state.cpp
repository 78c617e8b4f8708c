// The protection tools' page logic, headless: the IP check and the two lookups against
// scripted answers (odd answers, late answers), and against the local service.
#include "app/state_fixture.h"
#include "local_service.h"
#include "pages/checks/check_screen_state.h"
#include "pages/ip_check/ip_check_screen_state.h"
#include "view_fixture.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

using Tone = IpCheckScreenState::Tone;
using CheckTone = CheckScreenState::Tone;
using Kind = CheckScreenState::Kind;

QString endpointOf(Kind kind) {
    return kind == Kind::Link ? QStringLiteral("link-check") : QStringLiteral("scam-lookup");
}

} // namespace

class TestToolsState : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> scripted;
    std::unique_ptr<LocalService> service;
    StateFixture f;

    AppState* fake() { return scripted->app(); }
    // The service's answer to `endpoint`; a success without "ok" gets the envelope's true.
    void answer(const QString& endpoint, const QByteArray& body, int status = 200,
                int delayMs = 0) {
        QJsonObject o = QJsonDocument::fromJson(body).object();
        if (status == 200 && !o.contains(QLatin1String("ok")))
            o.insert(QStringLiteral("ok"), true);
        scripted->script(endpoint, status,
                         QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)),
                         delayMs);
    }
    int sent(const QString& endpoint) { return int(scripted->requests(endpoint).size()); }

private slots:
    void initTestCase() {
        scripted = std::make_unique<ViewFixture>();
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    void init() { scripted->reset(); }
    void cleanup() { QVERIFY(f.reset()); }
    void cleanupTestCase() { scripted.reset(); }

    // ---- IP check ----

    void ipAnswerIsRead_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("hasServer");
        QTest::addColumn<QString>("serverName");
        QTest::newRow("status protected, flag false")
            << QByteArray(R"({"ok":true,"status":"protected","protected":false,"ip":"1.2.3.4"})")
            << true << Tone::Protected << "1.2.3.4" << false << "";
        QTest::newRow("flag true, other status")
            << QByteArray(R"({"ok":true,"status":"odd","protected":true,"ip":"1.2.3.4",)"
                          R"("server":{"name":"Dar es Salaam"}})")
            << true << Tone::Protected << "1.2.3.4" << true << "Dar es Salaam";
        QTest::newRow("flag truthy but not true")
            << QByteArray(R"({"ok":true,"status":"leaking","protected":"true","ip":"5.6.7.8"})")
            << false << Tone::Leaking << "5.6.7.8" << false << "";
        QTest::newRow("unclear, no ip, server without a name")
            << QByteArray(R"({"ok":true,"status":"unknown","protected":1,"server":{}})") << false
            << Tone::Unclear << "?" << true << "";
        QTest::newRow("server not a map")
            << QByteArray(R"({"ok":true,"ip":null,"server":"Arusha"})") << false << Tone::Unclear
            << "?" << false << "";
    }
    void ipAnswerIsRead() {
        QFETCH(QByteArray, body);
        answer(QStringLiteral("ip-check"), body);
        IpCheckScreenState page;
        page.setApp(fake()); // checks when the page opens
        QVERIFY(QTest::qWaitFor([&] { return page.loaded(); }));
        QTEST(page.isProtected(), "isProtected");
        QTEST(page.tone(), "tone");
        QTEST(page.ip(), "ip");
        QTEST(page.hasServer(), "hasServer");
        QTEST(page.serverName(), "serverName");
        // Not protected and the tunnel down: offered; with the tunnel up: never.
        QCOMPARE(page.connectOffered(), !page.isProtected());
        scripted->setStatus(QStringLiteral("on"));
        QVERIFY(!page.connectOffered());
        scripted->setStatus(QStringLiteral("off"));
        QCOMPARE(page.connectOffered(), !page.isProtected());
    }

    void everyCheckStartsFromNothing() {
        answer(QStringLiteral("ip-check"), R"({"ok":false,"message":"Seva haipatikani"})", 503);
        IpCheckScreenState page;
        page.setApp(fake());
        QVERIFY(QTest::qWaitFor([&] { return !page.error().isEmpty(); }));
        QCOMPARE(page.error(), QStringLiteral("Seva haipatikani"));
        QVERIFY(!page.loaded());

        // A retry clears the error at once and shows the spinner until the answer.
        answer(QStringLiteral("ip-check"), R"({"ok":true,"status":"leaking","ip":"9.9.9.9"})", 200,
               300);
        page.loadFromView();
        QVERIFY(page.error().isEmpty());
        QVERIFY(!page.loaded());
        QVERIFY(QTest::qWaitFor([&] { return page.loaded(); }));
        QCOMPARE(page.ip(), QStringLiteral("9.9.9.9"));

        // A refresh while an answer is shown drops it until the new one arrives.
        answer(QStringLiteral("ip-check"), R"({"ok":true,"status":"protected","ip":"10.0.0.1"})",
               200, 300);
        page.loadFromView();
        QVERIFY(!page.loaded());
        QVERIFY(!page.connectOffered());
        QVERIFY(QTest::qWaitFor([&] { return page.loaded(); }));
        QCOMPARE(page.ip(), QStringLiteral("10.0.0.1"));
        QVERIFY(page.error().isEmpty());
    }

    // Against the local service: not connected the address leaks; Connect brings the tunnel
    // up and the check that follows finds it protected.
    void connectFromTheCheck() {
        AppState* app = f.make(service->baseUrl());
        wait(app->account()->signIn(QStringLiteral("demo@tavovpn.co.tz"),
                                    QStringLiteral("demo12345")));
        IpCheckScreenState page;
        page.setApp(app);
        QVERIFY(QTest::qWaitFor([&] { return page.loaded(); }));
        QCOMPARE(page.tone(), Tone::Leaking);
        QVERIFY(page.connectOffered());
        QSignalSpy changes(&page, &IpCheckScreenState::changed);
        wait(page.connectAndCheck());
        QCOMPARE(app->connection()->status(), VpnStatus::On);
        QVERIFY(changes.count() >= 2); // cleared, then answered anew
        QVERIFY(page.isProtected());
        QVERIFY(page.hasServer());
        QVERIFY(!page.serverName().isEmpty());
        QVERIFY(!page.connectOffered());
        QVERIFY(!page.connecting());
    }

    // ---- link and number checks ----

    void onlyWorthwhileInputIsSent_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sentValue"); // null: nothing sent
        QTest::newRow("blank link") << Kind::Link << "  \t " << QString();
        QTest::newRow("link, trimmed") << Kind::Link << "  mpesa-bonus.tk/x "
                                       << "mpesa-bonus.tk/x";
        QTest::newRow("8 characters") << Kind::Number << " 07123456 " << QString();
        QTest::newRow("9 characters") << Kind::Number << " 071234567 "
                                      << "071234567";
        QTest::newRow("blanks inside count") << Kind::Number << "0712 3456"
                                             << "0712 3456";
        QTest::newRow("8 with blanks around") << Kind::Number << "   0712 345   " << QString();
        // A line break must not hide the second address: every pasted line is checked.
        QTest::newRow("pasted lines") << Kind::Link << "https://nmb.co.tz\r\nhttp://nmb-login.tk\n"
                                      << "https://nmb.co.tz http://nmb-login.tk";
    }
    void onlyWorthwhileInputIsSent() {
        QFETCH(Kind, kind);
        QFETCH(QString, input);
        QFETCH(QString, sentValue);
        answer(endpointOf(kind), R"({"ok":true,"verdict":"safe","risk":"safe"})");
        CheckScreenState page;
        page.setApp(fake());
        page.setKind(kind);
        page.setInput(input);
        QSignalSpy toasts(&page, &CheckScreenState::toast);
        wait(page.check());
        const QVariantList requests = scripted->requests(endpointOf(kind));
        if (sentValue.isNull()) {
            QCOMPARE(requests.size(), 0);
            QVERIFY(!page.answered());
            QCOMPARE(toasts.count(), 0);
            return;
        }
        QCOMPARE(requests.size(), 1);
        const QString key = kind == Kind::Link ? QStringLiteral("url") : QStringLiteral("number");
        QCOMPARE(requests.at(0).toMap().value(key).toString(), sentValue);
        QVERIFY(page.answered());
    }

    void verdictCard_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<CheckTone>("tone");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("reportsLine");
        QTest::newRow("link safe") << Kind::Link << QByteArray(R"({"verdict":"safe"})")
                                   << CheckTone::Clear << true << "No warning signs found."
                                   << "";
        QTest::newRow("link, no verdict") << Kind::Link << QByteArray(R"({"host":"x.tz"})")
                                          << CheckTone::Clear << false << "No warning signs found."
                                          << "";
        QTest::newRow("link, another word")
            << Kind::Link << QByteArray(R"({"verdict":"Safe"})") << CheckTone::Clear << false
            << "No warning signs found."
            << "";
        QTest::newRow("link caution") << Kind::Link << QByteArray(R"({"verdict":"caution"})")
                                      << CheckTone::Caution << false << "Be careful with this link."
                                      << "";
        QTest::newRow("link danger") << Kind::Link << QByteArray(R"({"verdict":"danger"})")
                                     << CheckTone::Danger << false << "Dangerous: do not open it."
                                     << "";
        QTest::newRow("number safe, no reports")
            << Kind::Number << QByteArray(R"({"risk":"safe","reports":0,"category":"x"})")
            << CheckTone::Clear << true << "No scam reports for this number."
            << "";
        QTest::newRow("number warning, no category")
            << Kind::Number << QByteArray(R"({"risk":"warning","reports":3})") << CheckTone::Caution
            << false << "Be careful: this number has reports."
            << "3 reports";
        QTest::newRow("one report")
            << Kind::Number << QByteArray(R"({"risk":"warning","reports":1})") << CheckTone::Caution
            << false << "Be careful: this number has reports."
            << "1 report";
        QTest::newRow("number danger with category")
            << Kind::Number
            << QByteArray(R"({"risk":"danger","reports":12.7,"category":"Fake M-Pesa refund"})")
            << CheckTone::Danger << false << "Danger: reported as a scam. Do not send money."
            << "12 reports · Fake M-Pesa refund";
        // Each page has its own amber word; the other page's word is no warning.
        QTest::newRow("link warning") << Kind::Link << QByteArray(R"({"verdict":"warning"})")
                                      << CheckTone::Clear << false << "No warning signs found."
                                      << "";
        QTest::newRow("number caution")
            << Kind::Number << QByteArray(R"({"risk":"caution","reports":2})") << CheckTone::Clear
            << false << "No scam reports for this number."
            << "2 reports";
        QTest::newRow("the link's verdict key means nothing here")
            << Kind::Number << QByteArray(R"({"verdict":"danger"})") << CheckTone::Clear << false
            << "No scam reports for this number."
            << "";
    }
    void verdictCard() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, body);
        answer(endpointOf(kind), body);
        CheckScreenState page;
        page.setApp(fake());
        page.setKind(kind);
        page.setInput(QStringLiteral("0754 321 987"));
        wait(page.check());
        QVERIFY(page.answered());
        QTEST(page.tone(), "tone");
        QTEST(page.safe(), "safe");
        QTEST(page.headline(), "headline");
        QTEST(page.reportsLine(), "reportsLine");
    }

    void serviceTextsAsTheyCome() {
        answer(QStringLiteral("link-check"),
               R"({"verdict":"danger","host":"<b>crdb-bank</b>.tk","reasons":)"
               R"(["Looks like <i>CRDB</i>", null, "Reported 4 times"]})");
        CheckScreenState page;
        page.setApp(fake());
        page.setInput(QStringLiteral("http://crdb-bank.tk/login"));
        wait(page.check());
        QCOMPARE(page.host(), QStringLiteral("<b>crdb-bank</b>.tk"));
        QCOMPARE(page.reasons(), (QStringList{QStringLiteral("Looks like <i>CRDB</i>"),
                                              QStringLiteral("Reported 4 times")}));
    }

    // The second check is answered first; the first, answered later, must not replace it,
    // and the page stays busy until both are in.
    void onlyTheLatestAnswerShows() {
        CheckScreenState page;
        page.setApp(fake());
        answer(QStringLiteral("link-check"), R"({"verdict":"safe","host":"first.tz"})", 200, 600);
        page.setInput(QStringLiteral("first.tz"));
        page.checkFromView();
        QVERIFY(page.checking());
        QVERIFY(QTest::qWaitFor([&] { return sent(QStringLiteral("link-check")) == 1; }));
        answer(QStringLiteral("link-check"), R"({"verdict":"danger","host":"second.tk"})");
        page.setInput(QStringLiteral("second.tk"));
        page.checkFromView();
        QVERIFY(QTest::qWaitFor([&] { return page.answered(); }));
        QCOMPARE(page.host(), QStringLiteral("second.tk"));
        QVERIFY(page.checking()); // the first is still out
        QVERIFY(QTest::qWaitFor([&] { return !page.checking(); }));
        QCOMPARE(page.host(), QStringLiteral("second.tk"));
        QCOMPARE(page.tone(), CheckTone::Danger);

        // An older failure arriving late says nothing either.
        QSignalSpy toasts(&page, &CheckScreenState::toast);
        answer(QStringLiteral("link-check"), R"({"ok":false,"message":"late"})", 500, 600);
        page.checkFromView();
        QVERIFY(QTest::qWaitFor([&] { return sent(QStringLiteral("link-check")) == 3; }));
        answer(QStringLiteral("link-check"), R"({"verdict":"caution","host":"third.tz"})");
        page.checkFromView();
        QVERIFY(QTest::qWaitFor([&] { return !page.checking(); }));
        QCOMPARE(page.host(), QStringLiteral("third.tz"));
        QCOMPARE(toasts.count(), 0);
    }

    // A verdict is about the input it was asked for. Once the field holds another input the
    // card (and its report button) is gone; the service refusing a check drops it for good;
    // a network failure keeps a verdict that is still about the field.
    void aStaleVerdictGoes_data() {
        QTest::addColumn<QString>("next");    // the input of the second step
        QTest::addColumn<QString>("outcome"); // of checking it: "", "refused", "network"
        QTest::addColumn<bool>("shown");      // the first card, after the second step
        QTest::addColumn<bool>("back");       // and once the field holds the first input again
        const QString same = QStringLiteral(" +255 754 321 987 ");
        const QString other = QStringLiteral("0713 000 111");
        QTest::newRow("edited, not checked") << other << "" << false << true;
        QTest::newRow("same input, network failure") << same << "network" << true << true;
        QTest::newRow("same input, refused") << same << "refused" << false << false;
        QTest::newRow("new input, network failure") << other << "network" << false << true;
        QTest::newRow("new input, refused") << other << "refused" << false << false;
    }
    void aStaleVerdictGoes() {
        QFETCH(QString, next);
        QFETCH(QString, outcome);
        CheckScreenState page;
        page.setApp(fake());
        page.setKind(Kind::Number);
        const QString first = QStringLiteral("+255 754 321 987");
        page.setInput(first);
        answer(QStringLiteral("scam-lookup"), R"({"risk":"safe","number":"0754321987"})");
        wait(page.check());
        QVERIFY(page.reportOffered());

        QSignalSpy toasts(&page, &CheckScreenState::toast);
        QSignalSpy redraws(&page, &CheckScreenState::answerChanged);
        page.setInput(next);
        if (outcome == QLatin1String("refused")) {
            answer(QStringLiteral("scam-lookup"), R"({"ok":false,"message":"Namba si sahihi"})",
                   400);
        } else if (outcome == QLatin1String("network")) {
            scripted->setTimeLimit(200);
            answer(QStringLiteral("scam-lookup"), R"({"risk":"danger"})", 200, 1000);
        }
        if (!outcome.isEmpty()) {
            wait(page.check());
            QCOMPARE(toasts.count(), 1);
            QVERIFY(toasts.at(0).at(1).toBool());
        }
        const auto cardIs = [&](bool shown) {
            QCOMPARE(page.answered(), shown);
            QCOMPARE(page.reportOffered(), shown);
            QCOMPARE(page.number(), shown ? QStringLiteral("0754321987") : QString());
            QCOMPARE(page.headline().isEmpty(), !shown);
            QCOMPARE(page.safe(), shown);
        };
        QFETCH(bool, shown);
        cardIs(shown);
        if (!shown)
            QVERIFY(redraws.count() >= 1);
        QVERIFY(!page.checking());
        page.setInput(first + QStringLiteral("  "));
        QFETCH(bool, back);
        cardIs(back);
    }

    // The local service judges: its verdicts and normalised numbers reach the card.
    void againstTheService_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<CheckTone>("tone");
        QTest::addColumn<QString>("shown"); // the host or the number as the service wrote it
        QTest::addColumn<bool>("reported");
        QTest::newRow("reported domain") << Kind::Link << " http://mpesa-zawadi.top/claim "
                                         << CheckTone::Danger << "mpesa-zawadi.top" << true;
        QTest::newRow("IP address with a login path")
            << Kind::Link << "http://41.59.8.1/login" << CheckTone::Caution << "41.59.8.1" << false;
        QTest::newRow("plain site") << Kind::Link << "https://www.example.org/news"
                                    << CheckTone::Clear << "www.example.org" << false;
        QTest::newRow("four reports")
            << Kind::Number << "0700 111 222" << CheckTone::Danger << "+255 700 111 222" << true;
        QTest::newRow("one report, written another way")
            << Kind::Number << "+255-700-333-444" << CheckTone::Caution << "+255 700 333 444"
            << true;
        QTest::newRow("no reports")
            << Kind::Number << "754 000 999" << CheckTone::Clear << "+255 754 000 999" << false;
    }
    void againstTheService() {
        QFETCH(Kind, kind);
        QFETCH(QString, input);
        QFETCH(bool, reported);
        AppState* app = f.make(service->baseUrl());
        CheckScreenState page;
        page.setApp(app);
        page.setKind(kind);
        page.setInput(input);
        QSignalSpy toasts(&page, &CheckScreenState::toast);
        wait(page.check());
        QCOMPARE(toasts.count(), 0);
        QVERIFY(page.answered());
        QTEST(page.tone(), "tone");
        QTEST(kind == Kind::Link ? page.host() : page.number(), "shown");
        if (kind == Kind::Link)
            QVERIFY(!page.reasons().isEmpty());
        else
            QCOMPARE(!page.reportsLine().isEmpty(), reported);
    }

    void serviceRefusalIsAToast() {
        AppState* app = f.make(service->baseUrl());
        CheckScreenState page;
        page.setApp(app);
        page.setKind(Kind::Number);
        page.setInput(QStringLiteral("123456789"));
        QSignalSpy toasts(&page, &CheckScreenState::toast);
        wait(page.check());
        QCOMPARE(toasts.count(), 1);
        QVERIFY(!toasts.at(0).at(0).toString().isEmpty());
        QVERIFY(!page.answered());
    }

    // A signed-in user reports the number shown: the kind is asked first, and the service's
    // new count replaces the card.
    void reportANumber() {
        AppState* app = f.make(service->baseUrl());
        wait(app->account()->signIn(QStringLiteral("free@tavovpn.co.tz"),
                                    QStringLiteral("free12345")));
        CheckScreenState page;
        page.setApp(app);
        page.setKind(Kind::Number);
        QVERIFY(!page.reportOffered());
        page.setInput(QStringLiteral("0700 333 444"));
        wait(page.check());
        QVERIFY(page.reportOffered());
        const QString before = page.reportsLine();
        QStringList answers{QString(), QStringLiteral("prize")}; // dismissed, then a kind
        connect(&page, &CheckScreenState::reportCategoryRequested, &page, [&] {
            const QString answer = answers.takeFirst();
            if (answer.isNull())
                page.cancelCategory();
            else
                page.answerCategory(answer);
        });
        QSignalSpy changes(&page, &CheckScreenState::answerChanged);
        wait(page.report());
        QCOMPARE(changes.count(), 0);
        QSignalSpy toasts(&page, &CheckScreenState::toast);
        wait(page.report());
        QVERIFY(answers.isEmpty());
        QCOMPARE(toasts.count(), 1);
        QVERIFY(!toasts.at(0).at(1).toBool());
        QCOMPARE(page.number(), QStringLiteral("+255 700 333 444"));
        QVERIFY(page.reportsLine() != before);
        QVERIFY(page.reportsLine().startsWith(QStringLiteral("2 reports")));
    }

    void headlineFollowsTheLanguage() {
        answer(QStringLiteral("scam-lookup"), R"({"risk":"warning","reports":2})");
        CheckScreenState page;
        page.setApp(fake());
        page.setKind(Kind::Number);
        page.setInput(QStringLiteral("0712345678"));
        wait(page.check());
        QSignalSpy redraws(&page, &CheckScreenState::answerChanged);
        wait(fake()->preferences()->setLanguage(QStringLiteral("sw")));
        QVERIFY(redraws.count() >= 1);
        QCOMPARE(page.headline(), QStringLiteral("Kuwa makini: namba hii imeripotiwa."));
        QCOMPARE(page.reportsLine(), QStringLiteral("Ripoti 2"));
        wait(fake()->preferences()->setLanguage(QStringLiteral("en")));
    }
};

QTEST_GUILESS_MAIN(TestToolsState)
#include "tst_tools_state.moc"
