// The plans page, the payment sheet and the payment wait: the money rules as tables, and
// the flows headless against the local service (its settlement simulation included).
#include "app/raw_http_server.h"
#include "app/state_fixture.h"
#include "local_service.h"
#include "pages/plans/payment_states.h"
#include "pages/plans/plans_screen_state.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <functional>

namespace {

// Runs a nested event loop until the task has finished, then hands back its result. Signals,
// timers and network replies are served meanwhile, so slots that answer the page's prompts must be
// connected before the wait begins.
template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Text that does not hold a JSON object gives an empty map, because QJsonDocument::object()
// returns an empty object for it. A typing slip in a test's literal therefore shows up as missing
// members, not as a parse error.
QVariantMap parse(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// A QVariantMap is sorted by key, so the text made here has lost the order in which members were
// written. Tests that depend on that order, such as the countries in dedicatedIpCard_data, build
// their JSON as raw text instead.
QByteArray text(const QVariantMap& answer) {
    return QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson();
}

// Hands the source text back unchanged, so the expected strings in the tables are the untranslated
// ones.
const billing::Translate english = [](const QString& s) { return s; };

Plan readPlan(const QByteArray& text) {
    return Plan::read(QJsonDocument::fromJson(text).object());
}
Plan readPlan(const QVariantMap& plan) {
    return Plan::read(QJsonObject::fromVariantMap(plan));
}
// The answer is passed twice, parsed and as raw text. QJsonObject lists its keys sorted, so the
// order in which countries were sent can be had from the text alone; the row "countries in the
// order sent" expects TZ, KE, DE, GB, where sorted keys would give DE first.
PlansAnswer readAnswer(const QByteArray& text) {
    return PlansAnswer::read(QJsonDocument::fromJson(text).object(), text);
}
// An answer without a usable payment becomes an empty PaymentInfo here, so {"ok": true} gives one
// whose isEmpty() is true. Tests that must tell "none" from "an empty one" look at
// PaymentAnswer::payment itself.
PaymentInfo paymentOf(const QJsonObject& answer) {
    return PaymentInfo(PaymentAnswer::read(answer).payment.value_or(Payment()));
}

// The two plans differ on purpose-relevant points: this one has a price for the three cycles,
// while kBusiness has a monthly price alone. The rows for missing prices and for cycles without a
// weekly choice rest on that, so adding a price to either changes what they check.
const char* const kPro = R"({"slug": "pro", "name": "Pro", "price_weekly": 3000,
    "price_monthly": 10000, "price_yearly": 100000, "price_monthly_usd": 3.9})";
const char* const kBusiness = R"({"slug": "business", "name": "Business", "price_monthly": 15000,
    "price_monthly_usd": 5.9})";

} // namespace

// The tests come in two kinds. Some feed JSON straight into the rules and state objects, others
// run against one LocalService shared by the class or against a RawHttpServer whose answers the
// test scripts. Qt Test runs the slots in the order declared, and what a test pays at the shared
// service can be seen by later ones.
class TestPlansState : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    StateFixture f;

    // The password is the part of the email before the @ with a fixed ending, so an account used
    // here must exist at the service under that pattern. The wait ends when sign-in has finished,
    // so the returned state can be used for calls at once.
    AppState* signedIn(const QString& email) {
        AppState* app = f.make(service->baseUrl());
        wait(app->account()->signIn(email, email.section('@', 0, 0) + QStringLiteral("12345")));
        return app;
    }
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) {
        // A fresh connection name per call keeps this query from replacing a connection opened by
        // an earlier one, as Qt does when a name is used twice.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", QUuid::createUuid().toString());
        db.setDatabaseName(service->databasePath());
        // The service has the same database file open, so a short lock is waited out for up to
        // 3000 ms instead of failing the query. Connection options take effect when set before
        // open().
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=3000");
        db.open();
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        // The first column of the first row is the result. A failed query or one without rows
        // leaves the QVariant invalid, which toInt() and toLongLong() turn into 0.
        QVariant v;
        if (q.exec() && q.next())
            v = q.value(0);
        return v;
    }
    // A payment made through the service as the sheet would make it.
    PaymentInfo pay(AppState* app, const QString& phoneOrBank) {
        // The parameter decides the form: the word "bank" sends a bank transfer with its four
        // fields, and other text is taken as the mobile number that pays. The number matters to
        // the service's simulation, as waitSettles shows with one that completes and one that
        // fails.
        QJsonObject body{{"action", "upgrade"}, {"plan", "pro"}, {"cycle", "monthly"}};
        if (phoneOrBank == QLatin1String("bank")) {
            body.insert("method", "bank");
            body.insert("bank_name", "NMB Bank");
            body.insert("payer_name", "Neema Mushi");
            body.insert("bank_reference", "NMB-7781");
            body.insert("paid_on", QDate::currentDate().toString(Qt::ISODate));
        } else {
            body.insert("method", "mpesa");
            body.insert("phone", phoneOrBank);
        }
        return paymentOf(wait(app->call("billing", body)));
    }

    // Answers the page's pay-sheet requests as the sheet does: a sheet for the plan and cycle
    // asked, filled in by `fill`, paying at once and handing its payment back.
    void paysThroughSheets(PlansScreenState& state, AppState* app,
                           const std::function<void(PaySheetState*)>& fill) {
        // The connection outlives this function, so app and fill are captured by value. The state
        // is captured by reference and must outlive the sheet, which holds because it is the
        // sheet's parent.
        connect(&state, &PlansScreenState::paySheetRequested, this,
                [&state, app, fill](const PayPlan& plan, const QString& cycle,
                                    const PayOptions& data, const QString&) {
                    auto* sheet = new PaySheetState(&state);
                    sheet->setApp(app);
                    sheet->setPlan(plan);
                    sheet->setCycle(cycle);
                    sheet->setData(data);
                    // The inputs are filled in after setData, because that call chooses the
                    // sheet's method from the payment methods given. A fill that sets "bank" would
                    // otherwise be at risk of being overruled by the first method in the list.
                    fill(sheet);
                    // Connected before pay() starts, so the payment cannot be missed.
                    connect(sheet, &PaySheetState::paid, &state,
                            [&state](const PaymentInfo& p) { state.answerSheet(p); });
                    // Started without waiting: this slot runs inside the page's own signal, and
                    // the page goes on when answerSheet is called later from the paid signal.
                    startDetached(sheet->pay(), lcApp, "test payment");
                });
    }

private slots:
    // Starts the one service that the signed-in tests share. If this check fails, Qt Test skips
    // the test functions, and the message carries the service's own output to explain why.
    void initTestCase() {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->start(), service->output().constData());
    }
    void cleanup() { QVERIFY(f.reset()); }

    // ---- the money rules ----

    void priceLines_data() {
        // The price is the line shown, usd the dollar line beside it, and due the amount that is
        // to be paid. They are separate columns because they can differ: the shown price is
        // rounded and may read "Free" while due keeps the number of the chosen cycle.
        QTest::addColumn<QVariantMap>("plan");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<double>("due");
        const QVariantMap pro = parse(kPro), business = parse(kBusiness);
        // The dollar line belongs to the monthly cycle; the weekly and yearly rows of the same
        // plan expect it empty although price_monthly_usd is there.
        QTest::newRow("monthly") << pro << "monthly"
                                 << "TSh 10,000 / month"
                                 << "≈ $3.9" << 10000.0;
        QTest::newRow("weekly") << pro << "weekly"
                                << "TSh 3,000 / week"
                                << "" << 3000.0;
        QTest::newRow("yearly") << pro << "yearly"
                                << "TSh 100,000 / year"
                                << "" << 100000.0;
        QTest::newRow("business per user") << business << "monthly"
                                           << "TSh 15,000 / user / month"
                                           << "≈ $5.9" << 15000.0;
        // A missing yearly price is derived from the monthly one: 15000 × 12 = 180000. A missing
        // weekly price is not derived and counts as 0, as the next row shows.
        QTest::newRow("yearly missing: 12 months") << business << "yearly"
                                                   << "TSh 180,000 / year"
                                                   << "" << 180000.0;
        QTest::newRow("weekly missing: 0") << business << "weekly"
                                           << "TSh 0 / week"
                                           << "" << 0.0;
        QTest::newRow("free") << parse(R"({"slug": "free", "price_monthly": 0,
            "price_monthly_usd": 1})")
                              << "monthly"
                              << "Free"
                              << "" << 0.0;
        // The monthly price alone decides whether a plan is free. With -5 a month the line reads
        // "Free" for the yearly cycle too, while amountDue still returns the yearly price of 100.
        QTest::newRow("negative is free, every cycle")
            << parse(R"({"price_monthly": -5, "price_yearly": 100})") << "yearly"
            << "Free"
            << "" << 100.0;
        QTest::newRow("no prices at all") << parse(R"({"slug": "x"})") << "yearly"
                                          << "Free"
                                          << "" << 0.0;
        // A number sent as a string is not converted. "9000" therefore counts as no price at all,
        // giving "Free" and 0 due.
        QTest::newRow("text prices count as missing")
            << parse(R"({"price_monthly": "9000", "price_yearly": "x"})") << "monthly"
            << "Free"
            << "" << 0.0;
        // Rounding is for display: 9999.5 is shown as 10,000 but stays 9999.5 as the amount due. A
        // whole dollar price is written without decimals.
        QTest::newRow("reals") << parse(R"({"price_monthly": 9999.5, "price_monthly_usd": 3})")
                               << "monthly"
                               << "TSh 10,000 / month"
                               << "≈ $3" << 9999.5;
        // The twelvefold is taken from the exact monthly price: 2500.25 × 12 = 30003. Rounding the
        // month first would give 30000.
        QTest::newRow("yearly from a real monthly")
            << parse(R"({"price_monthly": 2500.25})") << "yearly"
            << "TSh 30,003 / year"
            << "" << 30003.0;
    }
    void priceLines() {
        QFETCH(QVariantMap, plan);
        QFETCH(QString, cycle);
        QFETCH(QString, price);
        QFETCH(QString, usd);
        QFETCH(double, due);
        // The row's map goes through Plan::read as a service answer would, so the rules for
        // missing and wrongly typed prices are part of what is checked.
        const Plan read = readPlan(plan);
        QCOMPARE(billing::priceLine(read, cycle, english), price);
        QCOMPARE(billing::usdLine(read, cycle), usd);
        QCOMPARE(billing::amountDue(read.prices, cycle), due);
    }

    void actions_data() {
        // The column current is the slug of the account's plan, empty when there is none. The
        // action is a keyword for the page (none, renew, website, get), and label and enabled
        // describe its button.
        QTest::addColumn<QVariantMap>("plan");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        const QVariantMap pro = parse(kPro), business = parse(kBusiness);
        const QVariantMap free = parse(R"({"slug": "free", "name": "Free", "price_monthly": 0})");
        QTest::newRow("free, current") << free << "free"
                                       << "none"
                                       << "" << true;
        // The free plan has no button whether or not it is the current plan, so both free rows
        // expect "none" and an empty label.
        QTest::newRow("free") << free << "pro"
                              << "none"
                              << "" << true;
        QTest::newRow("current") << pro << "pro"
                                 << "renew"
                                 << "Renew / extend" << true;
        // A current business plan gets the renew label but a disabled button, while the same plan
        // seen from another one points to the website and stays enabled. Being current is thus
        // decided before being business.
        QTest::newRow("current business") << business << "business"
                                          << "renew"
                                          << "Renew / extend" << false;
        QTest::newRow("business") << business << "pro"
                                  << "website"
                                  << "Business plans are paid on the website" << true;
        QTest::newRow("other") << pro << "free"
                               << "get"
                               << "Get Pro" << true;
        QTest::newRow("no current plan") << pro << ""
                                         << "get"
                                         << "Get Pro" << true;
    }
    void actions() {
        QFETCH(QVariantMap, plan);
        QFETCH(QString, current);
        QFETCH(QString, action);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        const PlanCardRow card = billing::planCard(readPlan(plan), "monthly", current, english);
        QCOMPARE(card.action, action);
        QCOMPARE(card.actionLabel, label);
        QCOMPARE(card.actionEnabled, enabled);
        // The test for an empty current slug matters for plans without a slug: "" would equal ""
        // and mark such a card as current for an account with no plan.
        QCOMPARE(card.current, !current.isEmpty() && current == plan["slug"]);
    }

    // The cycle in force, its segments, the listed plans and the dedicated IP card.
    void cycles_data() {
        QTest::addColumn<QString>("plans");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("dedicatedIp");
        // Two lists that differ in one thing: here the Pro plan has a weekly price, in the list
        // called none it has not. A single plan with a weekly price is enough to offer the weekly
        // segment.
        const QString weekly = QStringLiteral("[%1, %2]").arg(kPro, kBusiness);
        const QString none = QStringLiteral(R"([{"slug": "pro", "name": "Pro", "price_monthly":
            10000}, %1])")
                                 .arg(kBusiness);
        // The yearly label depends on the segments: with weekly on offer it is plain "Yearly",
        // without it "(save more)" is added.
        const QStringList three{"weekly:Weekly", "monthly:Monthly", "yearly:Yearly"};
        const QStringList two{"monthly:Monthly", "yearly:Yearly (save more)"};
        // In the weekly cycle the business plan is left out, since it has no weekly price, and the
        // dedicated IP card is hidden. The next row uses the same answer in the monthly cycle and
        // has both back.
        QTest::newRow("weekly offered") << weekly << "weekly"
                                        << "weekly" << three << QStringList{"pro"} << false;
        QTest::newRow("weekly offered, monthly")
            << weekly << "monthly"
            << "monthly" << three << QStringList{"pro", "business"} << true;
        // A weekly cycle that no plan offers falls back to monthly, and so does an unknown name
        // such as "daily" further down. Yearly needs no yearly price to be valid, because it can
        // be derived from the monthly one.
        QTest::newRow("no weekly: monthly")
            << none << "weekly"
            << "monthly" << two << QStringList{"pro", "business"} << true;
        QTest::newRow("no weekly, yearly")
            << none << "yearly"
            << "yearly" << two << QStringList{"pro", "business"} << true;
        QTest::newRow("unknown cycle")
            << none << "daily"
            << "monthly" << two << QStringList{"pro", "business"} << true;
        // An empty plan list still leaves the two basic segments, and the dedicated IP card does
        // not depend on plans being there.
        QTest::newRow("no plans") << "[]"
                                  << "weekly"
                                  << "monthly" << two << QStringList{} << true;
    }
    void cycles() {
        QFETCH(QString, plans);
        QFETCH(QString, asked);
        QFETCH(QString, effective);
        QFETCH(QStringList, segments);
        QFETCH(QStringList, listed);
        QFETCH(bool, dedicatedIp);
        PlansScreenState state;
        // The asked cycle is set before there is an answer. effectiveCycle is read after
        // setAnswer, when the plans that decide whether weekly exists are known.
        state.setCycle(asked);
        QVariantMap data{
            {"plans", QJsonDocument::fromJson(plans.toUtf8()).array().toVariantList()},
            {"dedicated_ip", parse(R"({"countries": {"DE": "Germany"}, "price_monthly": 6000})")}};
        QVERIFY(state.setAnswer(text(data)));
        QCOMPARE(state.effectiveCycle(), effective);
        // Value and label are joined into one text per segment, so a single comparison covers the
        // order, the values and the labels.
        QStringList shown;
        for (const QVariant& s : state.segments())
            shown << s.value<ChoiceRow>().value + ":" + s.value<ChoiceRow>().label;
        QCOMPARE(shown, segments);
        QStringList slugs;
        for (const PlanCardRow& c : state.cards())
            slugs << c.slug;
        QCOMPARE(slugs, listed);
        QCOMPARE(state.dedicatedIp().shown, dedicatedIp);
        // The card follows the same yearly rule as the plans: 6000 × 12 = 72,000 when yearly is in
        // force, and 6,000 in the monthly cycle.
        if (dedicatedIp)
            QCOMPARE(state.dedicatedIp().price,
                     effective == "yearly" ? "TSh 72,000 / year" : "TSh 6,000 / month");
    }

    void dedicatedIpCard_data() {
        QTest::addColumn<QByteArray>("offer"); // the `dedicated_ip` member's text
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("canBuy");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("mine");
        // The text "null" makes the member present but null, which hides the card just as having
        // neither countries nor addresses does.
        QTest::newRow("missing") << QByteArray("null") << false << false << QStringList{} << 0;
        QTest::newRow("countries in the order sent")
            << QByteArray(R"({"countries": {"TZ": "Tanzania", "KE": "Kenya", "DE": "Germany",
                       "GB": "UK"}})")
            << true << true << QStringList{"TZ", "KE", "DE", "GB"} << 0;
        // An address already owned is reason enough to show the card, but without countries there
        // is nothing to buy, so shown and canBuy part ways here.
        QTest::newRow("only mine")
            << QByteArray(R"({"mine": [{"name": "Tanzania", "ip": "192.0.2.130"}]})") << true
            << false << QStringList{} << 1;
        // Countries must be an object of code and name. A list is not read as one, and a text for
        // mine gives no addresses, so nothing remains to show.
        QTest::newRow("countries as a list count as none")
            << QByteArray(R"({"countries": ["DE", "TZ"], "mine": "x"})") << false << false
            << QStringList{} << 0;
    }
    void dedicatedIpCard() {
        QFETCH(QByteArray, offer);
        QFETCH(bool, shown);
        QFETCH(bool, canBuy);
        QFETCH(QStringList, codes);
        QFETCH(int, mine);
        // The offer is pasted in as text, not built as an object, so the order of the countries
        // reaches readAnswer as written in the row.
        const QByteArray answer = R"({"dedicated_ip": )" + offer + "}";
        const DedicatedIpRow card =
            billing::dedicatedIpCard(readAnswer(answer).dedicatedIp, "monthly", english);
        QCOMPARE(card.shown, shown);
        QCOMPARE(card.canBuy, canBuy);
        QStringList got;
        for (const QVariant& c : card.countries)
            got << c.value<CountryRow>().code;
        QCOMPARE(got, codes);
        QCOMPARE(card.mine.size(), mine);
    }

    void currentPlanCard_data() {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The time of day is dropped from the expiry: "2025-03-01 23:59:59" is shown as
        // 2025-03-01. A true is_trial adds "(trial)" to the name.
        QTest::newRow("trial") << parse(R"({"current": {"name": "Pro", "is_trial": true,
            "expires_at": "2025-03-01 23:59:59"}})")
                               << "Your plan: Pro (trial)"
                               << "Expires: 2025-03-01";
        // With no current member the plan name comes from the signed-in account and the expiry
        // reads "Never".
        QTest::newRow("missing: the account's plan, never") << QVariantMap() << "Your plan: Free"
                                                            << "Expires: Never";
        // The number 1 is not accepted as true, so the trial mark is left out. The missing
        // expires_at gives "Never" here too, even though a current plan was sent.
        QTest::newRow("is_trial not a bool") << parse(R"({"current": {"name": "Pro",
            "is_trial": 1}})") << "Your plan: Pro"
                                             << "Expires: Never";
    }
    void currentPlanCard() {
        QFETCH(QVariantMap, data);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The row without a current member needs an account whose plan is Free.
        // buyingFollowsThePaymentAndRefreshesTheAccount buys Pro for the same account, and it is
        // declared further down so that it runs after this test.
        AppState* app = signedIn("free@tavovpn.co.tz");
        PlansScreenState state;
        state.setApp(app);
        QVERIFY(state.setAnswer(text(data)));
        QCOMPARE(state.currentTitle(), title);
        QCOMPARE(state.currentSubtitle(), subtitle);
    }

    void pendingEntries() {
        PlansScreenState state;
        // The literal uses the delimiter x because the description ends in a bracket followed by a
        // quote, which would close a plain raw string early.
        state.setAnswer(QByteArray(R"x({"pending": [
            {"description": "Pro plan (monthly)", "amount": 10000, "message": "m",
             "status": "pending", "reference": "TV-1"
    },
            {"description": "Pro", "status": "completed", "reference": "TV-2"}]})x"));
        const QList<PendingRow> p = state.pending();
        QCOMPARE(p.size(), 2);
        // The title joins the description and the amount, and a missing amount is shown as TSh 0.
        // An entry can be checked while its status is pending; the completed one stays in the list
        // but without that choice.
        QCOMPARE(p[0].title, QString("Pro plan (monthly) · TSh 10,000"));
        QCOMPARE(p[0].checkable, true);
        QCOMPARE(p[1].title, QString("Pro · TSh 0"));
        QCOMPARE(p[1].checkable, false);
    }

    // Lists that are not lists read as empty (a text is not split into its letters), entries
    // that are not objects as empty ones.
    void malformedPlansAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("cards");    // slug:price
        QTest::addColumn<QStringList>("features"); // of the first card, included:text
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("method"); // the sheet's first choice
        // The text "mpesa" where a list of methods belongs is read as no methods, and the sheet
        // then falls back to "bank". It must not be taken as a method name, nor become five
        // entries of one letter.
        QTest::newRow("not lists") << QByteArray(R"({"plans": "pro", "pending": {"a": 1},
            "payment_methods": "mpesa", "banks": "CRDB"})")
                                   << QStringList{} << QStringList{} << 0 << "bank";
        // Wrong entries keep their place as empty ones. Two bad plans give two cards without slug,
        // shown as "Free", and the 3 in pending gives one row. The 7 in front of the methods
        // becomes a first method with an empty id, so the sheet's choice is "", not "mpesa".
        QTest::newRow("entries not objects")
            << QByteArray(R"({"plans": ["pro", null], "pending": [3],
            "payment_methods": [7, {"id": "mpesa"}]})")
            << QStringList{":Free", ":Free"} << QStringList{} << 1 << "";
        // Three features, read member by member: "x" is no object and gives an excluded line
        // without text; included: 1 is not true, yet the number 5 is taken as the text "5"; the
        // last one is well formed and reads "1:Ads".
        QTest::newRow("features") << QByteArray(
                                         R"({"plans": [{"slug": "pro", "price_monthly": 10000,
            "features": ["x", {"included": 1, "text": 5}, {"included": true, "text": "Ads"}]}]})")
                                  << QStringList{"pro:TSh 10,000 / month"}
                                  << QStringList{"0:", "0:5", "1:Ads"} << 0 << "bank";
    }
    void malformedPlansAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, features);
        QFETCH(int, pending);
        QFETCH(QString, method);
        PlansScreenState state;
        QVERIFY(state.setAnswer(answer));
        QStringList shown, lines;
        for (const PlanCardRow& c : state.cards())
            shown << c.slug + ":" + c.price;
        QCOMPARE(shown, cards);
        // value(0) gives an empty card when the list is empty, so the rows without plans simply
        // add no lines.
        for (const QVariant& f : state.cards().value(0).features)
            lines << QString::number(f.value<PlanFeatureRow>().included) + ":" +
                         f.value<PlanFeatureRow>().text;
        QCOMPARE(lines, features);
        QCOMPARE(state.pending().size(), pending);
        PaySheetState sheet;
        // The same answer goes to a sheet as its payment options, which checks the methods and
        // banks by the same reading as the plans. The text "CRDB" for banks must leave the bank
        // list empty.
        sheet.setData(PayOptions(readAnswer(answer).options));
        QCOMPARE(sheet.method(), method);
        QVERIFY(sheet.banks().isEmpty());
    }

    // A payment answer: none when `payment` is no object (a failed poll; for the sheet, taken
    // without a payment), an empty one for `{}`; a method missing or null is left to the page.
    void paymentAnswers_data() {
        // The column given tells whether the answer holds a payment object, empty whether the
        // PaymentInfo made from it is empty, and bank what the wait concludes after being opened
        // for a bank transfer.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("bank"); // the wait was opened for a bank transfer
        QTest::newRow("no payment") << QByteArray(R"({"ok": true})") << false << true << true;
        QTest::newRow("not an object")
            << QByteArray(R"({"payment": "done"})") << false << true << true;
        QTest::newRow("null") << QByteArray(R"({"payment": null})") << false << true << true;
        // This row separates the two notions: {} is a payment that was given and yet is empty,
        // while the rows above have none given.
        QTest::newRow("empty") << QByteArray(R"({"payment": {}})") << true << true << true;
        QTest::newRow("method null") << QByteArray(R"({"payment": {"status": "pending",
            "method": null}})") << true
                                     << false << true;
        // The payment names its own method, so the wait opened with "bank" must stop being a bank
        // wait.
        QTest::newRow("method given") << QByteArray(R"({"payment": {"status": "pending",
            "method": "mpesa"}})") << true
                                      << false << false;
    }
    void paymentAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, given);
        QFETCH(bool, empty);
        QFETCH(bool, bank);
        const PaymentAnswer read = PaymentAnswer::read(QJsonDocument::fromJson(answer).object());
        QCOMPARE(read.payment.has_value(), given);
        const PaymentInfo payment = paymentOf(QJsonDocument::fromJson(answer).object());
        QCOMPARE(payment.isEmpty(), empty);
        // The method is set as the page would set it, before the payment arrives. An empty payment
        // or one without a method has to leave that value in force.
        PaymentWaitState w;
        w.setProperty("method", "bank");
        w.setPayment(payment);
        QCOMPARE(w.isBank(), bank);
    }

    // ---- the sheet ----

    void payRequests_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("payer");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent"); // the method's fields as JSON
        const QString fill = QStringLiteral("Please fill in all fields.");
        const QString number = QStringLiteral("Enter the mobile money number that will pay.");
        // Blanks at both ends are cut off and those inside are kept, so the number is sent as the
        // user grouped it.
        QTest::newRow("number trimmed, inner blanks kept") << "mpesa"
                                                           << "  0754 123 456 "
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << ""
                                                           << R"({"phone": "0754 123 456"})";
        // The length is taken after trimming: " 07541234 " has ten characters but eight remain,
        // one below the least accepted.
        QTest::newRow("8 characters") << "mixx"
                                      << " 07541234 "
                                      << ""
                                      << ""
                                      << ""
                                      << "" << number << "";
        // Inner blanks count towards the length. "0754 1234" has eight digits and one blank, which
        // makes nine and passes.
        QTest::newRow("9 characters with a blank") << "airtel"
                                                   << "0754 1234"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << R"({"phone": "0754 1234"})";
        // Nine blanks would satisfy the length if it were measured before trimming; nothing is
        // left of them afterwards.
        QTest::newRow("blank number") << "mpesa"
                                      << "         "
                                      << ""
                                      << ""
                                      << ""
                                      << "" << number << "";
        // The phone is filled in although the method is bank, and it must not show up in the
        // request. The note of two blanks is trimmed to nothing, and then the key is left out
        // altogether instead of being sent empty.
        QTest::newRow("bank, no note") << "bank"
                                       << "0754"
                                       << "CRDB Bank"
                                       << " Neema Mushi "
                                       << " FT77 "
                                       << "  "
                                       << ""
                                       << R"({"bank_name": "CRDB Bank", "payer_name": "Neema Mushi",
                  "bank_reference": "FT77", "paid_on": "2025-03-07"})";
        QTest::newRow("bank with a note")
            << "bank"
            << ""
            << "NMB Bank"
            << "A"
            << "R"
            << " paid late "
            << ""
            << R"({"bank_name": "NMB Bank", "payer_name": "A", "bank_reference": "R",
                  "paid_on": "2025-03-07", "note": "paid late"})";
        // A transfer needs a bank, a payer and a reference. This row and the two after it blank
        // one of them in turn and expect the same message.
        QTest::newRow("bank not chosen") << "bank"
                                         << ""
                                         << ""
                                         << "A"
                                         << "R"
                                         << "" << fill << "";
        QTest::newRow("name blank") << "bank"
                                    << ""
                                    << "NMB Bank"
                                    << "  "
                                    << "R"
                                    << "" << fill << "";
        QTest::newRow("reference blank") << "bank"
                                         << ""
                                         << "NMB Bank"
                                         << "A"
                                         << " "
                                         << "" << fill << "";
    }
    void payRequests() {
        QFETCH(QString, method);
        QFETCH(QString, phone);
        QFETCH(QString, bank);
        QFETCH(QString, payer);
        QFETCH(QString, reference);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        // The values are given by position, so a change in the order of PayInput's fields has to
        // be followed here. The fixed date appears in the expected JSON as "2025-03-07".
        PayInput in{billing::payPlan(readPlan(kPro)),
                    "monthly",
                    {},
                    method,
                    phone,
                    bank,
                    payer,
                    reference,
                    QDate(2025, 3, 7),
                    note};
        QString got;
        const std::optional<QJsonObject> request = payRequest(in, &got);
        QCOMPARE(got, error);
        // A request and an error message exclude each other: payRequest gives nothing exactly when
        // it has set a text.
        QCOMPARE(request.has_value(), error.isEmpty());
        if (!request)
            return;
        // The four members common to the methods are merged with the row's own fields, and the
        // whole object is compared. A key too many, such as a phone in a bank transfer, fails as
        // surely as a missing one.
        QJsonObject expected{
            {"action", "upgrade"}, {"plan", "pro"}, {"cycle", "monthly"}, {"method", method}};
        const QJsonObject fields = QJsonDocument::fromJson(sent.toUtf8()).object();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(*request, expected);
    }

    void dedicatedIpRequestHasCountryNoPlan() {
        PayInput in;
        // The plan has a name and a price but no slug. It is the country set below that makes
        // payRequest choose the dedicated_ip action.
        in.plan = billing::payPlan(readPlan(R"({"name": "Dedicated IP · Germany",
            "price_monthly": 6000})"));
        in.cycle = "yearly";
        in.country = "DE";
        in.method = "halopesa";
        in.phone = "0621 000 111";
        QString error;
        // Taking the value without a check is allowed because this input is valid; payRequest
        // returns nothing when a field is wrong.
        const QJsonObject r = *payRequest(in, &error);
        QCOMPARE(r["action"].toString(), QString("dedicated_ip"));
        QCOMPARE(r["country"].toString(), QString("DE"));
        QVERIFY(!r.contains("plan"));
        // A missing yearly price is twelve months on the sheet too.
        PaySheetState sheet;
        // The sheet works out the amount from plan and cycle by itself: 6000 × 12 = 72,000.
        sheet.setPlan(in.plan);
        sheet.setCycle("yearly");
        QCOMPARE(sheet.amountText(), QString("TSh 72,000"));
    }

    void sheetMethodsAndDate() {
        PaySheetState sheet;
        QCOMPARE(sheet.method(), QString("bank")); // no methods: the bank form
        QVERIFY(sheet.isBank());
        // The first setData with real methods replaces the bank fallback by the first entry,
        // mpesa. A later setData with the same options has to leave a choice made in between
        // alone, or a redraw would undo what the user picked.
        sheet.setData(PayOptions(readAnswer(R"({"payment_methods": [{"id": "mpesa", "label":
            "M-Pesa"}, {"id": "bank", "label": "Bank transfer"}]})")
                                     .options));
        QCOMPARE(sheet.method(), QString("mpesa"));
        sheet.setMethod("bank");
        sheet.setData(sheet.data()); // a redraw keeps the choice
        QCOMPARE(sheet.method(), QString("bank"));
        QCOMPARE(sheet.buttonText(), QString("Send for checking"));
        // A sheet whose first method is bank opens with the bank form, so the choice comes from
        // the list's order and not from a preference for mobile money.
        PaySheetState bankFirst;
        bankFirst.setData(PayOptions(
            readAnswer(R"({"payment_methods": [{"id": "bank"}, {"id": "mpesa"}]})").options));
        QVERIFY(bankFirst.isBank());

        // Today, and 60 days back, nothing later or earlier.
        const QDate today = QDate::currentDate();
        // The date starts as today, which means a transfer can be sent without touching the
        // calendar.
        QCOMPARE(sheet.paidOn(), today);
        QVERIFY(sheet.selectable(today.year(), today.month(), today.day()));
        // The limits are tested on both sides: 60 days back is the last day accepted, 61 days back
        // is refused, and so is tomorrow.
        const QDate first = today.addDays(-60), before = today.addDays(-61),
                    after = today.addDays(1);
        QVERIFY(sheet.selectable(first.year(), first.month(), first.day()));
        QVERIFY(!sheet.selectable(before.year(), before.month(), before.day()));
        QVERIFY(!sheet.selectable(after.year(), after.month(), after.day()));
        // Picking a day outside the range is ignored, so the date is still today. The pick of the
        // earliest allowed day right after it shows that pickDay does work inside the range.
        sheet.pickDay(before.year(), before.month(), before.day());
        QCOMPARE(sheet.paidOn(), today);
        sheet.pickDay(first.year(), first.month(), first.day());
        QCOMPARE(sheet.paidOn(), first);
        sheet.setPaidOn(QDate(2025, 3, 7));
        QCOMPARE(sheet.paidOn(), first); // kept within the range
        // The shown date has day, month and year without leading zeros, so 7 March 2025 would read
        // 7/3/2025.
        QCOMPARE(sheet.paidOnText(),
                 QStringLiteral("%1/%2/%3").arg(first.day()).arg(first.month()).arg(first.year()));
    }

    // A failed submission keeps the sheet's inputs; a good one closes it with the payment,
    // carrying a request id that makes a repeat answer the same payment.
    void sheetSubmits() {
        AppState* app = signedIn("demo@tavovpn.co.tz");
        PaySheetState sheet;
        sheet.setApp(app);
        sheet.setPlan(billing::payPlan(readPlan(kPro)));
        // The methods come from the service's own plans answer, so the sheet offers what the
        // service really accepts.
        sheet.setData(PayOptions(
            PlansAnswer::read(wait(app->call("billing", {{"action", "plans"}})), {}).options));
        QSignalSpy toasts(&sheet, &PaySheetState::toast);
        QSignalSpy paid(&sheet, &PaySheetState::paid);
        // Seven characters are below the nine that a number needs, so this attempt ends with a
        // toast and no payment.
        sheet.setProperty("phone", "0754 12");
        wait(sheet.pay());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(paid.count(), 0);
        // Twelve characters pass the length rule, since the sheet does not look for letters; the
        // refusal has to come back from the service. The toast's second argument is true for an
        // error, and the input must survive so the user can correct it.
        sheet.setProperty("phone", "0754 12A 456"); // the service refuses it
        wait(sheet.pay());
        QCOMPARE(toasts.count(), 2);
        QCOMPARE(toasts.at(1).at(1).toBool(), true);
        QCOMPARE(sheet.property("phone").toString(), QString("0754 12A 456"));
        QVERIFY(!sheet.busy());
        QCOMPARE(paid.count(), 0);

        // What goes out, caught on its way, then sent twice to the service.
        RawHttpServer raw;
        // A second app state points at a scripted server. Giving it to the same sheet sends the
        // next request there, where its body can be read, and the real service has not seen it
        // yet.
        AppState* probe = f.make(QUrl(QString::fromLatin1(raw.baseUrl())));
        raw.handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer{200, R"({"ok": true, "payment": {"status": "pending"}})"};
        };
        sheet.setApp(probe);
        sheet.setProperty("phone", "0754 123 456");
        wait(sheet.pay());
        QCOMPARE(paid.count(), 1);
        // The body caught includes the request_id the sheet made. Sending this very object twice
        // to the real service must give the same reference both times and leave a single row in
        // payments, so a repeated submission does not charge twice.
        const QJsonObject sent = QJsonDocument::fromJson(raw.requests.last().body).object();
        QVERIFY(sent["request_id"].toString().size() >= 8);
        const QJsonObject first = wait(app->call("billing", sent));
        const QJsonObject again = wait(app->call("billing", sent));
        QCOMPARE(again["payment"]["reference"], first["payment"]["reference"]);
        QCOMPARE(scalar("SELECT COUNT(*) FROM payments WHERE request_id = ?",
                        {sent["request_id"].toString()})
                     .toInt(),
                 1);
    }

    // ---- the wait, against the service's settlement ----

    void waitSettles_data() {
        // The paying number steers the service's settlement simulation: the first one is completed
        // and the second one fails. Both outcomes count as settled and end the wait.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::newRow("completes") << "0754 123 456"
                                   << "completed";
        QTest::newRow("fails") << "0700 000 000"
                               << "failed";
    }
    void waitSettles() {
        QFETCH(QString, how);
        QFETCH(QString, status);
        AppState* app = signedIn("demo@tavovpn.co.tz");
        const PaymentInfo payment = pay(app, how);
        QCOMPARE(payment.status, QString("pending"));
        PaymentWaitState w;
        w.setApp(app);
        // The reference names the payment to poll for and is set apart from the payment itself.
        // Handing over the payment as well gives the wait its message before the first poll has
        // answered.
        w.setProperty("reference", payment.reference);
        w.setPayment(payment);
        QCOMPARE(w.message(), payment.message);
        w.setInterval(1000);
        // The spy must exist before start(), because a poll goes out at once.
        QSignalSpy settled(&w, &PaymentWaitState::settled);
        w.start();
        QCOMPARE(w.polls(), 1); // the first poll goes out at once
        QVERIFY(settled.wait(15000));
        QCOMPARE(settled.at(0).at(0).value<PaymentInfo>().status, status);
        QCOMPARE(w.payment().status, status);
        // 2500 ms cover two further intervals of 1000 ms, so a timer that kept running would raise
        // the count.
        const int polls = w.polls();
        QTest::qWait(2500);
        QCOMPARE(w.polls(), polls); // settled: no more polls
    }

    void bankStaysPending() {
        AppState* app = signedIn("demo@tavovpn.co.tz");
        const PaymentInfo payment = pay(app, "bank");
        PaymentWaitState w;
        w.setApp(app);
        w.setProperty("reference", payment.reference);
        // At 300 ms the 2000 ms below allow the immediate poll and about six more. The limits of 5
        // polls and 3 changes leave room for a slow machine.
        w.setInterval(300);
        QSignalSpy settled(&w, &PaymentWaitState::settled);
        // Pending answers are still passed on as payment changes, so the view stays up to date
        // while settled keeps silent.
        QSignalSpy changed(&w, &PaymentWaitState::paymentChanged);
        w.start();
        QTest::qWait(2000);
        QCOMPARE(settled.count(), 0);
        QVERIFY(w.polls() >= 5);
        QVERIFY(changed.count() >= 3);
        QCOMPARE(w.payment().status, QString("pending"));
        // Then the operator approves it: the next poll closes the wait.
        QProcess approve;
        // The approval is made by a second process of the service's own program, working on the
        // same database file, as an operator would do it next to the running service.
        approve.start(service->executable(),
                      {"--db", service->databasePath(), "--approve-payment", payment.reference});
        // waitForFinished blocks without running the event loop, so no poll is handled here and
        // settled cannot fire before the wait for it below.
        QVERIFY(approve.waitForFinished(15000));
        QCOMPARE(approve.exitCode(), 0);
        QVERIFY(settled.wait(5000));
        QCOMPARE(w.payment().status, QString("completed"));
    }

    // Ticks go out while earlier polls hang; an answer after closing changes nothing.
    void pollsDoNotWaitForAnswersAndLateAnswersAreIgnored() {
        RawHttpServer raw;
        raw.handler = [](const RawHttpServer::Request&) {
            RawHttpServer::Answer a{200, R"({"ok": true, "payment": {"status": "completed",
                "message": "late"}})"};
            // The delay is longer than the 1000 ms the test polls for, so not one answer has come
            // when stop() is called. A wait that held back its next tick until the last answer
            // would have sent one request, not the four or more asked for.
            a.delayMs = 1500;
            return a;
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(raw.baseUrl())));
        PaymentWaitState w;
        w.setApp(app);
        w.setProperty("reference", "TV-X");
        w.setInterval(200);
        QSignalSpy settled(&w, &PaymentWaitState::settled);
        w.start();
        QTest::qWait(1000);
        QVERIFY2(raw.requests.size() >= 4, qPrintable(QString::number(raw.requests.size())));
        QCOMPARE(settled.count(), 0);
        // The answers still under way say "completed". They arrive within the next 1500 ms, and
        // neither the signal nor the stored payment may react to them.
        w.stop();
        QTest::qWait(2000); // the answers arrive now
        QCOMPARE(settled.count(), 0);
        QVERIFY(w.payment().isEmpty());
    }

    // Errors and answers without a payment are failed polls: polling goes on, silently.
    void failedPollsKeepPolling() {
        RawHttpServer raw;
        int n = 0;
        raw.handler = [&](const RawHttpServer::Request&) {
            ++n;
            // The polls walk through three kinds of failure: a server error with a body that is no
            // JSON, a good answer without a payment, and one whose payment is a text. The fourth
            // carries a real payment.
            if (n == 1)
                return RawHttpServer::Answer{500, "<html>oops</html>"};
            if (n == 2)
                return RawHttpServer::Answer{200, R"({"ok": true})"};
            if (n == 3)
                return RawHttpServer::Answer{200, R"({"ok": true, "payment": "done"})"};
            return RawHttpServer::Answer{200, R"({"ok": true, "payment": {"status": "failed",
                "message": "Declined"}})"};
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(raw.baseUrl())));
        PaymentWaitState w;
        w.setApp(app);
        w.setProperty("reference", "TV-X");
        w.setInterval(150);
        QSignalSpy settled(&w, &PaymentWaitState::settled);
        w.start();
        QVERIFY(settled.wait(5000));
        // Exactly four polls: none of the three failures ended the wait, and the fourth did. Its
        // status "failed" is a result for the payment, unlike a failed poll.
        QCOMPARE(n, 4);
        QCOMPARE(settled.at(0).at(0).value<PaymentInfo>().message, QString("Declined"));
    }

    // Two waits on one payment at once: both see it completed, the plan grows once.
    void overlappingWaitsSettleOnce() {
        AppState* app = signedIn("child@tavovpn.co.tz");
        // The expiry is read before the payment, so the test compares with the account's own
        // starting point and not with a fixed date.
        const qint64 before =
            scalar("SELECT plan_expires_at FROM accounts WHERE email = 'child@tavovpn.co.tz'")
                .toLongLong();
        const PaymentInfo payment = pay(app, "0754 999 000");
        // A QObject cannot be copied into a list, so the waits are held by shared pointers. They
        // and their spies live until the end of the test. The loop makes three waits for the one
        // payment.
        QList<std::shared_ptr<PaymentWaitState>> waits;
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (int i = 0; i < 3; ++i) {
            auto w = std::make_shared<PaymentWaitState>();
            w->setApp(app);
            w->setProperty("reference", payment.reference);
            w->setInterval(100);
            spies << std::make_shared<QSignalSpy>(w.get(), &PaymentWaitState::settled);
            waits << w;
        }
        for (auto& w : waits)
            w->start();
        // The event loop runs while one spy is waited for, so a later one may have its signal
        // already. wait() looks for a further emission and would then time out, which is why
        // count() is asked first.
        for (auto& s : spies)
            QVERIFY(s->count() > 0 || s->wait(15000));
        for (auto& s : spies)
            QCOMPARE(s->at(0).at(0).value<PaymentInfo>().status, QString("completed"));
        // The plan grows by one monthly period: 30 × 24 × 3600 = 2,592,000 seconds. If each of the
        // three waits had applied the payment, the difference would be three times that.
        QCOMPARE(scalar("SELECT plan_expires_at FROM accounts WHERE email = 'child@tavovpn.co.tz'")
                     .toLongLong(),
                 before + 30 * 24 * 3600);
    }

    void anotherAccountsReferenceNeverSettles() {
        AppState* owner = signedIn("demo@tavovpn.co.tz");
        const PaymentInfo payment = pay(owner, "0754 123 456");
        // The owner pays, but the polls go out under the second account with the owner's
        // reference. The service must not tell that account about the payment, so each poll fails
        // and the wait goes on.
        AppState* other = signedIn("low@tavovpn.co.tz");
        PaymentWaitState w;
        w.setApp(other);
        w.setProperty("reference", payment.reference);
        w.setInterval(500);
        QSignalSpy settled(&w, &PaymentWaitState::settled);
        w.start();
        QTest::qWait(7000); // past the owner's settlement time
        QCOMPARE(settled.count(), 0);
        QVERIFY(w.payment().isEmpty());
        // In 7000 ms at 500 ms about fourteen polls are due. Asking for ten proves the wait was
        // really polling and did not stay silent for having stopped.
        QVERIFY(w.polls() >= 10);
    }

    // ---- the page's flow, prompts answered as the view would ----

    void buyingFollowsThePaymentAndRefreshesTheAccount() {
        AppState* app = signedIn("free@tavovpn.co.tz");
        QCOMPARE(app->account()->planName(), QString("Free"));
        PlansScreenState state;
        state.setApp(app);
        // The cycle is chosen before the load and must still be weekly afterwards, which also
        // shows that the service offers a weekly price.
        state.setCycle("weekly");
        wait(state.load());
        QVERIFY(state.loaded());
        QCOMPARE(state.effectiveCycle(), QString("weekly"));
        PayPlan pro;
        for (const PlanCardRow& c : state.cards())
            if (c.slug == "pro")
                pro = c.plan;
        // Guards the rest of the test: without a Pro card the plan would be empty and the purchase
        // would fail in a less obvious place.
        QVERIFY(!pro.slug.isEmpty());

        QString sheetCycle, waitedFor;
        // Stands in for the sheet: it builds the request with payRequest, sends it and hands the
        // payment back. This happens inside the signal, with a nested wait, so the page must cope
        // with an answer that comes before its emit has returned.
        connect(&state, &PlansScreenState::paySheetRequested, this,
                [&](const PayPlan& plan, const QString& cycle, const PayOptions&,
                    const QString& country) {
                    sheetCycle = cycle;
                    QVERIFY(country.isEmpty());
                    PayInput in;
                    in.plan = plan;
                    in.cycle = cycle;
                    in.method = "mpesa";
                    in.phone = "0754 123 456";
                    QString error;
                    const QJsonObject request = *payRequest(in, &error);
                    state.answerSheet(paymentOf(wait(app->call("billing", request))));
                });
        connect(&state, &PlansScreenState::waitRequested, this,
                [&](const QString& reference, const PaymentInfo& first, const QString& method) {
                    waitedFor = reference;
                    QCOMPARE(method, QString("mpesa"));
                    QCOMPARE(first.reference, reference);
                    // The wait belongs to the state and so lives on after this slot returns. Its
                    // settled signal goes straight to answerWait, which lets buy() continue.
                    auto* w = new PaymentWaitState(&state);
                    w->setApp(app);
                    w->setProperty("reference", reference);
                    w->setInterval(500);
                    connect(w, &PaymentWaitState::settled, &state, &PlansScreenState::answerWait);
                    w->start();
                });
        QSignalSpy toasts(&state, &PlansScreenState::toast);
        // buy() covers the whole path: the sheet, the wait, one toast that is not an error, then
        // the account and the page loaded anew. The checks below can therefore read the new plan
        // name without waiting again.
        wait(state.buy(pro));
        QCOMPARE(sheetCycle, QString("weekly"));
        QVERIFY(!waitedFor.isEmpty());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
        QCOMPARE(app->account()->planName(), QString("Pro")); // the plan chip follows
        QCOMPARE(state.cards().at(0).current, true);
    }

    void dedicatedIpPurchaseAsksForACountry() {
        AppState* app = signedIn("demo@tavovpn.co.tz");
        PlansScreenState state;
        state.setApp(app);
        state.setCycle("yearly");
        wait(state.load());
        int sheets = 0;
        PayPlan sheetPlan;
        QString sheetCountry;
        connect(
            &state, &PlansScreenState::paySheetRequested, this,
            [&](const PayPlan& plan, const QString&, const PayOptions&, const QString& country) {
                ++sheets;
                sheetPlan = plan;
                sheetCountry = country;
                // The sheet is dismissed at once, since this test is about what the sheet is asked
                // to show. That also ends buyDedicatedIp(), so no payment is made.
                state.dismissSheet();
            });
        QVariantList offered;
        QString answer;
        connect(&state, &PlansScreenState::countryRequested, this,
                [&](const QVariantList& countries) {
                    offered = countries;
                    // The first round answers with an empty text, which counts as closing the
                    // country prompt, and no sheet may follow. Setting answer to "DE" before the
                    // second call makes the same slot choose a country.
                    state.answerCountry(answer);
                });
        wait(state.buyDedicatedIp()); // dismissed
        QCOMPARE(sheets, 0);
        QCOMPARE(offered.first().value<CountryRow>().code, QString("TZ"));
        answer = "DE";
        wait(state.buyDedicatedIp());
        QCOMPARE(sheets, 1);
        QCOMPARE(sheetCountry, QString("DE"));
        // The sheet's plan is made up for the purchase: its name joins the product and the chosen
        // country, its prices come from the service's offer, and its slug stays empty because the
        // country travels as a separate argument.
        QCOMPARE(sheetPlan.name, QString("Dedicated IP · Germany"));
        QCOMPARE(billing::amountDue(sheetPlan.prices, "yearly"), 60000.0);
        QVERIFY(sheetPlan.slug.isEmpty());
    }

    void closingTheWaitWithoutResultStillReloads() {
        AppState* app = signedIn("demo@tavovpn.co.tz");
        PlansScreenState state;
        state.setApp(app);
        wait(state.load());
        QSignalSpy toasts(&state, &PlansScreenState::toast);
        // Both spies are created after the first load, so the signals they count come from
        // follow() alone.
        QSignalSpy changed(&state, &PlansScreenState::changed);
        // An empty payment is how the view reports that the wait was closed without a result. It
        // gives no toast, neither good nor bad, but the payment may have changed meanwhile, so the
        // page loads again.
        connect(&state, &PlansScreenState::waitRequested, this,
                [&](const QString&, const PaymentInfo&, const QString&) { state.answerWait({}); });
        wait(state.follow("TV-ANY"));
        QCOMPARE(toasts.count(), 0);
        QVERIFY(changed.count() >= 2); // the reload
    }

    // The wait's words follow the method: the payment's own, else the one it was opened with.
    void waitWording_data() {
        // The method column is what the wait was opened with, paymentMethod what the payment
        // itself says. A payment's own method wins, an unset one leaves the first in force, and
        // with neither the wait speaks of the phone.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("paymentMethod");
        QTest::addColumn<bool>("bank");
        QTest::newRow("mobile money") << "mpesa"
                                      << "" << false;
        QTest::newRow("bank") << "bank"
                              << "" << true;
        QTest::newRow("the payment says bank") << ""
                                               << "bank" << true;
        QTest::newRow("the payment's method wins") << "bank"
                                                   << "airtel" << false;
        QTest::newRow("unknown: the phone prompt") << ""
                                                   << "" << false;
    }
    void waitWording() {
        QFETCH(QString, method);
        QFETCH(QString, paymentMethod);
        QFETCH(bool, bank);
        PaymentWaitState w;
        w.setProperty("reference", "TV-REF-1");
        w.setProperty("method", method);
        PaymentInfo payment;
        payment.status = "pending";
        // For an empty column the method is left unset. That is the "no method given" case, in
        // which the wait keeps the method it was opened with.
        if (!paymentMethod.isEmpty())
            payment.method = paymentMethod;
        w.setPayment(payment);
        QCOMPARE(w.isBank(), bank);
        QCOMPARE(w.title(),
                 bank ? QString("We are checking your transfer") : QString("Check your phone"));
        QCOMPARE(w.icon(), bank ? QString("account_balance") : QString("phone_iphone"));
        QCOMPARE(w.closeText(), bank ? QString("Close (we keep checking)")
                                     : QString("Close (it still counts when you pay)"));
        // This payment has no message, so the wait supplies its own words: they speak of the
        // transfer for a bank and of the PIN for mobile money.
        QVERIFY(w.message().contains(bank ? "transfer" : "PIN"));
        QCOMPARE(w.shownReference(), QString("TV-REF-1"));
        // The second payment brings a reference and a message of its own, and both take the place
        // of the wait's: TV-REF-2 instead of TV-REF-1, and the service's text instead of the
        // built-in one.
        PaymentInfo given;
        given.reference = "TV-REF-2";
        given.message = "From the service";
        w.setPayment(given);
        QCOMPARE(w.shownReference(), QString("TV-REF-2"));
        QCOMPARE(w.message(), QString("From the service"));
    }

    // A pending entry followed from the list: the wait learns its method from the entry.
    void followingAPendingEntryKnowsItsMethod() {
        PlansScreenState state;
        QVERIFY(state.setAnswer(R"({"pending": [
        {"reference": "TV-1", "status": "pending", "method": "mpesa"},
        {"reference": "TV-2", "status": "pending", "method": "bank"}]})"));
        QStringList methods;
        connect(&state, &PlansScreenState::waitRequested, this,
                [&](const QString&, const PaymentInfo&, const QString& method) {
                    methods << method;
                    state.answerWait({});
                });
        // Followed in the opposite order of the list, so the method must come from looking up the
        // reference and not from the position of the entry.
        wait(state.follow("TV-2"));
        wait(state.follow("TV-1"));
        // The list says mpesa for TV-1, but the payment passed along says bank. The payment is
        // asked first, so the third method is "bank".
        PaymentInfo first;
        first.method = "bank";
        wait(state.follow("TV-1", first)); // the payment's own first
        QCOMPARE(methods, (QStringList{"bank", "mpesa", "bank"}));
    }

    // Against the service: the bank transfer's wait speaks of the check and shows the reference.
    void bankPurchaseWaitsForTheCheck() {
        AppState* app = signedIn("demo@tavovpn.co.tz");
        PlansScreenState state;
        state.setApp(app);
        wait(state.load());
        QString waitMethod;
        PaymentInfo waitFirst;
        paysThroughSheets(state, app, [](PaySheetState* sheet) {
            // The method is changed by the fill function after the sheet has its options, as a
            // user would do it. No date is set, so the transfer goes out with the sheet's default
            // of today.
            sheet->setMethod("bank");
            sheet->setProperty("bank", "CRDB Bank");
            sheet->setProperty("payerName", "Neema Mushi");
            sheet->setProperty("bankReference", "FT-1");
        });
        connect(&state, &PlansScreenState::waitRequested, this,
                [&](const QString&, const PaymentInfo& first, const QString& method) {
                    waitFirst = first;
                    waitMethod = method;
                    // The page's wait is closed at once, as the test needs just the arguments it
                    // was opened with. The payment and the method are kept for the checks below.
                    state.answerWait({});
                });
        PayPlan pro;
        for (const PlanCardRow& c : state.cards())
            if (c.slug == "pro")
                pro = c.plan;
        wait(state.buy(pro));
        QCOMPARE(waitMethod, QString("bank"));
        // A new wait gets the payment alone, without the method or reference properties. That it
        // is a bank wait and shows a reference must then come from what the service answered.
        PaymentWaitState w;
        w.setApp(app);
        w.setPayment(waitFirst);
        QVERIFY(w.isBank());
        QVERIFY(!w.shownReference().isEmpty());
        QCOMPARE(w.shownReference(), waitFirst.reference);
    }

    // The service took the payment but said nothing of it: not a dismissal, not silence.
    void paymentTakenWithoutAPayment() {
        RawHttpServer raw;
        int plansCalls = 0;
        // The handler tells the calls apart by the action in the body. Plans are answered in full
        // and counted; the purchase gets a bare ok without a payment.
        raw.handler = [&](const RawHttpServer::Request& r) {
            const QString action = QJsonDocument::fromJson(r.body).object()["action"].toString();
            if (action == "plans") {
                ++plansCalls;
                return RawHttpServer::Answer(200, R"({"ok": true, "plans": [],
                "payment_methods": [{"id": "mpesa", "label": "M-Pesa"}]})");
            }
            return RawHttpServer::Answer(200, R"({"ok": true})");
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(raw.baseUrl())));
        PlansScreenState state;
        state.setApp(app);
        wait(state.load());
        // Filling in the phone is enough, because the one method offered, mpesa, is the sheet's
        // first choice.
        paysThroughSheets(
            state, app, [](PaySheetState* sheet) { sheet->setProperty("phone", "0754 123 456"); });
        int waits = 0;
        connect(&state, &PlansScreenState::waitRequested, this,
                [&](const QString&, const PaymentInfo&, const QString&) { ++waits; });
        QSignalSpy toasts(&state, &PlansScreenState::toast);
        // The plan is built by hand since the scripted answer lists none.
        wait(state.buy(billing::payPlan(
            readPlan(R"({"slug": "pro", "name": "Pro", "price_monthly": 10000})"))));
        // Without a payment there is no reference to follow, so no wait opens. The user still gets
        // one toast that is not an error, which a dismissed sheet would not give. The second plans
        // call is the reload after the first load above.
        QCOMPARE(waits, 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts[0][0].toString(), QString("Your payment was sent. We are checking it."));
        QCOMPARE(toasts[0][1].toBool(), false);
        QCOMPARE(plansCalls, 2); // and the page reloads
    }

    // A slow reload answered after a newer one changes nothing, answer or error.
    void olderReloadsAreDropped_data() {
        QTest::addColumn<int>("slowStatus");
        QTest::newRow("older answer") << 200;
        QTest::newRow("older error") << 503;
    }
    void olderReloadsAreDropped() {
        QFETCH(int, slowStatus);
        RawHttpServer raw;
        int calls = 0;
        raw.handler = [&](const RawHttpServer::Request&) {
            // The first call is answered after 800 ms and the later ones at once, so the answers
            // come back in the reverse order of the requests. The row decides whether the slow one
            // is a list with the plan "old" or a 503 error.
            if (++calls == 1) {
                RawHttpServer::Answer slow(
                    slowStatus, slowStatus == 200 ? R"({"ok": true, "plans": [{"slug": "old"}]})"
                                                  : R"({"ok": false, "message": "busy"})");
                slow.delayMs = 800;
                return slow;
            }
            return RawHttpServer::Answer(200, R"({"ok": true, "plans": [{"slug": "new"}]})");
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(raw.baseUrl())));
        PlansScreenState state;
        state.setApp(app);
        // Started without waiting, so that a second load can overtake it.
        startDetached(state.load(), lcApp, "slow plans");
        // The second load may start once the first request has reached the server. Otherwise the
        // order of arrival would be open, and the slow answer could go to the newer load.
        QTRY_COMPARE(calls, 1);
        wait(state.load());
        QCOMPARE(state.cards().value(0).slug, QString("new"));
        QTest::qWait(1200); // the older answer has come by now
        QCOMPARE(state.cards().value(0).slug, QString("new"));
        // The late 503 must not leave its message behind either, as the page shows newer data that
        // loaded well.
        QCOMPARE(state.error(), QString());
    }

    void failedLoadKeepsShownData() {
        // Nothing is expected to answer at this local address, so both loads in this test fail.
        AppState* app = f.make(QUrl("http://127.0.0.1:9/"));
        PlansScreenState state;
        state.setApp(app);
        wait(state.load());
        QVERIFY(!state.loaded());
        QVERIFY(!state.error().isEmpty());
        // Data is put in by hand after the failed load, which makes the page count as loaded. The
        // second failure must not take that back, so the plans stay visible when a refresh goes
        // wrong.
        QVERIFY(state.setAnswer(R"({"plans": []})"));
        wait(state.load());
        QVERIFY(state.loaded());
    }
};

// Unlike the guiless main of the page pieces test, this one sets up a GUI application when the
// test is built with Qt's GUI or widgets module.
QTEST_MAIN(TestPlansState)
#include "tst_plans_state.moc"
