// The link check and the scam-number check: verdicts from the address alone, Tanzanian numbers
// in every usual spelling, reports that count once per account, and bounded inputs.
#include "local_service.h"
#include "service_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Posts to the link-check and scam-lookup endpoints of a locally started service and compares the
// JSON replies with expected ones. The tests share one service and one database from initTestCase
// on; only the last test starts services of its own. A table-driven test takes each row from the
// _data function of the same name, posts it and compares the reply. Reports change stored counts
// and Qt Test runs slots in declaration order, so the plain number lookups must stay ahead of the
// tests that add reports.
class TestServiceTools : public QObject {
    Q_OBJECT

    ServiceFixture fixture_;
    // Session tokens for two accounts, filled once by initTestCase. Reporting needs one; link
    // checks and plain lookups also work without, and most calls here leave it out.
    QString demo_, free_;

    // Joins the reasons into one text, so a test can search them without knowing their order or
    // number. A missing or empty array gives an empty string, which linkVerdicts treats as a
    // failure.
    static QString reasons(const Reply& r) {
        QStringList out;
        for (const QJsonValue& v : r.json["reasons"].toArray())
            out << v.toString();
        return out.join(QStringLiteral(" | "));
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so no test has to cope
    // with a service that did not start or a token that was not fetched.
    void initTestCase() {
        QVERIFY2(fixture_.start({"demo", "free"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
    }

    // Fills the table that linkVerdicts reads one row at a time. Values must be streamed in the
    // order and types of the columns. An empty mentions list leaves the wording of the reasons
    // open.
    void linkVerdicts_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("mentions"); // each in one of the reasons
        QTest::addColumn<int>("reports");

        QTest::newRow("bank's own site")
            << "https://www.crdbbank.co.tz/en/personal"
            << "safe"
            << "www.crdbbank.co.tz" << QStringList{"No warning signs found"} << 0;
        // The host is expected in lower case and without the path, even though the input has no
        // scheme to mark where the host begins.
        QTest::newRow("no scheme, upper case") << "NMBBANK.CO.TZ/Huduma"
                                               << "safe"
                                               << "nmbbank.co.tz" << QStringList{} << 0;
        // The path contains "login", but over https that is no warning sign. The http rows further
        // down show the same kind of path turning the verdict to caution.
        QTest::newRow("real site on https login") << "https://www.tra.go.tz/index.php/login"
                                                  << "safe"
                                                  << "www.tra.go.tz" << QStringList{} << 0;
        // A short brand name standing alone in a foreign domain is too common to count as
        // imitation. With an addition such as "-tz" it does count, as the row "short name dressed
        // up" shows.
        QTest::newRow("short name elsewhere") << "https://www.nbc.com/news"
                                              << "safe"
                                              << "www.nbc.com" << QStringList{} << 0;
        // Both "travel" and "extra" contain the letters "tra", so a plain substring search for
        // that short name would raise a false alarm here.
        QTest::newRow("short name inside a word") << "https://travel.example.com/extra"
                                                  << "safe"
                                                  << "travel.example.com" << QStringList{} << 0;
        // The bank's full domain is only the leading labels here; the domain that decides who owns
        // the site is the part at the end, secure-login.com. Both the brand and its real domain
        // must appear in the reasons.
        QTest::newRow("bank name before another domain")
            << "crdbbank.co.tz.secure-login.com/verify"
            << "danger"
            << "crdbbank.co.tz.secure-login.com" << QStringList{"CRDB Bank", "crdbbank.co.tz"} << 0;
        QTest::newRow("digit added") << "https://crdb0.com"
                                     << "danger"
                                     << "crdb0.com" << QStringList{"CRDB Bank"} << 0;
        // The letters "rn" look like "m" in many fonts, so "nrnb" reads as "nmb". A comparison of
        // the raw letters would miss it.
        QTest::newRow("rn for m") << "nrnb.co.tz"
                                  << "danger"
                                  << "nrnb.co.tz" << QStringList{"NMB Bank"} << 0;
        QTest::newRow("hyphenated extras") << "https://m-pesa-bonus.com/claim"
                                           << "danger"
                                           << "m-pesa-bonus.com" << QStringList{"M-Pesa"} << 0;
        QTest::newRow("digit for letter") << "https://a1rtelmoney.net"
                                          << "danger"
                                          << "a1rtelmoney.net" << QStringList{"Airtel Money"} << 0;
        QTest::newRow("short name dressed up") << "nbc-tz.online"
                                               << "danger"
                                               << "nbc-tz.online" << QStringList{"NBC Bank"} << 0;
        // Two separate reasons are wanted: the borrowed government ending and the imitated name.
        // Either label alone in the reply fails the row.
        QTest::newRow("government suffix borrowed")
            << "https://tra.go.tz.refund-portal.com/"
            << "danger"
            << "tra.go.tz.refund-portal.com" << QStringList{"government", "TRA"} << 0;
        QTest::newRow("reported domain")
            << "http://pay.zawadi-yako-leo.top/"
            << "danger"
            << "pay.zawadi-yako-leo.top" << QStringList{"reported for fraud"} << 14;
        // A stored report and an imitated name are independent findings. One must not hide the
        // other, and the count of 11 still comes back beside the look-alike reason.
        QTest::newRow("reported and look-alike")
            << "mpesa-zawadi.top"
            << "danger"
            << "mpesa-zawadi.top" << QStringList{"reported for fraud", "M-Pesa"} << 11;
        // An encoded host that imitates a brand is danger and keeps the reason about special
        // letters as well. The next row has such letters without a brand and stays at caution.
        QTest::newRow("punycode bank name")
            << "https://xn--crdbbnk-6fg.com"
            << "danger"
            << "xn--crdbbnk-6fg.com" << QStringList{"CRDB Bank", "special letters"} << 0;
        QTest::newRow("punycode") << "https://xn--mnchen-3ya.de/"
                                  << "caution"
                                  << "xn--mnchen-3ya.de" << QStringList{"special letters"} << 0;
        // Two caution signs, a bare IP address and a sign-in page over http, do not add up to
        // danger.
        QTest::newRow("IPv4 with login over http")
            << "http://192.168.1.20/login"
            << "caution"
            << "192.168.1.20" << QStringList{"(192.168.1.20)", "sign-in"} << 0;
        // The same address written as one number: 192 × 16777216 + 168 × 65536 + 1 × 256 + 20 =
        // 3232235796. The host is returned as typed, while the reason shows the dotted form a
        // reader can recognise.
        QTest::newRow("decimal IPv4") << "http://3232235796/"
                                      << "caution"
                                      << "3232235796" << QStringList{"(192.168.1.20)"} << 0;
        // C0, A8, 01 and 14 are 192, 168, 1 and 20 in hexadecimal. The host comes back in lower
        // case, so "0xC0A80114" becomes "0xc0a80114".
        QTest::newRow("hex IPv4") << "0xC0A80114/x"
                                  << "caution"
                                  << "0xc0a80114" << QStringList{"(192.168.1.20)"} << 0;
        // With three parts the last one fills the two remaining bytes: 276 = 1 × 256 + 20, which
        // gives the endings 1 and 20.
        QTest::newRow("short IPv4") << "https://192.168.276"
                                    << "caution"
                                    << "192.168.276" << QStringList{"(192.168.1.20)"} << 0;
        // The brackets belong to the returned host and the port does not. The colons inside the
        // brackets must not be taken for the start of a port.
        QTest::newRow("IPv6") << "https://[2001:DB8::1]:8443/"
                              << "caution"
                              << "[2001:db8::1]" << QStringList{"[2001:db8::1]"} << 0;
        QTest::newRow("shortener") << "bit.ly/3xYzAb"
                                   << "caution"
                                   << "bit.ly" << QStringList{"short link"} << 0;
        // Here http and a sign-in path occur together. Neither is enough alone: the https login
        // row and the http row after this one are both safe.
        QTest::newRow("http sign-in page")
            << "http://example.co.tz/my-account/sign-in?next=/"
            << "caution"
            << "example.co.tz" << QStringList{"sign-in or verification"} << 0;
        // "pinterest" begins with "pin", so path words have to be matched whole. The row also
        // shows that http by itself leaves the verdict safe.
        QTest::newRow("http page without sign-in") << "http://example.co.tz/pinterest-ideas"
                                                   << "safe"
                                                   << "example.co.tz" << QStringList{} << 0;
        // Text before the @ is user information and plays no part in choosing the server. The host
        // must be what follows it, and the bank's name in front does not make this a look-alike
        // verdict.
        QTest::newRow("name before @")
            << "https://www.crdbbank.co.tz@evil.example.net/"
            << "caution"
            << "evil.example.net" << QStringList{"evil.example.net"} << 0;
        // Without a scheme, the text before the first colon could be parsed as one. The expected
        // host shows that ":8080" has to be read as a port and dropped.
        QTest::newRow("port after scheme-less host")
            << "crdb-login.com:8080/verify"
            << "danger"
            << "crdb-login.com" << QStringList{"CRDB Bank"} << 0;
    }

    void linkVerdicts() {
        QFETCH(QString, url);
        QFETCH(QString, verdict);
        QFETCH(QString, host);
        QFETCH(QStringList, mentions);
        QFETCH(int, reports);
        const Reply r = fixture_.api->post("link-check", {{"url", url}});
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["verdict"].toString(), verdict);
        QCOMPARE(r.json["host"].toString(), host);
        QCOMPARE(r.json["reports"].toInt(), reports);
        const QString said = reasons(r);
        // Checked apart from the mentions, because a row with an empty mentions list would
        // otherwise accept a reply without any reason.
        QVERIFY2(!said.isEmpty(), "every verdict gives a reason");
        for (const QString& m : mentions)
            QVERIFY2(said.contains(m), qPrintable(said));
        // A safe verdict carries exactly one reason, so a warning cannot slip in beside it. The
        // other verdicts may carry several.
        if (verdict == QLatin1String("safe"))
            QCOMPARE(r.json["reasons"].toArray().size(), 1);
    }

    // The last argument of post() asks for Swahili and the empty one before it leaves out the
    // token. Comparing the whole text also proves that this address gives a single reason.
    void linkReasonsFollowTheLanguage() {
        const Reply r =
            fixture_.api->post("link-check", {{"url", "https://crdb-bonus.com"}}, {}, "sw");
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(reasons(r), QString("Anwani hii inaiga CRDB Bank, lakini si tovuti yake halisi "
                                     "(crdbbank.co.tz)."));
    }

    // The url column is a QJsonValue rather than a QString so that one row can send a number. The
    // expected codes differ: "invalid" for a wrong type, "too_long" for length, "url" for text
    // that is no usable web address.
    void linkRefusals_data() {
        QTest::addColumn<QJsonValue>("url");
        QTest::addColumn<QString>("code");
        QTest::newRow("blank") << QJsonValue("   ") << "url";
        QTest::newRow("one word") << QJsonValue("hello") << "url";
        // A real bank host inside a sentence is not picked out; blanks within the text make the
        // whole input unusable.
        QTest::newRow("a sentence") << QJsonValue("open crdbbank.co.tz now") << "url";
        QTest::newRow("mail address scheme") << QJsonValue("mailto:a@crdbbank.co.tz") << "url";
        QTest::newRow("script") << QJsonValue("javascript:alert(1)") << "url";
        QTest::newRow("ftp") << QJsonValue("ftp://files.example.com/") << "url";
        QTest::newRow("scheme only") << QJsonValue("https://") << "url";
        // 999 does not fit in a byte, so this is neither an IPv4 address nor accepted as an
        // ordinary host name. The next row does the same for a port above 65535.
        QTest::newRow("number out of range") << QJsonValue("http://999.1.1.1/") << "url";
        QTest::newRow("bad port") << QJsonValue("example.com:99999/") << "url";
        QTest::newRow("empty label") << QJsonValue("https://crdb..com/") << "url";
        QTest::newRow("not text") << QJsonValue(42) << "invalid";
        // The fixed part is 20 characters, so 2029 more make 2049, one above the longest accepted
        // length that linkOfTheLongestLengthIsChecked uses.
        QTest::newRow("too long") << QJsonValue("https://example.com/" + QString(2029, u'a'))
                                  << "too_long";
    }

    void linkRefusals() {
        QFETCH(QJsonValue, url);
        QFETCH(QString, code);
        const Reply r = fixture_.api->post("link-check", {{"url", url}});
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), code);
        QVERIFY(!r.message().isEmpty());
    }

    void linkOfTheLongestLengthIsChecked() {
        const QString url = "https://example.com/" + QString(2028, u'a');
        // Guards the test itself: if the fixed part of the address were edited, the text would no
        // longer sit on the limit and the next check would prove less.
        QCOMPARE(url.size(), 2048);
        QVERIFY(fixture_.api->post("link-check", {{"url", url}}).ok());
    }

    // The check reads the address; it never connects to it.
    void linkIsNeverFetched() {
        // Listening without a port number lets the system choose a free one, so the test cannot
        // clash with another program. The port then goes into the address being checked.
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/login").arg(target.serverPort());
        const Reply r = fixture_.api->post("link-check", {{"url", url}}, demo_);
        QVERIFY2(r.ok(), r.raw);
        // The verdict is compared first, so that silence on the socket means the address was
        // judged without a connection and not that the request was turned away.
        QCOMPARE(r.json["verdict"].toString(), QString("caution"));
        QVERIFY(!target.waitForNewConnection(300));
    }

    // The first six rows are spellings of one number and must give the same reply. For "0700 111
    // 222" the blanks go and the leading 0 gives way to +255, leaving +255 700 111 222. One and
    // two reports are a warning and four are danger; the step at three is covered by
    // reportsCountOncePerAccount.
    void numberLookups_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("risk");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("category"); // "" : absent

        const QString mistake = QStringLiteral("Money “sent by mistake”");
        QTest::newRow("07 with blanks") << "0700 111 222"
                                        << "+255 700 111 222"
                                        << "danger" << 4 << mistake;
        QTest::newRow("nine digits") << "700111222"
                                     << "+255 700 111 222"
                                     << "danger" << 4 << mistake;
        QTest::newRow("+255") << "+255700111222"
                              << "+255 700 111 222"
                              << "danger" << 4 << mistake;
        QTest::newRow("255 with dashes") << "255-700-111-222"
                                         << "+255 700 111 222"
                                         << "danger" << 4 << mistake;
        QTest::newRow("00255") << "00255 700 111 222"
                               << "+255 700 111 222"
                               << "danger" << 4 << mistake;
        // The bracketed zero is the national prefix and must be dropped after the country code;
        // kept, it would make the number one digit too long.
        QTest::newRow("+255 (0)") << "+255 (0) 700 111 222"
                                  << "+255 700 111 222"
                                  << "danger" << 4 << mistake;
        QTest::newRow("dots and parentheses") << "(0700).333.444"
                                              << "+255 700 333 444"
                                              << "warning" << 1 << "Fake prize or promotion";
        QTest::newRow("two reports") << " 0700 555 666 "
                                     << "+255 700 555 666"
                                     << "warning" << 2 << "Fake loan";
        QTest::newRow("06 prefix, no reports") << "0652-123-456"
                                               << "+255 652 123 456"
                                               << "safe" << 0 << "";
    }

    void numberLookups() {
        QFETCH(QString, input);
        QFETCH(QString, number);
        QFETCH(QString, risk);
        QFETCH(int, reports);
        QFETCH(QString, category);
        const Reply r = fixture_.api->post("scam-lookup", {{"number", input}});
        QVERIFY2(r.ok(), r.raw);
        QCOMPARE(r.json["number"].toString(), number);
        QCOMPARE(r.json["risk"].toString(), risk);
        QCOMPARE(r.json["reports"].toInt(), reports);
        // toString() gives "" for a missing key as well as for an empty text, so the comparison
        // after this one cannot tell them apart. This line demands that the key is absent when
        // there is no category.
        QCOMPARE(r.json.contains("category"), !category.isEmpty());
        QCOMPARE(r.json["category"].toString(), category);
    }

    // Each row breaks one thing. The body is a whole object because the fault may be a missing
    // number or an unknown action, not just a bad number.
    void numberRefusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        // Ten digits with a leading 0, so the length is right; the 02 prefix is what rules it out.
        QTest::newRow("landline") << QJsonObject{{"number", "0222 123 456"}} << "number";
        QTest::newRow("Kenyan mobile") << QJsonObject{{"number", "+254 712 345 678"}} << "number";
        // Nine digits are accepted only without the leading 0, as in the lookup row "nine digits".
        // Here the 0 is one of the nine, which leaves eight.
        QTest::newRow("one digit short") << QJsonObject{{"number", "071234567"}} << "number";
        QTest::newRow("one digit more") << QJsonObject{{"number", "07123456789"}} << "number";
        QTest::newRow("letters") << QJsonObject{{"number", "0712 ABC 678"}} << "number";
        QTest::newRow("plus inside") << QJsonObject{{"number", "0712+345678"}} << "number";
        QTest::newRow("blank") << QJsonObject{{"number", "  "}} << "number";
        QTest::newRow("missing") << QJsonObject{} << "invalid";
        // The digits are a valid number; the 21 trailing blanks bring the text to 33 characters.
        // Length is therefore judged on the text as sent, before blanks are removed.
        QTest::newRow("too long") << QJsonObject{{"number", "0712 345 678" + QString(21, u' ')}}
                                  << "too_long";
        // The number is valid, so the refusal can only come from the action.
        QTest::newRow("unknown action")
            << QJsonObject{{"action", "delete"}, {"number", "0712345678"}} << "action";
    }

    void numberRefusals() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const Reply r = fixture_.api->post("scam-lookup", body, demo_);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), code);
    }

    // Follows one number from its single existing report up to three. The category of that first
    // report is a prize, and both counted reports here say job, so job leads by two to one at the
    // end.
    void reportsCountOncePerAccount() {
        const QJsonObject report{
            {"action", "report"}, {"number", "0700 333 444"}, {"category", "job"}};
        const Reply anonymous = fixture_.api->post("scam-lookup", report);
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(anonymous.code(), QString("token"));

        const Reply first = fixture_.api->post("scam-lookup", report, demo_);
        QVERIFY2(first.ok(), first.raw);
        QCOMPARE(first.json["reported"], QJsonValue(true));
        // One existing report plus this one. A count of 3 would mean that the anonymous attempt
        // had been stored despite its 401.
        QCOMPARE(first.json["reports"].toInt(), 2);
        QCOMPARE(first.json["risk"].toString(), QString("warning"));

        // Written another way, it is the same number and the same account.
        QJsonObject again = report;
        again["number"] = "+255700333444";
        again["category"] = "loan";
        const Reply second = fixture_.api->post("scam-lookup", again, demo_);
        QVERIFY2(second.ok(), second.raw);
        // Comparing with QJsonValue(false) needs a real false in the reply; toBool() would also
        // return false if the key were missing.
        QCOMPARE(second.json["reported"], QJsonValue(false));
        QCOMPARE(second.json["reports"].toInt(), 2);
        QVERIFY(second.message().contains("already"));

        const Reply other = fixture_.api->post("scam-lookup", report, free_, "sw");
        QVERIFY2(other.ok(), other.raw);
        QCOMPARE(other.json["reports"].toInt(), 3);
        // The third account's report moves the risk from warning to danger. This reply is in
        // Swahili, and the lookup below gets the same category in English, so the category follows
        // the language of each request.
        QCOMPARE(other.json["risk"].toString(), QString("danger"));
        QCOMPARE(other.json["category"].toString(), QString("Ajira ya uongo"));

        const Reply lookup = fixture_.api->post("scam-lookup", {{"number", "0700333444"}});
        QCOMPARE(lookup.json["reports"].toInt(), 3);
        QCOMPARE(lookup.json["category"].toString(), QString("Fake job offer"));
    }

    // Reports come only from accounts with a confirmed e-mail, a few a day each.
    void reportsNeedAConfirmedEmailAndAreFewADay() {
        // Writes straight into the service's database, since the state of an account's e-mail is
        // not something these requests can set. The running service has to see the change on its
        // next request.
        auto setConfirmed = [&](bool confirmed) {
            QSqlDatabase db = openServiceDb(fixture_.service.databasePath(), true);
            QSqlQuery q(db);
            q.prepare("UPDATE accounts SET email_verified = ? WHERE email = 'free@tavovpn.co.tz'");
            q.addBindValue(confirmed ? 1 : 0);
            QVERIFY(q.exec());
        };
        setConfirmed(false);
        const Reply unconfirmed = fixture_.api->post(
            "scam-lookup", {{"action", "report"}, {"number", "0711 000 100"}, {"category", "job"}},
            free_);
        // Restored before the reply is examined, because a failing QCOMPARE leaves the function at
        // once and the account would stay unconfirmed for the tests that follow.
        setConfirmed(true);
        QCOMPARE(unconfirmed.status, 403);
        QCOMPARE(unconfirmed.code(), QString("email_unverified"));
        QCOMPARE(
            fixture_.api->post("scam-lookup", {{"number", "0711 000 100"}}).json["reports"].toInt(),
            0);

        QList<int> statuses;
        // The numbers run from 0711 000 200 to 0711 000 211. They must differ, since a repeated
        // number would be answered as already reported and add nothing.
        for (int i = 0; i < 12; ++i)
            statuses << fixture_.api
                            ->post("scam-lookup",
                                   {{"action", "report"},
                                    {"number", QStringLiteral("0711 000 %1").arg(200 + i)},
                                    {"category", "other"}},
                                   demo_)
                            .status;
        // The position of the first 429 is left open: the account may already have a report from
        // reportsCountOncePerAccount, which uses up one of the ten.
        const auto refused = std::find(statuses.begin(), statuses.end(), 429);
        // The first condition is needed because all_of is true for an empty range; without it,
        // twelve accepted reports would pass. The other two require accepted replies before the
        // first refusal and refusals from there on.
        QVERIFY2(refused != statuses.end() &&
                     std::all_of(refused, statuses.end(), [](int s) { return s == 429; }) &&
                     std::all_of(statuses.begin(), refused, [](int s) { return s == 200; }),
                 qPrintable(QDebug::toString(statuses)));
        const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
        // Counts the stored rows of the last 24 hours, so earlier reports by this account are
        // included and the total is ten whether this test runs alone or after the others.
        QCOMPARE(dbScalar(openServiceDb(fixture_.service.databasePath()),
                          "SELECT COUNT(*) FROM scam_reports r JOIN accounts a ON a.id = "
                          "r.account_id WHERE a.email = 'demo@tavovpn.co.tz' AND r.created_at > ?",
                          {dayAgo})
                     .toInt(),
                 10);
    }

    // In a full run this account has already used up its reports for the day, yet the answer is
    // 400 and not 429, so the category is checked before the daily limit. The lookup afterwards
    // proves that nothing was stored.
    void reportNeedsAListedCategory() {
        const Reply r = fixture_.api->post(
            "scam-lookup",
            {{"action", "report"}, {"number", "0700 999 000"}, {"category", "gossip"}}, demo_);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), QString("category"));
        QCOMPARE(
            fixture_.api->post("scam-lookup", {{"number", "0700 999 000"}}).json["reports"].toInt(),
            0);
    }

    // A database from before the checks gains their tables and lists.
    void olderDatabaseGainsTheChecks() {
        // Declared first and so destroyed last: the directory must outlive the second service,
        // whose database lies in it.
        QTemporaryDir dir;
        const QString path = dir.filePath("old.db");
        {
            // A first run creates a complete database. The block ends before the tables are
            // dropped, so the service is no longer using the file while it is changed.
            LocalService first({"--db", path});
            QVERIFY(first.start());
            QVERIFY(first.stop());
        }
        {
            QSqlDatabase db = openServiceDb(path, true);
            QSqlQuery q(db);
            // Table names cannot be bound as SQL parameters, hence the text substitution from a
            // fixed list.
            for (const char* table : {"scam_reports", "reported_domains", "link_brands"})
                QVERIFY(q.exec(QStringLiteral("DROP TABLE %1").arg(table)));
            // Without the lower version number the service would have no sign that the dropped
            // tables need to be created again.
            QVERIFY(q.exec("UPDATE meta SET value = '3' WHERE key = 'schema_version'"));
            db.close();
        }
        LocalService second({"--db", path});
        QVERIFY(second.start());
        Api api(second.baseUrl());
        // This verdict needs the brand list and the lookup after it needs the stored reports, so
        // the two prove that the tables come back filled and not merely created.
        QCOMPARE(api.post("link-check", {{"url", "crdb0.com"}}).json["verdict"].toString(),
                 QString("danger"));
        QCOMPARE(api.post("scam-lookup", {{"number", "0700111222"}}).json["reports"].toInt(), 4);
    }
};

// Runs the class under a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestServiceTools)
#include "tst_service_tools.moc"
