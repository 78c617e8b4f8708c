// The support desk: tickets, the live chat, the staff's answers, requests sent twice and
// what one account may see of another's.
#include "local_service.h"
#include "service_test_util.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// Plays customers of the support desk against a locally started service, with tickets going to one
// endpoint and live chat to another, both as JSON bodies that carry an action. Most slots share
// one fixture whose staff answer without delay, so a ticket or chat left open by one slot is still
// there for the next. A staff answer appears on the request after the one that earned it, which is
// why checks often send a message first and read afterwards. Slots that need absent or slower
// staff start a service of their own. Answers must be signed with one of the names listed here.
const QStringList kStaff{"Asha Mwakalinga", "Daudi Komba", "Fatuma Salim"};

// Builds the body of a new ticket. The message is padded with spaces on purpose: ticketFlow
// expects it back trimmed.
QJsonObject create(const QString& subject, const QString& category = "technical",
                   const QString& requestId = {}) {
    QJsonObject body{{"action", "create"},
                     {"subject", subject},
                     {"message", "  The VPN stops after a minute.  "},
                     {"category", category},
                     {"priority", "normal"}};
    // Without an id the key is left out, not sent empty, so ordinary tickets are never taken for
    // repeats of each other.
    if (!requestId.isEmpty())
        body.insert("request_id", requestId);
    return body;
}
} // namespace

// Slots run in the order they are declared, and seededTickets has to stay ahead of those that
// create tickets for the demo account, because it expects exactly two.
class TestServiceSupport : public QObject {
    Q_OBJECT

    // Staff always at their desks and answering at once: every answer is due on the next
    // request, so nothing here waits.
    ServiceFixture fixture_{{"--staff", "online", "--staff-reply-seconds", "0"}};
    // Each account has its part: demo_ owns the seeded tickets and is filled up to the ticket
    // limit, free_ holds the ticket and chat conversations, and low_ takes the refusals and the
    // repeated requests.
    QString demo_, free_, low_;

    // The language applies to this one request. When the request writes a ticket it also fixes the
    // language of the staff's answer, as ticketFlow checks.
    Reply support(const QString& token, QJsonObject body, const QByteArray& language = "en") {
        return fixture_.api->post("support", body, token, language);
    }
    Reply chat(const QString& token, QJsonObject body, const QByteArray& language = "en") {
        return fixture_.api->post("chat", body, token, language);
    }
    // Viewing is itself a request, so it can bring in a staff answer that has just come due; the
    // result may hold one message more than the ticket had before.
    QJsonObject view(const QString& token, qint64 id) {
        const Reply r = support(token, {{"action", "view"}, {"ticket_id", id}});
        // The lambda gives QVERIFY2 a void function to return from. A failure is recorded, and the
        // caller still gets the JSON of the failed answer.
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json;
    }
    // Finds one ticket in the account's own list. An empty object means it is not there, which
    // otherAccountsTickets relies on.
    QJsonObject listed(const QString& token, qint64 id) {
        for (const QJsonValue& t : support(token, {{"action", "list"}}).json["tickets"].toArray())
            if (t["id"].toInteger() == id)
                return t.toObject();
        return {};
    }
    // Opens a ticket and returns its id, or 0 when the answer holds none, with the failure already
    // recorded.
    qint64 newTicket(const QString& token, const QString& subject,
                     const QByteArray& language = "en") {
        const Reply r = support(token, create(subject), language);
        [&] { QVERIFY2(r.ok(), r.raw); }();
        return r.json["ticket_id"].toInteger();
    }

private slots:
    void initTestCase() {
        QVERIFY2(fixture_.start({"demo", "free", "low"}), qPrintable(fixture_.failure));
        demo_ = fixture_.token("demo");
        free_ = fixture_.token("free");
        low_ = fixture_.token("low");
    }

    void seededTickets() {
        const QJsonArray tickets = support(demo_, {{"action", "list"}}).json["tickets"].toArray();
        QCOMPARE(tickets.size(), 2);
        QCOMPARE(tickets[0]["status"].toString(), QString("open"));
        QCOMPARE(tickets[1]["status"].toString(), QString("closed"));
        for (const QJsonValue& t : tickets) {
            // Three messages each, with the customer's first and a staff answer second; the count
            // in the list must agree with the messages that view returns.
            QCOMPARE(t["messages"].toInt(), 3);
            QVERIFY(t["updated_at"].toString().contains(' '));
            const QJsonArray messages = view(demo_, t["id"].toInteger())["messages"].toArray();
            QCOMPARE(messages.size(), 3);
            QCOMPARE(messages[1]["staff"], QJsonValue(true));
            QVERIFY(kStaff.contains(messages[1]["from"].toString()));
            QCOMPARE(messages[0]["from"].toString(), QString("Neema Mushi"));
        }
    }

    // Create, the staff's answer in the writer's language, a reply, a close, and a reply
    // that opens the ticket again.
    void ticketFlow() {
        // Written in Swahili, with a padded subject and an empty category, to check three things
        // at once: the answer's language, the trimming and the fallback to "general".
        const Reply created = support(free_, create("  Slow in the evening  ", ""), "sw");
        QVERIFY2(created.ok(), created.raw);
        const qint64 id = created.json["ticket_id"].toInteger();
        QVERIFY(created.message().contains("#" + QString::number(id)));
        QVERIFY(created.message().startsWith("Ombi la msaada"));

        const QJsonObject seen = view(free_, id);
        QCOMPARE(seen["ticket"]["subject"].toString(), QString("Slow in the evening"));
        QCOMPARE(seen["ticket"]["category"].toString(), QString("general")); // empty choice
        // Already "answered", because this view is the first request after the ticket was created
        // and the staff's reply came in with it.
        QCOMPARE(seen["ticket"]["status"].toString(), QString("answered"));
        const QJsonArray messages = seen["messages"].toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0]["message"].toString(), QString("The VPN stops after a minute."));
        QCOMPARE(messages[0]["staff"], QJsonValue(false));
        QCOMPARE(messages[0]["from"].toString(), QString("Juma Hamisi"));
        QCOMPARE(messages[1]["staff"], QJsonValue(true));
        QVERIFY(kStaff.contains(messages[1]["from"].toString()));
        // Swahili, as the ticket was written, though this request asks in English.
        QVERIFY2(messages[1]["message"].toString().startsWith("Habari Juma"),
                 qPrintable(messages[1]["message"].toString()));
        QCOMPARE(listed(free_, id)["messages"].toInt(), 2);

        QVERIFY(support(free_, {{"action", "reply"}, {"ticket_id", id}, {"message", "Still slow"}})
                    .ok());
        // This listing is the request that brings in the second answer. The ticket now holds two
        // customer messages and two answers, hence the 4 below.
        QCOMPARE(listed(free_, id)["status"].toString(), QString("answered")); // answered again
        QCOMPARE(view(free_, id)["messages"].toArray().size(), 4);

        const Reply closed = support(free_, {{"action", "close"}, {"ticket_id", id}});
        QVERIFY2(closed.ok(), closed.raw);
        QCOMPARE(view(free_, id).value("ticket")["status"].toString(), QString("closed"));

        // Replying to a closed ticket is allowed and opens it again. The reply and its answer take
        // the count from 4 to 6, so "Again" sits at index 4 with the answer behind it.
        QVERIFY(
            support(free_, {{"action", "reply"}, {"ticket_id", id}, {"message", "Again"}}).ok());
        const QJsonObject reopened = view(free_, id);
        QCOMPARE(reopened["ticket"]["status"].toString(), QString("answered"));
        QCOMPARE(reopened["messages"].toArray().size(), 6);
        QCOMPARE(reopened["messages"][4]["message"].toString(), QString("Again"));
    }

    // Each row breaks one rule in a body that is otherwise acceptable. Lengths are one past a
    // limit: 121 for the subject, 4001 for a ticket message, 2001 for a chat message and 65 for a
    // request id.
    void refusals_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString longText(4001, 'a');
        QJsonObject longSubject = create(QString(121, 's'));
        QJsonObject blankSubject = create("   ");
        QJsonObject longMessage = create("Subject");
        longMessage["message"] = longText;
        QJsonObject blankMessage = create("Subject");
        blankMessage["message"] = " \n ";
        // A missing subject is a different case from a blank one, but must give the same code.
        QJsonObject noSubject = create("x");
        noSubject.remove("subject");
        QJsonObject longRequestId = create("Subject", "technical", QString(65, 'r'));
        QTest::newRow("subject too long") << "support" << longSubject << 400 << "too_long";
        QTest::newRow("blank subject") << "support" << blankSubject << 400 << "invalid";
        QTest::newRow("no subject") << "support" << noSubject << 400 << "invalid";
        QTest::newRow("message too long") << "support" << longMessage << 400 << "too_long";
        QTest::newRow("blank message") << "support" << blankMessage << 400 << "invalid";
        QTest::newRow("unknown topic")
            << "support" << create("Subject", "gossip") << 400 << "invalid";
        // An overlong request id counts as "invalid", unlike overlong text written by the
        // customer, which gives "too_long".
        QTest::newRow("request id too long") << "support" << longRequestId << 400 << "invalid";
        // The id is sent as text and is refused as malformed, before the question of whether
        // ticket 1 exists.
        QTest::newRow("ticket id not a number")
            << "support" << QJsonObject{{"action", "view"}, {"ticket_id", "1"}} << 400 << "invalid";
        QTest::newRow("unknown ticket")
            << "support" << QJsonObject{{"action", "view"}, {"ticket_id", 999999}} << 404
            << "ticket_not_found";
        QTest::newRow("chat message too long")
            << "chat" << QJsonObject{{"action", "send"}, {"body", QString(2001, 'c')}} << 400
            << "too_long";
        QTest::newRow("blank chat message")
            << "chat" << QJsonObject{{"action", "send"}, {"body", "  "}} << 400 << "invalid";
        QTest::newRow("unknown chat action")
            << "chat" << QJsonObject{{"action", "typing"}} << 400 << "action";
    }

    void refusals() {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const int before = support(low_, {{"action", "list"}}).json["tickets"].toArray().size();
        // Message ids grow, so an unchanged last_id shows that no chat message was stored, just as
        // the unchanged ticket count shows that no ticket was created.
        const qint64 lastChat = chat(low_, {{"action", "state"}}).json["last_id"].toInteger();
        const Reply r = fixture_.api->post(endpoint, body, low_);
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
        QVERIFY(!r.message().isEmpty());
        QCOMPARE(support(low_, {{"action", "list"}}).json["tickets"].toArray().size(), before);
        QCOMPARE(chat(low_, {{"action", "state"}}).json["last_id"].toInteger(), lastChat);
    }

    // Another account's ticket is a 404 for every action, and stays as it was.
    void otherAccountsTickets_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("view") << QJsonObject{{"action", "view"}};
        QTest::newRow("reply") << QJsonObject{{"action", "reply"}, {"message", "Mine now"}};
        QTest::newRow("close") << QJsonObject{{"action", "close"}};
    }
    void otherAccountsTickets() {
        QFETCH(QJsonObject, body);
        const qint64 id = newTicket(demo_, "Neema's private question");
        // This first view also draws in the staff's answer. Without it the answer would arrive
        // between the two views, and comparing them whole would fail although nobody had touched
        // the ticket.
        const QJsonObject before = view(demo_, id);
        // The table cannot hold the id, because the ticket is created anew for each row.
        body["ticket_id"] = id;
        const Reply r = support(free_, body);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.code(), QString("ticket_not_found"));
        // The subject contains this word, so the check catches an error answer that gives away the
        // ticket's contents.
        QVERIFY(!r.raw.contains("private"));
        QCOMPARE(view(demo_, id), before);
        QVERIFY(listed(free_, id).isEmpty());
        // Closed again so that the rows do not pile up against the limit that
        // openTicketsAreBounded measures for this account.
        QVERIFY(support(demo_, {{"action", "close"}, {"ticket_id", id}}).ok());
    }

    // A request sent again (the connection dropped before the answer) is answered with the
    // first result instead of being done twice.
    void repeatedRequests() {
        const Reply first = support(low_, create("Twice", "billing", "req-7f3a"));
        const Reply again = support(low_, create("Twice", "billing", "req-7f3a"));
        QVERIFY2(first.ok() && again.ok(), again.raw);
        // The repeat gets the id of the first ticket, and the count below shows that there is just
        // one with this subject.
        QCOMPARE(again.json["ticket_id"], first.json["ticket_id"]);
        int twice = 0;
        for (const QJsonValue& t : support(low_, {{"action", "list"}}).json["tickets"].toArray())
            twice += t["subject"].toString() == "Twice";
        QCOMPARE(twice, 1);
        // The same id from another account is that account's own request.
        const Reply other = support(free_, create("Twice", "billing", "req-7f3a"));
        QVERIFY(other.json["ticket_id"] != first.json["ticket_id"]);
        // Closing it also shows that the other account received a real ticket of its own, since an
        // absent id would differ from the first one too.
        QVERIFY(support(free_, {{"action", "close"}, {"ticket_id", other.json["ticket_id"]}}).ok());

        const QJsonObject send{
            {"action", "send"}, {"body", "Only once"}, {"after_id", 0}, {"request_id", "c-1"}};
        QVERIFY(chat(low_, send).ok());
        // The same body with the same request id, sent again. The state action then returns the
        // chat's messages, and the text may appear only once.
        const Reply resent = chat(low_, send);
        QVERIFY2(resent.ok(), resent.raw);
        int sent = 0;
        for (const QJsonValue& m : chat(low_, {{"action", "state"}}).json["messages"].toArray())
            sent += m["body"].toString() == "Only once";
        QCOMPARE(sent, 1);
        QVERIFY(chat(low_, {{"action", "close"}}).ok());
    }

    void openTicketsAreBounded() {
        // Counts what earlier slots and the seeded data left open. A ticket counts unless it is
        // closed, so "answered" ones are included.
        const int open = [&] {
            int n = 0;
            for (const QJsonValue& t :
                 support(demo_, {{"action", "list"}}).json["tickets"].toArray())
                n += t["status"].toString() != "closed";
            return n;
        }();
        QList<qint64> made;
        // Fills the account up to five. With one ticket open already, i runs from 1 to 4 and makes
        // four more, so the next attempt is the sixth and gets 429.
        for (int i = open; i < 5; ++i)
            made << newTicket(demo_, QStringLiteral("Question %1").arg(i));
        const Reply refused = support(demo_, create("One too many"));
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.code(), QString("too_many_tickets"));
        // The message has to tell the customer what the limit is.
        QVERIFY(refused.message().contains("5"));
        // Nor may a reply open a closed one again past the bound.
        const qint64 closedSeeded =
            support(demo_, {{"action", "list"}}).json["tickets"].toArray().last()["id"].toInteger();
        QCOMPARE(
            support(demo_, {{"action", "reply"}, {"ticket_id", closedSeeded}, {"message", "x"}})
                .code(),
            QString("too_many_tickets"));
        // Closing one makes room for exactly one more. Its id replaces the closed one in the list,
        // so the loop below closes only tickets that are still open.
        QVERIFY(support(demo_, {{"action", "close"}, {"ticket_id", made.last()}}).ok());
        made.last() = newTicket(demo_, "Room again");
        for (qint64 id : made)
            QVERIFY(support(demo_, {{"action", "close"}, {"ticket_id", id}}).ok());
    }

    void chatConversation() {
        const Reply start = chat(free_, {{"action", "state"}});
        QVERIFY2(start.ok(), start.raw);
        QCOMPARE(start.json["staff_online"], QJsonValue(true));
        // Before the first message there is no chat at all: null rather than a closed one, and
        // last_id is 0. This needs an account that has not chatted on this service before.
        QVERIFY(start.json["chat"].isNull());
        QCOMPARE(start.json["last_id"].toInteger(), 0);
        QVERIFY(start.json["messages"].toArray().isEmpty());

        const Reply sent =
            chat(free_, {{"action", "send"}, {"body", " Habari! "}, {"after_id", 0}}, "sw");
        QVERIFY2(sent.ok(), sent.raw);
        QCOMPARE(sent.json["chat"]["status"].toString(), QString("open"));
        const QJsonArray mine = sent.json["messages"].toArray();
        // Only the customer's own message comes back, trimmed. The answer is never part of the
        // reply to the message that prompted it, even with no delay.
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0]["from"].toString(), QString("customer"));
        QCOMPARE(mine[0]["body"].toString(), QString("Habari!"));
        // Only staff messages carry a name; for the customer the key is absent, not empty.
        QVERIFY(!mine[0].toObject().contains("name"));
        const qint64 myId = mine[0]["id"].toInteger();
        QCOMPARE(sent.json["last_id"].toInteger(), myId);

        // The staff's answer arrives on the next poll, in Swahili, with a name.
        const Reply polled = chat(free_, {{"action", "poll"}, {"after_id", myId}});
        const QJsonArray answer = polled.json["messages"].toArray();
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer[0]["from"].toString(), QString("staff"));
        QVERIFY(kStaff.contains(answer[0]["name"].toString()));
        QVERIFY(answer[0]["body"].toString().startsWith("Habari Juma"));
        QVERIFY(answer[0]["id"].toInteger() > myId);
        QCOMPARE(answer[0]["time"].toString().size(), 5); // HH:mm
        // The value to send as after_id next time. Polling with it must bring nothing, or a client
        // would show the same message twice.
        const qint64 last = polled.json["last_id"].toInteger();
        QCOMPARE(last, answer[0]["id"].toInteger());
        QVERIFY(chat(free_, {{"action", "poll"}, {"after_id", last}})
                    .json["messages"]
                    .toArray()
                    .isEmpty());
        // The state action takes no after_id and returns both messages.
        QCOMPARE(chat(free_, {{"action", "state"}}).json["messages"].toArray().size(), 2);

        const Reply ended = chat(free_, {{"action", "close"}});
        QVERIFY2(ended.ok(), ended.raw);
        QVERIFY(!ended.message().isEmpty());
        // A poll still works after the chat has ended, and that is how a client learns that it is
        // closed.
        const Reply closedState = chat(free_, {{"action", "poll"}, {"after_id", last}});
        QCOMPARE(closedState.json["chat"]["status"].toString(), QString("closed"));
        // The next message opens a new chat.
        const Reply again =
            chat(free_, {{"action", "send"}, {"body", "One more"}, {"after_id", last}});
        QCOMPARE(again.json["chat"]["status"].toString(), QString("open"));
        // A new chat with its own id, not the old one opened again as happens with tickets.
        QVERIFY(again.json["chat"]["id"] != sent.json["chat"]["id"]);
        QVERIFY(chat(free_, {{"action", "close"}}).ok());

        // Another account sees none of it.
        const Reply others = chat(demo_, {{"action", "poll"}, {"after_id", 0}});
        for (const QJsonValue& m : others.json["messages"].toArray())
            QVERIFY(m["body"].toString() != "Habari!");
    }

    // Away from their desks, staff leave the notice at once and no answer comes.
    void staffAway() {
        // The delay is zero here as well, so a missing answer comes from the staff being away and
        // not from waiting too briefly.
        LocalService away({"--staff", "offline", "--staff-reply-seconds", "0"});
        QVERIFY2(away.start(), away.output().constData());
        Api api(away.baseUrl());
        const QString token = api.login("free@tavovpn.co.tz", "free12345");
        QCOMPARE(api.post("chat", {{"action", "state"}}, token).json["staff_online"],
                 QJsonValue(false));
        const Reply sent =
            api.post("chat", {{"action", "send"}, {"body", "Hello?"}, {"after_id", 0}}, token);
        QVERIFY2(sent.ok(), sent.raw);
        const QJsonArray messages = sent.json["messages"].toArray();
        // The notice comes back together with the customer's message, while a staff answer would
        // have needed another request.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1]["from"].toString(), QString("system"));
        QVERIFY(messages[1]["body"].toString().contains("08:00"));
        // One notice a turn, not one a message.
        QVERIFY(api.post("chat", {{"action", "send"}, {"body", "Anyone?"}}, token).ok());
        const QJsonArray all =
            api.post("chat", {{"action", "state"}}, token).json["messages"].toArray();
        // Two messages and one notice: the second message adds itself to the earlier two and
        // brings no further notice.
        QCOMPARE(all.size(), 3);
        for (const QJsonValue& m : all)
            QVERIFY(m["from"].toString() != "staff");
        // Tickets get no answer either while staff are away, so the view below finds only the
        // customer's own message.
        const qint64 ticket =
            api.post("support", create("While away"), token).json["ticket_id"].toInteger();
        QCOMPARE(api.post("support", {{"action", "view"}, {"ticket_id", ticket}}, token)
                     .json["messages"]
                     .toArray()
                     .size(),
                 1);
    }

    // With the default pace, the answer is a few seconds away, not there at once.
    void answersTakeAFewSeconds() {
        LocalService paced({"--staff", "online", "--staff-reply-seconds", "2"});
        QVERIFY2(paced.start(), paced.output().constData());
        Api api(paced.baseUrl());
        const QString token = api.login("low@tavovpn.co.tz", "low12345");
        // On this new service the message is expected to get id 1, its answer 2 and "Bye" 3. The
        // after_id values in this slot depend on that numbering.
        QVERIFY(
            api.post("chat", {{"action", "send"}, {"body", "Hi"}, {"after_id", 0}}, token).ok());
        // Sent straight after the message, well inside the two-second delay, so nothing may have
        // arrived yet.
        QCOMPARE(api.post("chat", {{"action", "poll"}, {"after_id", 1}}, token)
                     .json["messages"]
                     .toArray()
                     .size(),
                 0);
        // Evaluates the whole expression again, sending a new poll each time, until one message
        // has arrived or six seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(api.post("chat", {{"action", "poll"}, {"after_id", 1}}, token)
                                      .json["messages"]
                                      .toArray()
                                      .size(),
                                  1, 6000);

        // Ending the chat drops the answer still owed.
        QVERIFY(api.post("chat", {{"action", "send"}, {"body", "Bye"}}, token).ok());
        // Must follow the message at once, while its answer is still due.
        QVERIFY(api.post("chat", {{"action", "close"}}, token).ok());
        // Waits longer than the two-second delay, so an answer that had not been dropped would
        // have come by now.
        QTest::qWait(2500);
        // Asking for ids above 2 skips the first message and its answer, which leaves only "Bye".
        const QJsonArray after = api.post("chat", {{"action", "poll"}, {"after_id", 2}}, token)
                                     .json["messages"]
                                     .toArray();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0]["body"].toString(), QString("Bye"));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the generated .moc file has to be
// included after it or the program will not link.
QTEST_GUILESS_MAIN(TestServiceSupport)
#include "tst_service_support.moc"
