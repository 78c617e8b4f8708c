// Plans, payments and their settlement, the dedicated IP and the inviter's reward.
#include "local_service.h"
#include "service_test_util.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Drives purchases through the service's billing calls and checks what they do to payments, plan
// end dates, dedicated addresses and inviter rewards. A test usually posts a purchase, moves its
// settlement time into the past with makeDue and then asks for its status; that question by the
// payer is what settles it. Direct SQL beside the running service prepares states and reads
// results that the API does not show. The four accounts and the database are shared and the slots
// run in the order they are declared, so plans, rewards and addresses carry over from one test to
// the next.
class TestServiceBilling : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Session tokens of the four demo accounts, filled once in initTestCase and used until the
    // end; no test here signs them out.
    QString demo_, free_, empty_, low_;

    // Changes the service's database while the service runs, through a writable connection
    // obtained for this one call. The values replace the question marks in order. A failed
    // statement is recorded as a test failure, but QVERIFY2 leaves only this helper and the
    // calling test runs on.
    void sql(const QString& statement, const QVariantList& binds = {}) {
        QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(statement));
    }
    // Reads one value straight from the database, past the API, so that looking at a payment does
    // not settle it.
    QVariant scalar(const QString& statement, const QVariantList& binds = {}) {
        return dbScalar(openServiceDb(fixture_.service.databasePath()), statement, binds);
    }
    // End of the plan in Unix seconds. 0 stands for a plan without an end date, and a missing row
    // or a NULL also reads as 0.
    qint64 expiresOf(const QString& email) {
        return scalar("SELECT plan_expires_at FROM accounts WHERE email = ?", {email}).toLongLong();
    }
    // The mobile-money payment's PIN prompt is answered now.
    void makeDue(const QString& reference) {
        // Puts the settlement time far in the past but leaves the payment pending. It completes or
        // fails at the owner's next status call, so a test has to make that call before it checks
        // the outcome.
        sql("UPDATE payments SET settles_at = 0 WHERE reference = ?", {reference});
    }
    // Posts to the billing endpoint in the default English. Tests that look at another language
    // call the client directly.
    const Reply billing(const QString& token, QJsonObject body) {
        return fixture_.api->post("billing", body, token);
    }
    // A complete, acceptable purchase of one month of Pro by mobile money. Tests change single
    // members of it, and refusals_data derives its faulty bodies from it.
    static QJsonObject mobile(const QString& phone = QStringLiteral("0754 123 456")) {
        return {{"action", "upgrade"},
                {"plan", "pro"},
                {"cycle", "monthly"},
                {"method", "mpesa"},
                {"phone", phone}};
    }
    // The same purchase by bank transfer. The day of payment is a parameter because the service
    // accepts it only within a range around today.
    static QJsonObject bank(const QString& paidOn) {
        return {{"action", "upgrade"},        {"plan", "pro"},
                {"cycle", "monthly"},         {"method", "bank"},
                {"bank_name", "CRDB Bank"},   {"payer_name", "Neema Mushi"},
                {"bank_reference", "FT2511"}, {"paid_on", paidOn}};
    }
    // Today's date in Tanzania, three hours ahead of UTC, moved by a number of days. At 22:30 UTC
    // on the 6th it is already the 7th there, so day(0) gives the 7th and day(-60) counts back
    // from that.
    static QString day(int offset) {
        return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().addDays(offset).toString(
            Qt::ISODate);
    }
    // Decides a payment as an operator would: runs the service's program a second time on the same
    // database with an approve or reject option. Returns its exit code, which is 0 when the
    // decision was made and 1 when it was refused, or -1 if the program does not finish within 15
    // seconds.
    int decide(const QString& option, const QString& reference) {
        QProcess p;
        p.start(TAVOVPN_SERVICE_EXE_FOR_TESTS,
                {"--db", fixture_.service.databasePath(), "--" + option, reference});
        if (!p.waitForFinished(15000))
            return -1;
        return p.exitCode();
    }

private slots:
    // Signs in all four accounts at the start, so that the tests can use the tokens without a
    // login of their own.
    void initTestCase() {
        QVERIFY2(fixture_.start({"demo", "free", "empty", "low"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
        empty_ = fixture_.token("empty");
        low_ = fixture_.token("low");
    }

    // Checks the plans page before later tests change plans and addresses: the free account must
    // still be on the free plan here, which overlappingPollsSettleOnce ends by rewarding it.
    void plansAnswer() {
        const Reply r = billing(demo_, {{"action", "plans"}});
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["current"]["plan"].toString(), QString("pro"));
        QCOMPARE(r.json["current"]["is_trial"], QJsonValue(false));
        QVERIFY(r.json["current"]["expires_at"].toString().contains(' '));
        // Keyed by slug so that the checks do not depend on the order of the list. The size check
        // that follows also fails if two plans share a slug, since the later would replace the
        // earlier.
        QHash<QString, QJsonObject> plans;
        for (const QJsonValue& p : r.json["plans"].toArray())
            plans.insert(p["slug"].toString(), p.toObject());
        QCOMPARE(plans.keys().size(), 3);
        QCOMPARE(plans["free"]["price_monthly"].toInt(), 0);
        QVERIFY(!plans["free"].contains("price_monthly_usd"));
        QCOMPARE(plans["pro"]["price_weekly"].toInt(), 3000);
        QCOMPARE(plans["pro"]["price_monthly"].toInt(), 10000);
        QCOMPARE(plans["pro"]["price_yearly"].toInt(), 100000);
        QCOMPARE(plans["pro"]["popular"], QJsonValue(true));
        QVERIFY(plans["pro"]["price_monthly_usd"].toDouble() > 0);
        // Prices that a plan does not offer are left out and not sent as 0, so the keys themselves
        // must be absent.
        QVERIFY(!plans["business"].contains("price_yearly"));
        QVERIFY(!plans["business"].contains("price_weekly"));
        QVERIFY(plans["pro"]["features"].toArray().size() > 0);
        QVERIFY(plans["pro"]["features"][0]["included"].isBool());

        QStringList methods;
        for (const QJsonValue& m : r.json["payment_methods"].toArray())
            methods << m["id"].toString();
        // Compares the whole list, so the order in which the payment methods are offered is fixed
        // as well as the set.
        QCOMPARE(methods, (QStringList{"mpesa", "mixx", "airtel", "halopesa", "azampesa", "bank"}));
        QVERIFY(r.json["banks"].toArray().contains(QJsonValue("CRDB Bank")));
        QVERIFY(!r.json["bank_instructions"].toString().isEmpty());
        const QJsonObject ip = r.json["dedicated_ip"].toObject();
        QVERIFY(ip["countries"].isObject());
        QCOMPARE(ip["countries"]["DE"].toString(), QString("Germany"));
        // The map itself carries the display order (the text's, which a parsed object loses);
        // no second member says it.
        QStringList display;
        QSqlQuery order(openServiceDb(fixture_.service.databasePath()));
        QVERIFY(order.exec("SELECT code FROM dedicated_ip_countries ORDER BY sort"));
        while (order.next())
            display << order.value(0).toString();
        // QJsonObject sorts its keys, so the order sent can only be seen in the raw text. The
        // search expects compact JSON, without a blank after the colon.
        const qsizetype at = r.raw.indexOf("\"countries\":{");
        QVERIFY(at >= 0);
        // Cuts from the key to the first closing brace. That is the end of the map, because its
        // values are plain texts with no object inside.
        const QString map = QString::fromUtf8(r.raw.mid(at, r.raw.indexOf('}', at) - at));
        QStringList sent;
        // Picks out two capital letters in quotes followed by a colon. From a text such as
        // "DE":"Germany" it takes DE; the key countries itself does not fit, being longer and in
        // small letters.
        for (const auto& m : QRegularExpression("\"([A-Z]{2})\":").globalMatch(map))
            sent << m.captured(1);
        QCOMPARE(sent, display);
        // If the display order happened to be alphabetical, a sorted map would pass the comparison
        // above too. The two orders must differ for that check to mean anything.
        QStringList sorted = display;
        sorted.sort();
        QVERIFY(sorted != display); // the seeded order is not the alphabet's
        QVERIFY(!ip.contains("country_order"));
        QCOMPARE(ip["mine"].toArray().size(), 1);
        QCOMPARE(ip["mine"][0]["ip"].toString(), QString("192.0.2.130"));
        QVERIFY(ip["price_monthly"].toInt() > 0);

        const Reply sw = fixture_.api->post("billing", {{"action", "plans"}}, demo_, "sw");
        QCOMPARE(sw.json["dedicated_ip"]["countries"]["DE"].toString(), QString("Ujerumani"));
        // The current plan is that of the token's account, not a fixed part of the page.
        QCOMPARE(billing(free_, {{"action", "plans"}}).json["current"]["plan"].toString(),
                 QString("free"));
    }

    // Every refusal comes before a payment is made.
    void refusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        // Returns a changed copy, so the two base bodies stay intact for the next row. An
        // undefined value removes the member, which is how the rows for missing fields are made.
        auto with = [](QJsonObject b, const QString& key, const QJsonValue& v) {
            if (v.isUndefined())
                b.remove(key);
            else
                b.insert(key, v);
            return b;
        };
        const QJsonObject m = mobile();
        const QJsonObject b = bank(day(0));
        QTest::newRow("business") << with(m, "plan", "business") << "business_web";
        QTest::newRow("free plan") << with(m, "plan", "free") << "plan";
        QTest::newRow("unknown plan") << with(m, "plan", "gold") << "plan";
        // Both the plan and the cycle are unsuitable here. The answer must be about the plan,
        // because Business cannot be bought this way in any cycle.
        QTest::newRow("no weekly business")
            << with(with(m, "plan", "business"), "cycle", "weekly") << "business_web";
        QTest::newRow("unknown cycle") << with(m, "cycle", "daily") << "cycle";
        QTest::newRow("unknown method") << with(m, "method", "paypal") << "method";
        // A missing member and an unknown value are told apart: leaving out the method gives
        // "invalid", while a method that is not offered gives "method". The phone rows follow the
        // same pattern.
        QTest::newRow("method missing") << with(m, "method", QJsonValue::Undefined) << "invalid";
        QTest::newRow("phone missing") << with(m, "phone", QJsonValue::Undefined) << "invalid";
        QTest::newRow("phone short") << with(m, "phone", "0754 1234") << "phone";
        QTest::newRow("phone letters") << with(m, "phone", "0754 ABC 456") << "phone";
        QTest::newRow("phone long") << with(m, "phone", QString(21, '1')) << "phone";
        QTest::newRow("unknown bank") << with(b, "bank_name", "Bank of Nowhere") << "bank";
        // The rows from here on start from the bank body, since these fields matter for a transfer
        // only.
        QTest::newRow("payer blank") << with(b, "payer_name", "   ") << "invalid";
        QTest::newRow("payer long") << with(b, "payer_name", QString(81, 'a')) << "invalid";
        QTest::newRow("reference long") << with(b, "bank_reference", QString(41, '7')) << "invalid";
        QTest::newRow("note long") << with(b, "note", QString(301, 'n')) << "invalid";
        // Just outside the range on both sides: bankWaitsForTheOperator pays with a date 60 days
        // back and is accepted, while 62 days back and two days ahead are refused.
        QTest::newRow("paid 62 days ago") << with(b, "paid_on", day(-62)) << "paid_on";
        QTest::newRow("paid in two days") << with(b, "paid_on", day(2)) << "paid_on";
        QTest::newRow("paid_on not a date") << with(b, "paid_on", "7/3/2025") << "paid_on";
        // The form is right but February has no 30th, so the date must be checked against the
        // calendar and not only by its pattern.
        QTest::newRow("paid_on impossible") << with(b, "paid_on", "2025-02-30") << "paid_on";
        QTest::newRow("request id short") << with(m, "request_id", "abc") << "invalid";
        // Long enough, unlike the row above, and refused for the semicolon. The hyphens in the id
        // used by repeatedRequestAnswersTheFirstPayment are accepted.
        QTest::newRow("request id odd") << with(m, "request_id", "abcdefgh;1") << "invalid";
        const QJsonObject ip{{"action", "dedicated_ip"},
                             {"country", "DE"},
                             {"cycle", "monthly"},
                             {"method", "mpesa"},
                             {"phone", "0754 123 456"}};
        QTest::newRow("ip: unknown country") << with(ip, "country", "XX") << "country";
        // Weekly is a cycle that Pro can be bought for, but a dedicated address cannot.
        QTest::newRow("ip: weekly") << with(ip, "cycle", "weekly") << "cycle";
    }
    // Counts the payments before and after the call. The row passes only if the refusal has the
    // right code, is a 4xx answer and has left the table as long as it was.
    void refusals() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const qint64 before = scalar("SELECT COUNT(*) FROM payments").toLongLong();
        const Reply r = billing(demo_, body);
        QVERIFY2(!r.ok(), r.raw);
        QCOMPARE(r.code(), code);
        QVERIFY(r.status >= 400 && r.status < 500);
        QCOMPARE(scalar("SELECT COUNT(*) FROM payments").toLongLong(), before);
    }

    // Marks the account's address as unconfirmed in the database, since the API calls used here
    // only go the other way. The mark is set back at the end because later tests pay with this
    // account.
    void unconfirmedEmailCannotPay() {
        sql("UPDATE accounts SET email_verified = 0 WHERE email = 'low@tavovpn.co.tz'");
        const Reply r = billing(low_, mobile());
        QCOMPARE(r.code(), QString("email_unverified"));
        sql("UPDATE accounts SET email_verified = 1 WHERE email = 'low@tavovpn.co.tz'");
    }

    // The one test that waits for a payment to settle by the clock. It sees the payment pending,
    // then listed on the plans page, and then completed with the plan extended.
    void mobileMoneyCompletesAndExtendsThePlan() {
        const qint64 before = expiresOf("demo@tavovpn.co.tz");
        const Reply r = billing(demo_, mobile());
        QVERIFY2(r.ok(), r.raw);
        const QJsonObject p = r.json["payment"].toObject();
        QCOMPARE(p["status"].toString(), QString("pending"));
        QCOMPARE(p["amount"].toInt(), 10000);
        // The message repeats the number as it was typed, blanks included, so that the payer
        // recognises it.
        QVERIFY(p["message"].toString().contains("0754 123 456"));
        const QString ref = p["reference"].toString();
        QVERIFY(ref.size() >= 20);
        // Still pending before its time; listed on the plans page meanwhile.
        QCOMPARE(billing(demo_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("pending"));
        bool listed = false;
        for (const QJsonValue& e : billing(demo_, {{"action", "plans"}}).json["pending"].toArray())
            // With its method, so that following it from the list words the wait for it.
            listed = listed || (e["reference"].toString() == ref &&
                                e["method"].toString() == QLatin1String("mpesa"));
        QVERIFY(listed);

        // The real timing (a few seconds) once, unaided.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Each round is a status call, which both asks for the state and gives the service
                // the occasion to settle. The wait ends at the first "completed", or fails after
                // 15 seconds.
                return billing(demo_, {{"action", "status"}, {"reference", ref}})
                           .json["payment"]["status"]
                           .toString() == QLatin1String("completed");
            },
            15000));
        // The month is added to the end the plan already had, not to the time of payment: 30 days
        // are 2,592,000 seconds more than before, to the second.
        QCOMPARE(expiresOf("demo@tavovpn.co.tz"), before + 30 * 24 * 3600);
        QVERIFY(!billing(demo_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["message"]
                     .toString()
                     .isEmpty());
    }

    // Uses the number that the service treats as declined, here with blanks around it, so it must
    // be trimmed before it is recognised. The purchase itself is accepted and fails only when it
    // settles, and the plan keeps its end date.
    void declinedNumberFails() {
        const qint64 before = expiresOf("demo@tavovpn.co.tz");
        const Reply r = billing(demo_, mobile(" 0700 000 000 "));
        QVERIFY2(r.ok(), r.raw);
        const QString ref = r.json["payment"]["reference"].toString();
        makeDue(ref);
        const Reply s = billing(demo_, {{"action", "status"}, {"reference", ref}});
        QCOMPARE(s.json["payment"]["status"].toString(), QString("failed"));
        QCOMPARE(expiresOf("demo@tavovpn.co.tz"), before);
    }

    // A transfer is settled by an operator's decision and not by time. The decision is made in a
    // separate process, and the running service must report it at the next status call because
    // both work on the same database.
    void bankWaitsForTheOperator() {
        const qint64 before = expiresOf("demo@tavovpn.co.tz");
        // 60 days back is still within the accepted range. The note is sent with blanks at both
        // ends and must be stored without them.
        QJsonObject body = bank(day(-60));
        body.insert("note", "  paid at the Kariakoo branch ");
        const Reply r = billing(demo_, body);
        QVERIFY2(r.ok(), r.raw);
        const QString ref = r.json["payment"]["reference"].toString();
        QCOMPARE(scalar("SELECT note FROM payments WHERE reference = ?", {ref}).toString(),
                 QString("paid at the Kariakoo branch"));
        makeDue(ref); // no effect on a bank payment
        QCOMPARE(billing(demo_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("pending"));
        // An unknown reference gives exit code 1, the same as a payment that has already been
        // decided.
        QCOMPARE(decide("approve-payment", "TV-NOSUCHPAYMENT"), 1);
        QCOMPARE(decide("approve-payment", ref), 0);
        QCOMPARE(billing(demo_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("completed"));
        QCOMPARE(expiresOf("demo@tavovpn.co.tz"), before + 30 * 24 * 3600);
        // Decided once: neither a second approval nor a rejection changes it.
        QCOMPARE(decide("approve-payment", ref), 1);
        QCOMPARE(decide("reject-payment", ref), 1);
        QCOMPARE(expiresOf("demo@tavovpn.co.tz"), before + 30 * 24 * 3600);

        // Rejection needs a payment of its own, because the first one is already completed and can
        // no longer be changed.
        const Reply other = billing(demo_, bank(day(0)));
        const QString rejected = other.json["payment"]["reference"].toString();
        QCOMPARE(decide("reject-payment", rejected), 0);
        QCOMPARE(billing(demo_, {{"action", "status"}, {"reference", rejected}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("failed"));
    }

    // A client that got no answer may send its purchase again with the same request id. It must
    // get the first payment back and not be charged twice, even if the rest of the body has
    // changed.
    void repeatedRequestAnswersTheFirstPayment() {
        QJsonObject body = mobile();
        body.insert("request_id", "retry-0001-abcdef");
        const Reply first = billing(demo_, body);
        QVERIFY2(first.ok(), first.raw);
        body.insert("phone", "0655 000 111"); // whatever the repeat says
        const Reply again = billing(demo_, body);
        QVERIFY2(again.ok(), again.raw);
        QCOMPARE(again.json["payment"]["reference"], first.json["payment"]["reference"]);
        // Counted before the other account uses the same id, since the query does not ask whose
        // payment it is and would then find two.
        QCOMPARE(scalar("SELECT COUNT(*) FROM payments WHERE request_id = ?", {"retry-0001-abcdef"})
                     .toInt(),
                 1);
        // Another account may use the same id for a payment of its own.
        const Reply theirs = billing(free_, body);
        QVERIFY2(theirs.ok(), theirs.raw);
        QVERIFY(theirs.json["payment"]["reference"] != first.json["payment"]["reference"]);
    }

    // For another account's payment and for an invented reference the answer is the same 404, so a
    // caller cannot find out which references exist.
    void otherAccountsReferenceIsUnknown() {
        const QString ref = billing(demo_, mobile()).json["payment"]["reference"].toString();
        const Reply r = billing(free_, {{"action", "status"}, {"reference", ref}});
        QCOMPARE(r.status, 404);
        QCOMPARE(r.code(), QString("payment_not_found"));
        QCOMPARE(billing(free_, {{"action", "status"}, {"reference", "TV-GUESS"}}).status, 404);
        // ...and settles nothing of the owner's.
        makeDue(ref);
        billing(free_, {{"action", "status"}, {"reference", ref}});
        // Read from the table on purpose. A status call by the owner would settle the payment,
        // which is due by now, and hide whether the stranger's call had done so.
        QCOMPARE(scalar("SELECT status FROM payments WHERE reference = ?", {ref}).toString(),
                 QString("pending"));
    }

    // Many polls in flight at once settle the payment, the plan and the reward once.
    void overlappingPollsSettleOnce() {
        // Juma (free) invited Rehema; Rehema's first payment rewards Juma once.
        sql("UPDATE accounts SET referred_by = (SELECT id FROM accounts WHERE email = "
            "'free@tavovpn.co.tz') WHERE email = 'empty@tavovpn.co.tz'");
        // The payer had no invitation reward yet, so this payment is the one that counts for the
        // inviter set just above.
        const Reply r = billing(empty_, mobile());
        QVERIFY2(r.ok(), r.raw);
        const QString ref = r.json["payment"]["reference"].toString();
        makeDue(ref);
        // Taken before the polls go out, so that it is the earliest moment the plan can start
        // from. The end dates are compared with it below.
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        QList<QNetworkReply*> replies;
        for (int i = 0; i < 8; ++i) {
            // The request is built by hand because the client's post waits for its answer, which
            // would send the polls one after another. Posting through its network manager returns
            // at once and leaves all eight open together.
            QNetworkRequest req(fixture_.service.baseUrl().resolved(QUrl("api/billing")));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            req.setRawHeader("Authorization", "Bearer " + empty_.toLatin1());
            replies << fixture_.api->nam().post(
                req, QJsonDocument(QJsonObject{{"action", "status"}, {"reference", ref}}).toJson());
        }
        // Runs the event loop, without which no reply could finish, until all are done or the
        // default time limit is reached.
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(replies.begin(), replies.end(),
                               [](QNetworkReply* x) { return x->isFinished(); });
        }));
        for (QNetworkReply* x : replies) {
            const QJsonObject o = QJsonDocument::fromJson(x->readAll()).object();
            // Whichever poll does the settling, all eight must report the finished payment,
            // including those that came while it was being settled.
            QCOMPARE(o["payment"]["status"].toString(), QString("completed"));
            x->deleteLater();
        }
        const qint64 expires = expiresOf("empty@tavovpn.co.tz");
        // 30 days from the start, with 5 seconds of room for the calls. Settling twice would give
        // 60 days and fall far outside.
        QVERIFY(expires >= start + 30 * 24 * 3600 && expires <= start + 30 * 24 * 3600 + 5);
        QCOMPARE(scalar("SELECT COUNT(*) FROM invite_payment_rewards").toInt(), 1);
        const qint64 inviter = expiresOf("free@tavovpn.co.tz");
        // The inviter was on the free plan, so the reward runs from now like a fresh month and
        // falls in the same range as the payer's plan.
        QVERIFY(inviter >= start + 30 * 24 * 3600 && inviter <= start + 30 * 24 * 3600 + 5);
        QCOMPARE(fixture_.api->post("account", {}, free_).json["plan"]["id"].toString(),
                 QString("pro_monthly"));
        // Juma's invitation overview counts the payment.
        const QJsonObject overview =
            fixture_.api->post("rewards", {{"action", "overview"}}, free_).json;
        bool listed = false;
        // Looks for the friend by the shortened name that the overview shows. The entry must be
        // marked as rewarded and name the 30 days; if it is not found, the flag stays false and
        // the whole overview is printed.
        for (const QJsonValue f : overview["friends"].toArray())
            if (f["name"].toString() == QLatin1String("Rehema S."))
                listed = f["status"] == QLatin1String("rewarded") && f["reward_days"].toInt() == 30;
        QVERIFY2(listed, QJsonDocument(overview).toJson().constData());

        // A second payment by the same friend rewards nothing more.
        const QString second = billing(empty_, mobile()).json["payment"]["reference"].toString();
        makeDue(second);
        QCOMPARE(billing(empty_, {{"action", "status"}, {"reference", second}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("completed"));
        // The inviter's end date must not move, while the payer's own plan gains another 30 days
        // on top of the first.
        QCOMPARE(expiresOf("free@tavovpn.co.tz"), inviter);
        QCOMPARE(expiresOf("empty@tavovpn.co.tz"), expires + 30 * 24 * 3600);
    }

    // Buys an address for a year and settles it. The purchase must give the account exactly one
    // address, named after its country, and must leave the plan's end date at 0.
    void dedicatedIpIsSetUp() {
        const Reply r = billing(low_, {{"action", "dedicated_ip"},
                                       {"country", "DE"},
                                       {"cycle", "yearly"},
                                       {"method", "airtel"},
                                       {"phone", "0688 555 444"}});
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["payment"]["amount"].toInt(), 60000);
        const QString ref = r.json["payment"]["reference"].toString();
        makeDue(ref);
        QCOMPARE(billing(low_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("completed"));
        const QJsonArray mine =
            billing(low_, {{"action", "plans"}}).json["dedicated_ip"]["mine"].toArray();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0]["name"].toString(), QString("Germany"));
        QVERIFY(mine[0]["ip"].toString().startsWith("198.51.100."));
        // The plan itself is untouched.
        QCOMPARE(expiresOf("low@tavovpn.co.tz"), 0);
    }

    // Hides the yearly Pro row by giving it another id and cycle, then buys a year. The payment is
    // never made due here, so the test is about the price alone.
    void yearlyWithoutAYearlyRowCostsTwelveMonths() {
        // Pro's yearly row taken away: the price is twelve months, and the plan runs a year.
        sql("UPDATE plans SET id = 'pro_yearly_off', cycle = 'none' WHERE id = 'pro_yearly'");
        QJsonObject body = mobile();
        body.insert("cycle", "yearly");
        const Reply r = billing(low_, body);
        // Put back before the first check, since a failing check leaves the test at once and would
        // keep the row hidden from the tests after it.
        sql("UPDATE plans SET id = 'pro_yearly', cycle = 'yearly' WHERE id = 'pro_yearly_off'");
        QVERIFY2(r.ok(), r.raw);
        // Twelve times the monthly 10000, and not the 100000 that the yearly row asks.
        QCOMPARE(r.json["payment"]["amount"].toInt(), 120000);
    }

    // A friend's first payment adds the reward to the inviter's own plan: a paid plan keeps its
    // kind and gains the days; only an inviter without one starts Pro monthly.
    void rewardKeepsTheInvitersPlan_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("daysLeft"); // negative: ended that many days ago
        QTest::addColumn<QString>("planAfter");
        QTest::addColumn<int>("daysLeftAfter");
        // Time left on a paid plan is kept and the reward added to it: 365 + 30 = 395 days, and
        // likewise 230 and 33 in the next two rows.
        QTest::newRow("Business with a year left") << "business" << 365 << "business" << 395;
        QTest::newRow("Pro yearly") << "pro_yearly" << 200 << "pro_yearly" << 230;
        QTest::newRow("Pro weekly") << "pro_weekly" << 3 << "pro_weekly" << 33;
        QTest::newRow("free") << "free" << 0 << "pro_monthly" << 30;
        // An ended plan counts as none: the 30 days run from now, not from the old end, which
        // would give only 20.
        QTest::newRow("Pro that ended") << "pro_monthly" << -10 << "pro_monthly" << 30;
    }
    // Sets up the inviter's plan as the row says, makes the friend's payment count as a first one
    // again and lets it settle. The inviter's plan and end date are then read from the database.
    void rewardKeepsTheInvitersPlan() {
        QFETCH(QString, plan);
        QFETCH(int, daysLeft);
        QFETCH(QString, planAfter);
        QFETCH(int, daysLeftAfter);
        // Base for both the plan written before the payment and the end expected after it. A row
        // with 0 days left writes 0 as the end date, meaning none, and not the present moment.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 day = 24 * 3600;
        // Zawadi invites Rehema, whose payment is her first.
        sql("UPDATE accounts SET plan_id = ?, plan_expires_at = ?, plan_is_trial = 0 "
            "WHERE email = 'low@tavovpn.co.tz'",
            {plan, daysLeft == 0 ? QVariant(qint64(0)) : QVariant(now + daysLeft * day)});
        // overlappingPollsSettleOnce and the earlier rows have already rewarded a payment by this
        // friend. Without removing that record, and clearing the marks on the account in the next
        // statement, no further reward would be due.
        sql("DELETE FROM invite_payment_rewards WHERE invitee_id = "
            "(SELECT id FROM accounts WHERE email = 'empty@tavovpn.co.tz')");
        sql("UPDATE accounts SET referred_by = (SELECT id FROM accounts WHERE email = "
            "'low@tavovpn.co.tz'), referral_paid_at = NULL, referral_reward_days = 0 "
            "WHERE email = 'empty@tavovpn.co.tz'");
        const QString ref = billing(empty_, mobile()).json["payment"]["reference"].toString();
        QVERIFY(!ref.isEmpty());
        makeDue(ref);
        QCOMPARE(billing(empty_, {{"action", "status"}, {"reference", ref}})
                     .json["payment"]["status"]
                     .toString(),
                 QString("completed"));
        QCOMPARE(
            scalar("SELECT plan_id FROM accounts WHERE email = 'low@tavovpn.co.tz'").toString(),
            planAfter);
        const qint64 expires = expiresOf("low@tavovpn.co.tz");
        // For the first row this is now plus 395 days. The settlement happens a little after now
        // was read, so up to 5 seconds more are allowed where the reward starts from the present.
        const qint64 expected = now + daysLeftAfter * day;
        QVERIFY2(expires >= expected && expires <= expected + 5,
                 qPrintable(QString::number((expires - now) / double(day))));
    }

    // A country with no free address refuses the purchase; one bought just before the last
    // address went stays pending with its reason, the account still answers, and the payment
    // settles once an address frees up. Germany shares its pool with South Africa and the UK.
    void soldOutDedicatedIp() {
        // Bought by two accounts in turn: first while an address is free, then when none is left.
        const QJsonObject buy{{"action", "dedicated_ip"},
                              {"country", "DE"},
                              {"cycle", "monthly"},
                              {"method", "mpesa"},
                              {"phone", "0754 123 456"}};
        // Accepted while the pool still has room, but not settled yet, so no address is held for
        // it when the pool runs out.
        const Reply accepted = billing(free_, buy);
        QVERIFY2(accepted.ok(), accepted.raw);
        const QString ref = accepted.json["payment"]["reference"].toString();
        // Someone else takes every address of the pool (through the UK).
        const qint64 far = QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
        // Fills the pool one address at a time. OR IGNORE passes over an address that already has
        // an owner and would clash, so the loop need not know which ones are taken.
        for (int host = 130; host < 255; ++host)
            sql("INSERT OR IGNORE INTO dedicated_ips (account_id, country, ip, expires_at) VALUES "
                "((SELECT id FROM accounts WHERE email = 'demo@tavovpn.co.tz'), 'GB', ?, ?)",
                {QStringLiteral("198.51.100.%1").arg(host), far});

        // With the pool empty a new purchase is turned down with 409 at once, before the buyer is
        // asked for money.
        const Reply refused = billing(empty_, buy);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.code(), QString("sold_out"));

        makeDue(ref);
        // The earlier payment is due but cannot be fulfilled. It must neither fail nor complete:
        // it stays pending, and its message names the country concerned.
        const Reply waiting = billing(free_, {{"action", "status"}, {"reference", ref}});
        QVERIFY2(waiting.ok(), waiting.raw);
        QCOMPARE(waiting.json["payment"]["status"].toString(), QString("pending"));
        QVERIFY2(waiting.json["payment"]["message"].toString().contains("Germany"), waiting.raw);
        // A payment that cannot settle must not block the rest, so the account and the plans page
        // are asked for while it is still waiting.
        QVERIFY2(fixture_.api->post("account", {}, free_).ok(), "the account still answers");
        QVERIFY2(billing(free_, {{"action", "plans"}}).ok(), "billing still answers");

        // One address frees up: the next poll settles the payment with it.
        sql("DELETE FROM dedicated_ips WHERE ip = '198.51.100.200'");
        // Only the address just removed is free, so the payment must complete with exactly that
        // one, and its message must show it.
        const Reply done = billing(free_, {{"action", "status"}, {"reference", ref}});
        QCOMPARE(done.json["payment"]["status"].toString(), QString("completed"));
        QVERIFY2(done.json["payment"]["message"].toString().contains("198.51.100.200"), done.raw);
        // Gives back the addresses the loop took, so that a test added after this one finds room
        // in the pool again.
        sql("DELETE FROM dedicated_ips WHERE country = 'GB'");
    }

    // A database from before payments were kept gains their tables and the offers.
    void olderDatabaseGainsBilling() {
        // Works on a database of its own in a temporary directory, so the shared service and its
        // data are not touched. The directory and the file go when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath("old.db");
        {
            // A first run creates the database with its tables and demo data. It is stopped before
            // the file is altered, and the block ends its lifetime.
            LocalService first({"--db", path});
            QVERIFY(first.start());
            QVERIFY(first.stop());
        }
        {
            QSqlDatabase db = openServiceDb(path, true);
            QSqlQuery q(db);
            for (const char* table : {"invite_payment_rewards", "dedicated_ips", "payments",
                                      "dedicated_ip_countries", "plan_features", "plan_offers"})
                QVERIFY(q.exec(QStringLiteral("DROP TABLE %1").arg(table)));
            // Together with the dropped tables this makes the file look like one from schema
            // version 2, so that the next start has something to upgrade.
            QVERIFY(q.exec("UPDATE meta SET value = '2' WHERE key = 'schema_version'"));
            // Closed before the second service starts, so that no connection of the test is open
            // on the file while the tables are created again.
            db.close();
        }
        LocalService second({"--db", path});
        QVERIFY(second.start());
        // The fixture's client talks to the shared service, so this one needs its own client and
        // its own sign-in.
        Api api(second.baseUrl());
        const QString token = api.login("free@tavovpn.co.tz", "free12345");
        const Reply plans = api.post("billing", {{"action", "plans"}}, token);
        QVERIFY2(plans.ok(), plans.raw);
        QCOMPARE(plans.json["plans"].toArray().size(), 3);
        // Listing the plans shows that the offers are back; a purchase also needs the payments
        // table, so it shows that a payment can be written.
        QVERIFY2(api.post("billing", mobile(), token).ok(), "a payment");
    }
};

// The tests need an event loop for the network calls and the helper process, but no window system.
// The include below brings in the moc output that a Q_OBJECT class in a source file requires.
QTEST_GUILESS_MAIN(TestServiceBilling)
#include "tst_service_billing.moc"
