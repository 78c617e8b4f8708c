// The support pages' logic, headless: the chat's merge as a table, the ticket flow and
// the chat against the local service (whose staff answer at once here), and the poll
// timer against a scripted service that counts the polls.
#include "app/raw_http_server.h"
#include "app/state_fixture.h"
#include "local_service.h"
#include "pages/chat/chat_screen_state.h"
#include "pages/support/new_ticket_state.h"
#include "pages/support/support_screen_state.h"
#include "pages/support/ticket_view_state.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs the event loop until the task ends, so network answers and timers are handled meanwhile,
// then returns its result. The task is moved in and can't be used afterwards.
template <typename T> T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Text that doesn't parse gives an empty object, so a typing mistake in a row shows up as a wrong
// result, not as a parse error.
QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Ids in the order the page shows them. An id that is no number comes out as 0, which is how a
// message without one appears in the tables.
QList<qint64> shownIds(const ChatScreenState& chat) {
    QList<qint64> ids;
    for (const ChatRow& m : chat.messages())
        ids << m.id.toLongLong();
    return ids;
}

// Which of them answers is up to the service, so the tests check for membership, not for a certain
// name.
const QStringList kStaff{"Asha Mwakalinga", "Daudi Komba", "Fatuma Salim"};

} // namespace

Q_DECLARE_METATYPE(QList<QJsonObject>)

class TestSupportState : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> service;
    StateFixture f;

    // The password is built from the part of the address before the @ and a fixed ending, so this
    // serves just the accounts that follow that pattern. The sign-in has ended when the app is
    // returned.
    AppState* signIn(const QString& email) {
        AppState* app = f.make(service->baseUrl());
        wait(app->account()->signIn(email, email.section('@', 0, 0) + QStringLiteral("12345")));
        return app;
    }

private slots:
    void initTestCase() {
        // With no delay the staff's answer is there by the next load. The counts in the ticket
        // flow rest on this; a test that needs the time before the answer starts a service of its
        // own.
        service = std::make_unique<LocalService>(
            QStringList{"--staff", "online", "--staff-reply-seconds", "0"});
        QVERIFY2(service->start(), service->output().constData());
    }
    void cleanup() { QVERIFY(f.reset()); }

    // Answers merged in turn, and what the page shows afterwards.
    void chatMerge_data() {
        // The answers of a row are merged one after another and only the final state is compared.
        // A fresh chat has last id 0, staff offline and no open chat, so those values in a row
        // mean that nothing changed them, or that they were set back.
        QTest::addColumn<QList<QJsonObject>>("answers");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("lastId");
        QTest::addColumn<bool>("staffOnline");
        QTest::addColumn<bool>("chatOpen");
        using L = QList<QJsonObject>;
        QTest::newRow("a poll repeats messages")
            << L{obj(R"({"messages":[{"id":1},{"id":2}],"last_id":2})"),
                 obj(R"({"messages":[{"id":2},{"id":3}],"last_id":3})")}
            << QList<qint64>{1, 2, 3} << qint64(3) << false << false;
        // The last id comes from last_id alone: message 4 is shown, yet the last id stays 0.
        QTest::newRow("one answer holds a message twice")
            << L{obj(R"({"messages":[{"id":4},{"id":4}]})")} << QList<qint64>{4} << qint64(0)
            << false << false;
        // Message 8 is added although the last id is already 9. Repeats are recognised by the ids
        // already shown, not by comparing with the last id, so a late message is not lost.
        QTest::newRow("ids out of order keep the order of arrival")
            << L{obj(R"({"messages":[{"id":9},{"id":7}],"last_id":9})"),
                 obj(R"({"messages":[{"id":8}]})")}
            << QList<qint64>{9, 7, 8} << qint64(9) << false << false;
        QTest::newRow("no last_id keeps the last id")
            << L{obj(R"({"last_id":7})"), obj(R"({"messages":[]})")} << QList<qint64>{} << qint64(7)
            << false << false;
        // Neither the text "9" nor null replaces the 7. A wrong value here must not move the point
        // from which the chat asks for more.
        QTest::newRow("a last_id that is no number is no last_id")
            << L{obj(R"({"last_id":7})"), obj(R"({"last_id":"9"})"), obj(R"({"last_id":null})")}
            << QList<qint64>{} << qint64(7) << false << false;
        // 12.9 becomes 12, not 13. Rounding up could skip a message that has not been seen.
        QTest::newRow("a fractional last_id drops its fraction")
            << L{obj(R"({"last_id":12.9})")} << QList<qint64>{} << qint64(12) << false << false;
        QTest::newRow("no staff_online leaves it")
            << L{obj(R"({"staff_online":true})"), obj(R"({"messages":[]})")} << QList<qint64>{}
            << qint64(0) << true << false;
        // Unlike last_id, a present value of the wrong type does count: "yes" turns the earlier
        // true into false. Leaving the flag as it was takes a missing key.
        QTest::newRow("staff_online counts only when exactly true")
            << L{obj(R"({"staff_online":true})"), obj(R"({"staff_online":"yes"})")}
            << QList<qint64>{} << qint64(0) << false << false;
        QTest::newRow("a chat opens it") << L{obj(R"({"chat":{"status":"open"}})")}
                                         << QList<qint64>{} << qint64(0) << false << true;
        QTest::newRow("no chat key leaves it open")
            << L{obj(R"({"chat":{"status":"open"}})"), obj(R"({"staff_online":true})")}
            << QList<qint64>{} << qint64(0) << true << true;
        // A null is an answer and closes the chat, whereas a missing key, as in the row before,
        // says nothing about it.
        QTest::newRow("chat null closes it")
            << L{obj(R"({"chat":{"status":"open"}})"), obj(R"({"chat":null})")} << QList<qint64>{}
            << qint64(0) << false << false;
        QTest::newRow("a closed chat is not open")
            << L{obj(R"({"chat":{"status":"open"}})"), obj(R"({"chat":{"status":"closed"}})")}
            << QList<qint64>{} << qint64(0) << false << false;
        // Neither a map without a status nor the bare word "open" opens the chat; the status has
        // to be inside a map.
        QTest::newRow("a chat that is no map is not open")
            << L{obj(R"({"chat":{}})"), obj(R"({"chat":"open"})")} << QList<qint64>{} << qint64(0)
            << false << false;
        // The two messages without an id both count as 0, so the second is dropped as a repeat of
        // the first. The 5 and the "x" are passed over without stopping the reading, and 6 still
        // arrives.
        QTest::newRow("entries that are no maps are skipped; a missing id counts once")
            << L{obj(R"({"messages":[5,"x",{"body":"a"},{"body":"b"},{"id":6}]})")}
            << QList<qint64>{0, 6} << qint64(0) << false << false;
        QTest::newRow("no messages key adds nothing")
            << L{obj(R"({"messages":[{"id":1}]})"), obj(R"({"last_id":1})")} << QList<qint64>{1}
            << qint64(1) << false << false;
    }
    void chatMerge() {
        QFETCH(QList<QJsonObject>, answers);
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, lastId);
        QFETCH(bool, staffOnline);
        QFETCH(bool, chatOpen);
        // The chat has no app here: merging works on the answer and the chat's own state alone.
        ChatScreenState chat;
        for (const QJsonObject& a : answers)
            chat.add(ChatUpdate::read(a));
        QCOMPARE(shownIds(chat), ids);
        QCOMPARE(chat.lastId(), lastId);
        QCOMPARE(chat.staffOnline(), staffOnline);
        QCOMPARE(chat.chatOpen(), chatOpen);
    }

    // Which side a message sits on and whose name is on it.
    void chatAuthors() {
        ChatScreenState chat;
        chat.add(ChatUpdate::read(obj(R"({"messages":[
            {"id":1,"from":"customer","body":"<b>hi</b>","time":"10:00"},
            {"id":2,"from":"staff","name":"Asha","body":"Hello"},
            {"id":3,"from":"staff","body":"Unsigned"},
            {"id":4,"from":"system","name":"Robot","body":"Away"}]})")));
        // The four messages cover the cases that decide side and name: the customer's own, staff
        // with a name, staff without one, and the system.
        const QList<ChatRow> rows = chat.messages();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].own, true);
        QCOMPARE(rows[0].author, QString());
        // The markup arrives unchanged: the merge neither strips nor escapes what a customer
        // typed.
        QCOMPARE(rows[0].text, QString("<b>hi</b>"));
        QCOMPARE(rows[0].time, QString("10:00"));
        QCOMPARE(rows[1].author, QString("Asha"));
        QCOMPARE(rows[1].own, false);
        QCOMPARE(rows[1].time, QString());
        // A staff message without a name gets a fixed one, so that it doesn't look like a system
        // message, which has none.
        QCOMPARE(rows[2].author, QString("TavoVPN"));
        // The name sent with a system message is dropped, and the message still sits on the other
        // side from the customer's.
        QCOMPARE(rows[3].author, QString());
        QCOMPARE(rows[3].own, false);
    }

    void statusTones_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tone");
        QTest::newRow("open") << "open"
                              << "accent";
        QTest::newRow("answered") << "answered"
                                  << "success";
        QTest::newRow("replied") << "replied"
                                 << "success";
        QTest::newRow("closed") << "closed"
                                << "muted";
        QTest::newRow("pending") << "pending"
                                 << "warning";
        // A status without text still gets a tone, the same one as pending, so a row has a colour
        // whatever the service leaves out.
        QTest::newRow("empty") << ""
                               << "warning";
    }
    void statusTones() {
        QFETCH(QString, status);
        QFETCH(QString, tone);
        QCOMPARE(SupportScreenState::statusTone(status), tone);
    }

    void topics_data() {
        QTest::addColumn<QVariant>("categories");
        QTest::addColumn<QString>("choose"); // "-" chooses nothing
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        const QStringList defaults{"general", "billing", "technical", "account"};
        // Wraps a topic the way the page's list holds it. A plain string in that list, as in the
        // second row, is not taken for a topic.
        const auto topic = [](const char* key, const char* label) {
            return QVariant::fromValue(TopicRow{key, label});
        };
        // No value, a list without topics and an empty list end alike: the four defaults, with
        // technical preselected although it is not the first.
        QTest::newRow("no categories") << QVariant() << "-" << defaults << "technical";
        QTest::newRow("categories not topics")
            << QVariant(QVariantList{"x"}) << "-" << defaults << "technical";
        QTest::newRow("an empty list")
            << QVariant(QVariantList{}) << "-" << defaults << "technical";
        QTest::newRow("without technical: the first, in the order given")
            << QVariant(QVariantList{topic("refund", "Refund"), topic("other", "Other")}) << "-"
            << QStringList{"refund", "other"} << "refund";
        QTest::newRow("with technical")
            << QVariant(QVariantList{topic("technical", "Tech"), topic("apps", "Apps")}) << "-"
            << QStringList{"technical", "apps"} << "technical";
        QTest::newRow("billing chosen") << QVariant() << "billing" << defaults << "billing";
        // Choosing an empty key differs from not choosing. With no choice technical is shown, with
        // an empty one general, which is why the table needs a separate mark for "nothing chosen".
        QTest::newRow("an empty choice is general") << QVariant() << "" << defaults << "general";
    }
    void topics() {
        QFETCH(QVariant, categories);
        QFETCH(QString, choose);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        // Nothing is expected to answer at this address; the topics come from the given categories
        // or the defaults, without a request.
        AppState* app = f.make(QUrl("http://127.0.0.1:9/"));
        NewTicketState form;
        form.setApp(app);
        form.setCategories(categories);
        if (choose != "-")
            form.choose(choose);
        QStringList offered;
        for (const TopicRow& o : form.topics())
            offered << o.key;
        QCOMPARE(offered, keys);
        QCOMPARE(form.shownCategory(), shown);
        // The index has to point at the same topic as the key, or the page would mark one and send
        // another. value() gives an empty row for an index out of range, so a wrong index fails
        // the comparison instead of crashing.
        QCOMPARE(form.topics().value(form.shownIndex()).key, shown);
    }

    // The list, a new ticket and its staff answer, a reply, closing, in both languages.
    void ticketFlow() {
        AppState* app = signIn("free@tavovpn.co.tz");
        SupportScreenState list;
        list.setApp(app);
        wait(list.load());
        QVERIFY(list.loaded());
        QCOMPARE(list.error(), QString());
        const QList<TicketRow> seeded = list.tickets();
        // These are the two tickets the account starts with in the shared service. A test that
        // adds one for this account earlier in the class would break this count and the later 3.
        QCOMPARE(seeded.size(), 2);
        QCOMPARE(seeded[0].status, QString("open"));
        QVERIFY(seeded[0].line.endsWith(" · 3 messages"));
        // The service sends no categories here, and the invalid value passed on to the form makes
        // it offer its defaults.
        QVERIFY(!list.categories().isValid());

        NewTicketState form;
        form.setApp(app);
        form.setCategories(list.categories());
        QSignalSpy toasts(&form, &NewTicketState::toast);
        QSignalSpy created(&form, &NewTicketState::created);
        // The spaces around the subject are trimmed on sending, as the list shows later. A
        // description of nothing but spaces counts as empty, so the first send stops with an error
        // toast and creates no ticket.
        form.setSubject("  VPN drops  ");
        form.setDescription("   ");
        wait(form.send());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), QString("Please fill in all fields."));
        QCOMPARE(toasts[0][1], QVariant(true));
        QCOMPARE(created.size(), 0);
        form.setDescription("It drops every few minutes on Airtel.");
        // The subject was kept through the refused send, so filling in the description is enough.
        wait(form.send());
        QCOMPARE(created.size(), 1);
        QCOMPARE(toasts.size(), 2);
        QVERIFY(toasts[1][0].toString().startsWith("Ticket #"));
        QCOMPARE(toasts[1][1], QVariant(false));
        QVERIFY(!form.sending());

        wait(list.load());
        // 2 + 1 = 3, with the new ticket at the top, where the next line takes it from.
        QCOMPARE(list.tickets().size(), 3);
        const TicketRow made = list.tickets().first();
        QCOMPARE(made.subject, QString("VPN drops"));

        TicketViewState ticket;
        ticket.setApp(app);
        ticket.setTicketId(made.id);
        QCOMPARE(ticket.title(), "#" + QString::number(made.id));
        // Until it is loaded a ticket is known by its number alone: the title falls back to it and
        // closing is not offered.
        QVERIFY(!ticket.canClose());
        wait(ticket.load());
        QCOMPARE(ticket.title(), QString("VPN drops"));
        QVERIFY(ticket.canClose());
        QCOMPARE(ticket.hint(), QString("Write a reply"));
        QList<TicketMessageRow> messages = ticket.messages();
        // The description as the customer's first message, and the staff's answer, already there
        // because the service replies without delay.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].own, true);
        QCOMPARE(messages[0].author, QString("Juma Hamisi"));
        // The staff's answer, with a name, in the language the ticket was written in.
        QCOMPARE(messages[1].own, false);
        QVERIFY(kStaff.contains(messages[1].author));
        QVERIFY(messages[1].text.startsWith("Hello Juma"));
        QCOMPARE(made.status, QString("answered"));
        QCOMPARE(made.tone, QString("success"));

        QSignalSpy ticketToasts(&ticket, &TicketViewState::toast);
        ticket.setReply("   ");
        // A blank reply is dropped silently, unlike the form for a new ticket, which complains
        // with a toast.
        wait(ticket.send());
        QCOMPARE(ticket.messages().size(), 2);
        QCOMPARE(ticketToasts.size(), 0);
        ticket.setReply(" Thanks, trying now ");
        wait(ticket.send());
        QCOMPARE(ticket.reply(), QString());
        messages = ticket.messages();
        // 2 + 2 = 4: the reply and the staff's answer to it. The reply is therefore at index 2,
        // and its text has lost the spaces around it.
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages[2].text, QString("Thanks, trying now"));

        wait(ticket.close());
        QVERIFY(ticket.closed());
        QVERIFY(!ticket.canClose());
        QCOMPARE(ticket.hint(), QString("Reply to open it again"));
        wait(app->setLanguage("sw"));
        // The hint follows the new language without loading the ticket again. The list's texts are
        // checked after another load.
        QCOMPARE(ticket.hint(), QString("Jibu ili kulifungua tena"));
        wait(list.load());
        QCOMPARE(list.tickets().first().status, QString("limefungwa"));
        // The count follows its noun in Swahili.
        QVERIFY(QRegularExpression(" · jumbe \\d+$").match(list.tickets().first().line).hasMatch());
        // A closed ticket still takes a reply, which opens it again.
        ticket.setReply("Bado");
        // Sending is allowed although the ticket is closed, and the state follows at once without
        // a separate load.
        wait(ticket.send());
        QVERIFY(!ticket.closed());
        QCOMPARE(ticketToasts.size(), 0);
    }

    // Another account's ticket shows nothing of it: an error toast and the number only.
    void otherAccountsTicket() {
        AppState* neema = signIn("demo@tavovpn.co.tz");
        SupportScreenState list;
        list.setApp(neema);
        wait(list.load());
        // Taken from the owner's list, so the number is known to exist and the refusal below is
        // about whose ticket it is.
        const qint64 id = list.tickets().first().id;

        AppState* juma = signIn("free@tavovpn.co.tz");
        TicketViewState ticket;
        ticket.setApp(juma);
        ticket.setTicketId(id);
        QSignalSpy toasts(&ticket, &TicketViewState::toast);
        // The title keeps the number that was set and no message is shown, so the page gives away
        // nothing about the ticket itself.
        wait(ticket.load());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][1], QVariant(true));
        QVERIFY(!ticket.loaded());
        QCOMPARE(ticket.title(), "#" + QString::number(id));
        QVERIFY(ticket.messages().isEmpty());
        // Closing is tried although nothing was loaded, and ends in a second error toast. The
        // owner's list is then loaded again to show that the ticket was not closed behind that
        // error.
        wait(ticket.close());
        QCOMPARE(toasts.size(), 2);
        wait(list.load());
        QVERIFY(list.tickets().first().status != "closed");
    }

    void failedListLoad() {
        // With nothing answering, the load has to end with an error text and stay unloaded, so the
        // page can tell a failure from an empty list.
        AppState* app = f.make(QUrl("http://127.0.0.1:9/"));
        SupportScreenState list;
        list.setApp(app);
        wait(list.load());
        QVERIFY(!list.loaded());
        QVERIFY(!list.error().isEmpty());
    }

    // An open ticket shows the staff's answer when it comes, without being opened again;
    // once the page is gone it asks no more.
    void openTicketShowsTheAnswerWhenItComes() {
        // A service of its own with a delay of 2 seconds, because the shared one answers at once
        // and would leave no time to watch the ticket without an answer.
        LocalService slow({"--staff", "online", "--staff-reply-seconds", "2"});
        QVERIFY2(slow.start(), slow.output().constData());
        AppState* app = f.make(slow.baseUrl());
        wait(app->account()->signIn("free@tavovpn.co.tz", "free12345"));
        NewTicketState form;
        form.setApp(app);
        form.setSubject("Slow in the evening");
        form.setDescription("Every evening after 8.");
        wait(form.send());
        SupportScreenState list;
        list.setApp(app);
        wait(list.load());
        const qint64 id = list.tickets().first().id;

        auto ticket = std::make_unique<TicketViewState>();
        ticket->setApp(app);
        ticket->setTicketId(id);
        // Set before start, and well below the delay, so that several refreshes fall between
        // opening the ticket and the answer.
        ticket->setPollInterval(200);
        QSignalSpy changes(ticket.get(), &TicketViewState::ticketChanged);
        ticket->start();
        QTRY_VERIFY(ticket->loaded());
        QCOMPARE(ticket->messages().size(), 1); // the staff have not answered yet
        // About three refreshes fit into the next 600 ms. That wait and the steps since sending
        // have to stay within the 2 seconds, or the answer would come in between and add a change.
        const int shown = changes.size();
        QTest::qWait(600);
        QCOMPARE(changes.size(), shown); // refreshes that bring nothing redraw nothing
        // The limit is far above the 2 seconds the service takes, to allow for a slow machine; the
        // wait ends as soon as the second message is there.
        QTRY_COMPARE_WITH_TIMEOUT(ticket->messages().size(), 2, 10000);
        QCOMPARE(ticket->messages()[1].own, false);

        // Counts the finished requests of the whole app. The open ticket is the one thing still
        // sending any, so the number shows its refreshes.
        QSignalSpy calls(&app->api.client(), &QNetworkAccessManager::finished);
        QTRY_VERIFY(calls.size() >= 2); // still refreshing
        ticket->stop();
        QVERIFY(!ticket->polling());
        QTest::qWait(300); // one already on its way may still end
        const int after = calls.size();
        // At 200 ms a running timer would send about three more requests in this time.
        QTest::qWait(700);
        QCOMPARE(calls.size(), after);
        ticket.reset();
    }

    // A message, the staff's answer through the polls, and ending the chat.
    void chatWithTheService() {
        // An account with no chat yet, so that the chat starts empty and closed.
        AppState* app = signIn("low@tavovpn.co.tz");
        ChatScreenState chat;
        chat.setApp(app);
        chat.setPollInterval(100);
        QSignalSpy toasts(&chat, &ChatScreenState::toast);
        chat.start();
        QTRY_VERIFY(chat.loaded());
        QVERIFY(chat.staffOnline());
        QVERIFY(!chat.chatOpen());
        QVERIFY(chat.messages().isEmpty());

        chat.setInput("  ");
        // Spaces alone send nothing and leave no message in the list.
        wait(chat.send());
        QVERIFY(chat.messages().isEmpty());
        chat.setInput(" Habari, VPN haifanyi kazi ");
        wait(chat.send());
        QCOMPARE(chat.input(), QString());
        QVERIFY(chat.chatOpen());
        QCOMPARE(chat.messages().first().text, QString("Habari, VPN haifanyi kazi"));
        // Waited for, since the answer may come with a later poll and not with the reply to the
        // sending.
        QTRY_COMPARE(chat.messages().size(), 2);
        const ChatRow answer = chat.messages()[1];
        QVERIFY(kStaff.contains(answer.author));
        QCOMPARE(answer.own, false);

        wait(chat.close());
        QVERIFY(!chat.chatOpen());
        QCOMPARE(toasts.size(), 1);
        // The toast about the end of the chat is a notice, not an error.
        QCOMPARE(toasts[0][1], QVariant(false));
        QCOMPARE(chat.messages().size(), 2); // the conversation stays
        chat.stop();
    }
};

// The poll timer against a scripted service: polls only once loaded, on every tick even
// while one is unanswered, silent when they fail, and none once the page is gone.
class TestChatPolling : public QObject {
    Q_OBJECT

    StateFixture f;

    // Requests are told apart by the action in their body, not by their path. Each match adds 1,
    // as a bool counts as 1 or 0.
    static int count(const RawHttpServer& server, const char* action) {
        int n = 0;
        for (const auto& r : server.requests)
            n += QJsonDocument::fromJson(r.body).object()["action"].toString() ==
                 QLatin1String(action);
        return n;
    }

private slots:
    void cleanup() { QVERIFY(f.reset()); }

    void pollsOnlyOnceLoadedAndStopWithThePage() {
        RawHttpServer server;
        int stateDelay = 600;
        // The first request is answered after 600 ms, which leaves a stretch where the timer runs
        // but the chat is not loaded. Polls fail with a 500, so a poll that reported its error
        // would show up in the toasts.
        server.handler = [&](const RawHttpServer::Request& r) {
            const QString action = QJsonDocument::fromJson(r.body).object()["action"].toString();
            RawHttpServer::Answer a(200, R"({"ok":true,"messages":[],"last_id":0})");
            if (action == "state")
                a.delayMs = stateDelay;
            if (action == "poll")
                a = RawHttpServer::Answer(500, R"({"ok":false,"message":"busy"})");
            return a;
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(server.baseUrl())));
        auto chat = std::make_unique<ChatScreenState>();
        chat->setApp(app);
        chat->setPollInterval(50);
        QSignalSpy toasts(chat.get(), &ChatScreenState::toast);
        chat->start();
        // The timer runs from the start. In the 300 ms that follow it ticks about six times, and
        // those ticks have to send nothing.
        QVERIFY(chat->polling());
        QTest::qWait(300);
        QCOMPARE(count(server, "poll"), 0); // not loaded yet
        QTRY_VERIFY(chat->loaded());
        QTRY_VERIFY(count(server, "poll") >= 3);
        QCOMPARE(toasts.size(), 0); // failed polls are silent

        chat.reset(); // the page goes
        // Taken right after the state is gone. The number may still grow by one request that was
        // under way, so a second count after a pause has to stay exact.
        const int polls = count(server, "poll");
        QTest::qWait(300);
        QVERIFY(count(server, "poll") <= polls + 1); // at most one already on its way
        const int after = count(server, "poll");
        QTest::qWait(300);
        QCOMPARE(count(server, "poll"), after);
    }

    // The service's topics keep its order through the list into the new ticket page.
    void topicsKeepTheServiceOrder() {
        RawHttpServer server;
        server.handler = [](const RawHttpServer::Request&) {
            // The order is not alphabetical on purpose: a QJsonObject sorts its keys and would
            // give account, billing, refund. The list has to keep the order in which the service
            // wrote them.
            return RawHttpServer::Answer(200, R"({"ok":true,"tickets":[],"categories":
                {"refund":"Refund","account":"Account","billing":"Billing"}})");
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(server.baseUrl())));
        SupportScreenState list;
        list.setApp(app);
        wait(list.load());
        NewTicketState form;
        form.setApp(app);
        form.setCategories(list.categories());
        QStringList keys, labels;
        for (const TopicRow& o : form.topics()) {
            keys << o.key;
            labels << o.label;
        }
        // The extra brackets keep the commas of the list from being read as further arguments of
        // the macro.
        QCOMPARE(keys, (QStringList{"refund", "account", "billing"}));
        QCOMPARE(labels, (QStringList{"Refund", "Account", "Billing"}));
        QCOMPARE(form.shownCategory(), QString("refund")); // no technical: the first
    }

    void failedFirstRequestStillLoads() {
        RawHttpServer server;
        server.handler = [](const RawHttpServer::Request&) {
            return RawHttpServer::Answer(503, R"({"ok":false,"message":"Desk closed"})");
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(server.baseUrl())));
        ChatScreenState chat;
        chat.setApp(app);
        // A minute between polls keeps them out of this test, so the one toast can come only from
        // the first request.
        chat.setPollInterval(60000);
        QSignalSpy toasts(&chat, &ChatScreenState::toast);
        chat.start();
        // Loaded is reached after a failure too. Polls wait for it, so a chat whose first request
        // failed would otherwise stay cut off for good.
        QTRY_VERIFY(chat.loaded());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), QString("Desk closed"));
        QCOMPARE(toasts[0][1], QVariant(true));
        QVERIFY(chat.messages().isEmpty());
    }

    // After a send the chat counts as open, whatever the answer's chat said; a failed send
    // keeps the text.
    void sendOpensTheChat() {
        RawHttpServer server;
        bool fail = true;
        server.handler = [&](const RawHttpServer::Request&) {
            // The handler looks at the flag for each request, so the same server can refuse the
            // first send and accept the second.
            if (fail)
                return RawHttpServer::Answer(429, R"({"ok":false,"message":"Slow down"})");
            return RawHttpServer::Answer(
                200, R"({"ok":true,"chat":null,"messages":[{"id":3,"from":"customer"}]})");
        };
        AppState* app = f.make(QUrl(QString::fromLatin1(server.baseUrl())));
        ChatScreenState chat;
        chat.setApp(app);
        chat.setInput("Hello");
        QSignalSpy toasts(&chat, &ChatScreenState::toast);
        // The chat was not started, so the requests here come from the two sends alone and the
        // last one is the send just made.
        wait(chat.send());
        QCOMPARE(chat.input(), QString("Hello"));
        QCOMPARE(toasts.size(), 1);
        QVERIFY(!chat.chatOpen());
        const QByteArray firstId = QJsonDocument::fromJson(server.requests.last().body)
                                       .object()["request_id"]
                                       .toString()
                                       .toLatin1();
        // The input is not set again: the second send uses the text that the failed one left in
        // place.
        fail = false;
        wait(chat.send());
        QCOMPARE(chat.input(), QString());
        // By the merge rule the null in this answer would close the chat, so the send has to mark
        // it open after merging.
        QVERIFY(chat.chatOpen());
        QCOMPARE(shownIds(chat), QList<qint64>{3});
        // The same text sent again is the same request for the service.
        const QJsonObject body = QJsonDocument::fromJson(server.requests.last().body).object();
        QCOMPARE(body["request_id"].toString().toLatin1(), firstId);
        QCOMPARE(body["body"].toString(), QString("Hello"));
        // The request is built before its answer is merged, and no earlier answer gave a last id,
        // so it asks for messages after 0.
        QCOMPARE(body["after_id"].toInt(), 0);
    }
};

// Written by hand because there are two test classes to run. The results are joined with a bitwise
// or, so a failure in the first stays non-zero after a clean second: 2 | 0 = 2. The blocks destroy
// the first class, with its service, before the second starts.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        TestSupportState t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestChatPolling t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_support_state.moc"
