// The support desk: tickets with their conversations, and the live chat. Staff answers are
// written when they fall due, on the account's next support or chat request, so the desk
// needs no timers and behaves the same in every test run.
#include "api.h"
#include "database.h"
#include "messages.h"
#include "model.h"
#include "support_desk.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QVector>

namespace support_desk {
namespace {
// Settings for the whole process, reached from the rest of the code through `configure`,
// `staffOnline` and `replySeconds`.
Staff gStaff = Staff::officeHours;
int gReplySeconds = 5;
} // namespace

// A new delay counts only for answers queued afterwards, since each queued row holds its own due
// time. The staff mode takes effect at the next check, also for answers already waiting.
void configure(Staff staff, int seconds) {
    gStaff = staff;
    gReplySeconds = seconds;
}

// Matches the exact lower-case words. On anything else it returns false and leaves `*staff` as it
// was.
bool parseStaff(const QString& text, Staff* staff) {
    if (text == QLatin1String("hours"))
        *staff = Staff::officeHours;
    else if (text == QLatin1String("online"))
        *staff = Staff::online;
    else if (text == QLatin1String("offline"))
        *staff = Staff::offline;
    else
        return false;
    return true;
}

// The two fixed modes ignore the time given; only office hours look at it.
bool staffOnline(qint64 unixTime) {
    switch (gStaff) {
    case Staff::online:
        return true;
    case Staff::offline:
        return false;
    case Staff::officeHours:
        break;
    }
    // A fixed offset of three hours gives East Africa Time, which has no daylight saving, so the
    // time zone of the server does not matter.
    const QDateTime eat = QDateTime::fromSecsSinceEpoch(unixTime, Qt::OffsetFromUTC, 3 * 3600);
    const int hour = eat.time().hour();
    // Qt numbers Monday 1 and Sunday 7, so this is Monday to Saturday. The closing hour is
    // excluded: Saturday 14:59 UTC is 17:59 here and counts as online, 15:00 UTC does not.
    return eat.date().dayOfWeek() <= 6 && hour >= 8 && hour < 18;
}

int replySeconds() {
    return gReplySeconds;
}

} // namespace support_desk

namespace {

using messages::swahiliText;

// Text limits are compared with `QString::size()`, which counts UTF-16 units, so one emoji can use
// up two or more.
const int kSubjectMax = 120;
const int kTicketMessageMax = 4000;
const int kChatMessageMax = 2000;
// Applies both to a new ticket and to a reply that would reopen a closed one. An answered ticket
// still counts as open.
const int kOpenTicketsMax = 5;
const int kRequestIdMax = 64;
// Limits one chat answer; a ticket's conversation is returned whole.
const int kConversationShown = 200;
// What an account keeps: its newest closed tickets (a reply to an older one is not possible
// once it is gone), messages a ticket holds, chat messages (closed chats go first, being older)
// and tickets a list shows.
const int kClosedTicketsKept = 50;
// Checked when the customer writes, not when staff answer. At 99 messages a reply is accepted as
// the 100th, and the staff answer to it still goes in as the 101st.
const int kTicketMessagesMax = 100;
const int kChatMessagesKept = 500;
const int kTicketsListed = 100;

// The order must match `kTicketFirst`, because a category's position here is the index of its
// first answer. A new category needs a text at the same position there.
const QStringList kCategories{QStringLiteral("general"), QStringLiteral("billing"),
                              QStringLiteral("technical"), QStringLiteral("account")};
const QStringList kPriorities{QStringLiteral("low"), QStringLiteral("normal"),
                              QStringLiteral("high")};

// Names are chosen by position, so changing the list can change who answers a running
// conversation. Messages already written keep the name stored with them.
const char* const kStaffNames[] = {"Asha Mwakalinga", "Daudi Komba", "Fatuma Salim"};

// One text in both languages. `words` has no fallback between them, so both pointers must be set.
struct Words {
    const char* en;
    const char* sw;
};

// The desk's first answer to a ticket, by topic; later answers use the follow-up.
const Words kTicketFirst[] = {
    {"Hello {name}, thank you for contacting TavoVPN. We have received your ticket and are "
     "looking at it. We will write here as soon as we know more.",
     swahiliText("Habari {name}, asante kwa kuwasiliana na TavoVPN. Tumepokea ombi lako la msaada "
                 "na tunalishughulikia. Tutakuandikia hapa mara tu tukipata habari zaidi.")},
    {"Hello {name}, thank you for contacting TavoVPN. Mobile-money payments usually show within "
     "a few minutes. If the money left your wallet, send us the transaction ID from the "
     "confirmation SMS and we will add the days by hand.",
     swahiliText("Habari {name}, asante kwa kuwasiliana na TavoVPN. Malipo ya pesa kwa simu kwa "
                 "kawaida huonekana ndani ya dakika chache. Kama pesa zimetoka kwenye pochi yako, "
                 "tutumie namba ya muamala kutoka kwenye SMS ya uthibitisho na tutaongeza siku "
                 "sisi wenyewe.")},
    {"Hello {name}, thank you for contacting TavoVPN. Please open Account → Reset connection, "
     "then connect to the nearest server. If it still fails, tell us your network (Vodacom, "
     "Airtel, Yas or Halotel) and the time it happened.",
     swahiliText("Habari {name}, asante kwa kuwasiliana na TavoVPN. Tafadhali fungua Akaunti → "
                 "Weka upya muunganisho, kisha unganisha kwenye seva iliyo karibu nawe. "
                 "Ikishindikana, tuambie mtandao wako (Vodacom, Airtel, Yas au Halotel) na saa "
                 "ilipotokea.")},
    {"Hello {name}, thank you for contacting TavoVPN. Your e-mail, password and two-step "
     "sign-in are changed on our website under Profile. Tell us if something there does not "
     "work.",
     swahiliText("Habari {name}, asante kwa kuwasiliana na TavoVPN. Barua pepe, nenosiri na "
                 "kuingia kwa hatua mbili hubadilishwa kwenye tovuti yetu chini ya Wasifu. Tuambie "
                 "kama kuna kitu hakifanyi kazi.")},
};
// Shared by all topics, once a ticket has at least one staff message.
const Words kTicketFollowUp = {
    "Thank you for the details, {name}. We are looking into it and will write here again soon.",
    swahiliText("Asante kwa maelezo, {name}. Tunalifuatilia na tutakuandikia hapa tena hivi "
                "karibuni.")};

// The chat's answers in turn; the last one repeats.
const Words kChatAnswers[] = {
    {"Hello {name}, I am {staff} from TavoVPN support. Thank you for writing, I am reading your "
     "message now.",
     swahiliText("Habari {name}, mimi ni {staff} kutoka huduma kwa wateja ya TavoVPN. Asante kwa "
                 "kutuandikia, ninasoma ujumbe wako sasa.")},
    {"Thank you. Which server were you using, and are you on Wi-Fi or mobile data?",
     swahiliText("Asante. Ulikuwa unatumia seva gani, na uko kwenye Wi-Fi au data ya simu?")},
    {"Please try this: Account → Reset connection, then connect again. Tell me if it works.",
     swahiliText("Tafadhali jaribu hivi: Akaunti → Weka upya muunganisho, kisha unganisha tena. "
                 "Niambie kama imefanya kazi.")},
    {"Noted, thank you. I am checking this with our technical team and will write here in a "
     "moment.",
     swahiliText("Nimepokea, asante. Ninalifuatilia na timu yetu ya ufundi na nitakuandikia hapa "
                 "punde.")},
};
// The hours are spelled out here and coded in `staffOnline`; change them together. The same text
// is sent when the desk is set to offline.
const Words kAwayNotice = {
    "Our staff are away now. Office hours are Monday to Saturday, 08:00 to 18:00 (East Africa "
    "Time). Leave your question here: we will answer in this chat and by email.",
    swahiliText("Wahudumu wetu hawapo kwa sasa. Saa za kazi ni Jumatatu hadi Jumamosi, 08:00 hadi "
                "18:00 (saa za Afrika Mashariki). Acha swali lako hapa: tutakujibu kwenye gumzo "
                "hili na kwa barua pepe.")};

// Any language but "sw" gives English. A text without one of the placeholders passes through that
// replacement unchanged, which is why callers may hand in empty names for the away notice.
QString words(const Words& w, const QString& lang, const QString& name, const QString& staff) {
    QString text = QString::fromUtf8(lang == QLatin1String("sw") ? w.sw : w.en);
    text.replace(QStringLiteral("{name}"), name);
    text.replace(QStringLiteral("{staff}"), staff);
    return text;
}

// Callers add the account id to the ticket or chat id, so one conversation keeps the same name
// throughout. Account 7 with ticket 12 gives 19, and 19 % 3 = 1 picks the second name.
QString staffName(qint64 seed) {
    return QString::fromUtf8(kStaffNames[seed % (sizeof kStaffNames / sizeof kStaffNames[0])]);
}

// Takes the part before the first space; a name without spaces is used whole.
QString firstName(Context& ctx, qint64 accountId) {
    return model::loadAccount(ctx, accountId).name.section(QLatin1Char(' '), 0, 0);
}

// The result is stored with a queued answer, so the answer comes in the language of the message
// that caused it, even if a later request in the other language delivers it.
QString language(const Context& ctx) {
    return ctx.swahili ? QStringLiteral("sw") : QStringLiteral("en");
}

// A trimmed text of 1 to `max` characters.
QString messageText(Context& ctx, const QString& key, int max) {
    // Trimming comes before both checks: a message of nothing but spaces is empty, and surrounding
    // spaces do not count towards the limit.
    const QString text = ctx.requiredString(key).trimmed();
    if (text.isEmpty())
        ctx.fail(400, QStringLiteral("invalid"), "Write a message first.");
    if (text.size() > max)
        ctx.fail(400, QStringLiteral("too_long"), "A message can have at most {0} characters.",
                 {QString::number(max)});
    return text;
}

// The client's id of this request, so that a request sent again is answered, not repeated.
std::optional<QString> requestId(Context& ctx) {
    // Leaving the id out is allowed and simply turns off the check for repeats. An id that is
    // present but empty is refused, not treated as absent.
    auto id = ctx.optionalString(QStringLiteral("request_id"));
    if (id && (id->isEmpty() || id->size() > kRequestIdMax))
        ctx.fail(400, QStringLiteral("invalid"), "“{0}” must be 1 to {1} characters.",
                 {QStringLiteral("request_id"), QString::number(kRequestIdMax)});
    return id;
}

// Gives a typed null, so a request without an id is stored as NULL. In SQL, NULL never equals a
// value, so such rows cannot match a later lookup by request id.
QVariant orNull(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
}

// `column` is pasted into the SQL, since a column name cannot be a bound value. It must stay a
// literal from the code, "ticket_id" or "chat_id", and never come from a request. The column not
// named is left out of the insert.
void queueReply(Context& ctx, qint64 accountId, const char* column, qint64 id,
                const QString& lang) {
    // One answer at a time: a second message before it arrives gets the same answer.
    const QString pending = QStringLiteral("SELECT 1 FROM staff_replies WHERE %1 = ?").arg(column);
    // The waiting row keeps its due time and language. With a delay of 5 seconds, a message at
    // second 100 is answered from 105 on, and another at 103 does not move that.
    if (ctx.db.scalar(pending, {id}).isValid())
        return;
    ctx.db.exec(QStringLiteral("INSERT INTO staff_replies (account_id, %1, lang, due_at) "
                               "VALUES (?, ?, ?, ?)")
                    .arg(column),
                {accountId, id, lang, model::now() + support_desk::replySeconds()});
}

void answerTicket(Context& ctx, qint64 accountId, qint64 ticketId, const QString& lang, qint64 t) {
    auto ticket =
        ctx.db.row(QStringLiteral("SELECT category, status FROM tickets WHERE id = ?"), {ticketId});
    // The caller has already removed the queued row, so for a ticket that is gone or closed the
    // answer is dropped for good.
    if (!ticket || ticket->value(1).toString() == QLatin1String("closed"))
        return;
    // Staff messages already in the ticket decide the text: none gives the topic's first answer,
    // one or more the follow-up.
    const int answered =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ticket_messages WHERE ticket_id = ? AND "
                                   "staff = 1"),
                    {ticketId})
            .toInt();
    // A category not in the list gives -1, which is raised to 0, the general text.
    const int topic = std::max(0, int(kCategories.indexOf(ticket->value(0).toString())));
    const QString staff = staffName(accountId + ticketId);
    const QString text = words(answered == 0 ? kTicketFirst[topic] : kTicketFollowUp, lang,
                               firstName(ctx, accountId), staff);
    ctx.db.exec(QStringLiteral("INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                               "created_at) VALUES (?, 1, ?, ?, ?)"),
                {ticketId, staff, text, t});
    // The customer's next reply sets the status back to 'open'. The new `updated_at` also moves
    // the ticket up in the list.
    ctx.db.exec(
        QStringLiteral("UPDATE tickets SET status = 'answered', updated_at = ? WHERE id = ?"),
        {t, ticketId});
}

void answerChat(Context& ctx, qint64 accountId, qint64 chatId, const QString& lang, qint64 t) {
    // A chat that no longer exists yields an empty status, so it is skipped just like a closed
    // one.
    if (ctx.db.scalar(QStringLiteral("SELECT status FROM chats WHERE id = ?"), {chatId})
            .toString() != QLatin1String("open"))
        return;
    const int answered =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM chat_messages WHERE chat_id = ? AND "
                                   "sender = 'staff'"),
                    {chatId})
            .toInt();
    // The number of staff messages so far is the index, capped at the last text. With four texts,
    // counts 0 to 3 pick each in turn, and a count of 7 picks the fourth again.
    const int last = int(sizeof kChatAnswers / sizeof kChatAnswers[0]) - 1;
    const QString staff = staffName(accountId + chatId);
    const QString text =
        words(kChatAnswers[std::min(answered, last)], lang, firstName(ctx, accountId), staff);
    ctx.db.exec(QStringLiteral("INSERT INTO chat_messages (account_id, chat_id, sender, name, "
                               "body, created_at) VALUES (?, ?, 'staff', ?, ?, ?)"),
                {accountId, chatId, staff, text, t});
}

// Writes the staff answers whose time has come, while staff are at their desks.
void deliverDueReplies(Context& ctx, qint64 accountId) {
    // One time serves the whole run and becomes the time of the messages written. An answer due on
    // Sunday and fetched on Monday at 09:00 is therefore shown as written on Monday at 09:00.
    const qint64 t = model::now();
    // Nothing is lost while staff are away: the rows stay queued, and the first request after they
    // return picks them up.
    if (!support_desk::staffOnline(t))
        return;
    // A row belongs to a ticket or to a chat. The unused id is NULL in the table and reads as 0,
    // which the loop below takes as "not this one".
    struct Due {
        qint64 id, ticket, chat;
        QString lang;
    };
    // The rows are copied out first, so the loop can delete from `staff_replies` without
    // disturbing a query still reading it.
    QVector<Due> due;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, ticket_id, chat_id, lang FROM "
                                             "staff_replies WHERE account_id = ? AND due_at <= ? "
                                             "ORDER BY due_at, id"),
                              {accountId, t});
    while (q.next())
        due.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                    q.value(3).toString()});
    for (const Due& d : due) {
        // Removing the row also frees the place for the next answer, as `queueReply` allows one
        // waiting row per ticket or chat.
        ctx.db.exec(QStringLiteral("DELETE FROM staff_replies WHERE id = ?"), {d.id});
        if (d.ticket)
            answerTicket(ctx, accountId, d.ticket, d.lang, t);
        if (d.chat)
            answerChat(ctx, accountId, d.chat, d.lang, t);
    }
}

// ------------------------------------------------------------------ tickets

QSqlRecord ownTicket(Context& ctx, qint64 accountId) {
    const qint64 id = ctx.requiredInteger(QStringLiteral("ticket_id"));
    // Another account's ticket is as unknown as one that never existed.
    auto r = ctx.db.row(QStringLiteral("SELECT * FROM tickets WHERE id = ? AND account_id = ?"),
                        {id, accountId});
    // `fail` must not return here, because the record is dereferenced right after.
    if (!r)
        ctx.fail(404, QStringLiteral("ticket_not_found"), "This ticket does not exist.");
    return *r;
}

// Counts everything not closed, so 'answered' tickets are included. Callers compare the count
// before they write, hence with >= against the limit.
int openTickets(Context& ctx, qint64 accountId) {
    return ctx.db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM tickets WHERE account_id = ? AND "
                               "status != 'closed'"),
                {accountId})
        .toInt();
}

// Creating and reopening share this refusal, so the client sees one error code for both.
void refuseTooManyOpen(Context& ctx) {
    ctx.fail(429, QStringLiteral("too_many_tickets"),
             "You have {0} open tickets. Close one before opening another.",
             {QString::number(kOpenTicketsMax)});
}

// Drops the account's closed tickets beyond the newest few, with their messages.
void pruneClosedTickets(Context& ctx, qint64 accountId) {
    QList<qint64> old;
    // LIMIT -1 means no limit in SQLite, and OFFSET skips the newest 50: with 53 closed tickets
    // the query returns the 3 oldest. For a closed ticket `updated_at` is the time it was closed.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id FROM tickets WHERE account_id = ? AND "
                                             "status = 'closed' ORDER BY updated_at DESC, id "
                                             "DESC LIMIT -1 OFFSET ?"),
                              {accountId, kClosedTicketsKept});
    while (q.next())
        old.append(q.value(0).toLongLong());
    for (qint64 id : old) {
        // Rows that point to the ticket go before the ticket itself, so none is left referring to
        // a missing one.
        ctx.db.exec(QStringLiteral("DELETE FROM staff_replies WHERE ticket_id = ?"), {id});
        ctx.db.exec(QStringLiteral("DELETE FROM ticket_messages WHERE ticket_id = ?"), {id});
        ctx.db.exec(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {id});
    }
}

QJsonObject listTickets(Context& ctx, qint64 accountId) {
    QJsonArray tickets;
    // Open and closed tickets come mixed, the most recently changed first. The message count
    // includes staff answers.
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT t.id, t.subject, t.updated_at, t.status, "
                       "(SELECT COUNT(*) FROM ticket_messages m WHERE m.ticket_id = t.id) "
                       "FROM tickets t WHERE t.account_id = ? ORDER BY t.updated_at DESC, t.id "
                       "DESC LIMIT ?"),
        {accountId, kTicketsListed});
    while (q.next())
        tickets.append(QJsonObject{{"id", q.value(0).toLongLong()},
                                   {"subject", q.value(1).toString()},
                                   {"updated_at", model::eatDateTime(q.value(2).toLongLong())},
                                   {"status", q.value(3).toString()},
                                   {"messages", q.value(4).toInt()}});
    return QJsonObject{{"tickets", tickets}};
}

QJsonObject createTicket(Context& ctx, qint64 accountId) {
    const std::optional<QString> request = requestId(ctx);
    // Shared by a first request and its repeat, so both get the same ticket number and message.
    auto answer = [&](qint64 id) {
        return QJsonObject{{"ticket_id", id},
                           {"message", ctx.t("Ticket #{0} is open. We will answer here soon.",
                                             {QString::number(id)})}};
    };
    // Looked up before anything else is checked. If the first try opened the fifth ticket and its
    // answer got lost, the repeat still returns that ticket instead of the refusal for too many.
    if (request) {
        const QVariant earlier = ctx.db.scalar(
            QStringLiteral("SELECT id FROM tickets WHERE account_id = ? AND request_id = ?"),
            {accountId, *request});
        if (earlier.isValid())
            return answer(earlier.toLongLong());
    }
    const QString subject = ctx.requiredString(QStringLiteral("subject")).trimmed();
    if (subject.isEmpty())
        ctx.fail(400, QStringLiteral("invalid"), "Write a subject first.");
    if (subject.size() > kSubjectMax)
        ctx.fail(400, QStringLiteral("too_long"), "The subject can have at most {0} characters.",
                 {QString::number(kSubjectMax)});
    const QString message = messageText(ctx, QStringLiteral("message"), kTicketMessageMax);
    // Missing and empty both mean the default, here and for the priority; any other unknown value
    // is refused.
    QString category = ctx.optionalString(QStringLiteral("category")).value_or(QString());
    if (category.isEmpty())
        category = QStringLiteral("general");
    if (!kCategories.contains(category))
        ctx.fail(400, QStringLiteral("invalid"), "Unknown topic “{0}”.", {category.left(40)});
    QString priority = ctx.optionalString(QStringLiteral("priority")).value_or(QString());
    if (priority.isEmpty())
        priority = QStringLiteral("normal");
    if (!kPriorities.contains(priority))
        ctx.fail(400, QStringLiteral("invalid"), "Unknown priority “{0}”.", {priority.left(40)});
    // The last check before the first write, so a refused request leaves nothing behind.
    if (openTickets(ctx, accountId) >= kOpenTicketsMax)
        refuseTooManyOpen(ctx);

    // The ticket and its first message share one time.
    const qint64 t = model::now();
    const qint64 id = ctx.db.insert(
        QStringLiteral("INSERT INTO tickets (account_id, subject, category, priority, status, "
                       "request_id, created_at, updated_at) VALUES (?, ?, ?, ?, 'open', ?, ?, ?)"),
        {accountId, subject, category, priority, orNull(request), t, t});
    // The author's name is copied into the message, so a later change of the account's name does
    // not alter old conversations.
    const model::Account account = model::loadAccount(ctx, accountId);
    ctx.db.exec(QStringLiteral("INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                               "created_at) VALUES (?, 0, ?, ?, ?)"),
                {id, account.name, message, t});
    queueReply(ctx, accountId, "ticket_id", id, language(ctx));
    pruneClosedTickets(ctx, accountId);
    return answer(id);
}

QJsonObject viewTicket(Context& ctx, qint64 accountId) {
    const QSqlRecord ticket = ownTicket(ctx, accountId);
    const qint64 id = ticket.value("id").toLongLong();
    QJsonArray messages;
    // Ordered by id, the order of writing, because messages written in the same second have equal
    // times.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT staff, author, body, created_at FROM "
                                             "ticket_messages WHERE ticket_id = ? ORDER BY id"),
                              {id});
    while (q.next())
        messages.append(QJsonObject{{"staff", q.value(0).toInt() == 1},
                                    {"from", q.value(1).toString()},
                                    {"message", q.value(2).toString()},
                                    {"at", model::eatDateTime(q.value(3).toLongLong())}});
    return QJsonObject{{"ticket", QJsonObject{{"id", id},
                                              {"subject", ticket.value("subject").toString()},
                                              {"category", ticket.value("category").toString()},
                                              {"status", ticket.value("status").toString()}}},
                       {"messages", messages}};
}

QJsonObject replyToTicket(Context& ctx, qint64 accountId) {
    const QSqlRecord ticket = ownTicket(ctx, accountId);
    const qint64 id = ticket.value("id").toLongLong();
    const QString message = messageText(ctx, QStringLiteral("message"), kTicketMessageMax);
    // A reply opens a closed ticket again, within the same bound as a new one.
    if (ticket.value("status").toString() == QLatin1String("closed") &&
        openTickets(ctx, accountId) >= kOpenTicketsMax)
        refuseTooManyOpen(ctx);
    // Counts messages from both sides. The check comes before the status changes, so a full ticket
    // that is closed stays closed.
    if (ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ticket_messages WHERE ticket_id = ?"),
                    {id})
            .toInt() >= kTicketMessagesMax)
        ctx.fail(429, QStringLiteral("ticket_full"),
                 "This ticket has {0} messages, as many as a ticket holds. Please open a new "
                 "ticket.",
                 {QString::number(kTicketMessagesMax)});
    const qint64 t = model::now();
    const model::Account account = model::loadAccount(ctx, accountId);
    ctx.db.exec(QStringLiteral("INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                               "created_at) VALUES (?, 0, ?, ?, ?)"),
                {id, account.name, message, t});
    // Brings both an answered and a closed ticket back to 'open'. It has to happen before the
    // queued answer falls due, since `answerTicket` skips closed tickets.
    ctx.db.exec(QStringLiteral("UPDATE tickets SET status = 'open', updated_at = ? WHERE id = ?"),
                {t, id});
    queueReply(ctx, accountId, "ticket_id", id, language(ctx));
    return QJsonObject{{"ticket_id", id}};
}

QJsonObject closeTicket(Context& ctx, qint64 accountId) {
    const QSqlRecord ticket = ownTicket(ctx, accountId);
    const qint64 id = ticket.value("id").toLongLong();
    // Without this, a ticket closed and then reopened could still have the old answer waiting, and
    // `queueReply` would add none for the new message.
    ctx.db.exec(QStringLiteral("DELETE FROM staff_replies WHERE ticket_id = ?"), {id});
    // Closing a closed ticket again succeeds but keeps its old time, so it does not move ahead of
    // others when old tickets are dropped.
    if (ticket.value("status").toString() != QLatin1String("closed"))
        ctx.db.exec(
            QStringLiteral("UPDATE tickets SET status = 'closed', updated_at = ? WHERE id = ?"),
            {model::now(), id});
    // Runs after the update so that the ticket just closed counts: with 50 closed before, it is
    // the 51st and the oldest one goes.
    pruneClosedTickets(ctx, accountId);
    return QJsonObject{{"ticket_id", id}, {"message", ctx.t("Ticket closed.")}};
}

// ------------------------------------------------------------------ chat

// Keeps the account's newest chat messages; a closed chat left without messages goes too (the
// latest chat stays: its state is part of every answer).
void pruneChat(Context& ctx, qint64 accountId) {
    // Messages must be trimmed first, because the next statement looks for chats that have none
    // left. If chats 4, 7 and 9 exist and the messages of 4 are gone, 4 is deleted if closed; 9
    // stays in any case as the latest.
    ctx.db.keepNewest("chat_messages", accountId, kChatMessagesKept);
    ctx.db.exec(QStringLiteral("DELETE FROM chats WHERE account_id = ? AND status = 'closed' AND "
                               "id <> (SELECT MAX(id) FROM chats WHERE account_id = ?) AND id NOT "
                               "IN (SELECT chat_id FROM chat_messages WHERE account_id = ?)"),
                {accountId, accountId, accountId});
}

// `sendChat` starts a chat only when this finds none; should there be several open, the newest is
// taken.
std::optional<qint64> openChat(Context& ctx, qint64 accountId) {
    const QVariant id = ctx.db.scalar(QStringLiteral("SELECT id FROM chats WHERE account_id = ? "
                                                     "AND status = 'open' ORDER BY id DESC"),
                                      {accountId});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

// Reads columns by position: id, sender, name, body, created_at. The query in `chatAnswer` must
// keep that order. `time` is the last five characters of the formatted date. Only staff messages
// carry a name, as the other senders are stored without one.
QJsonObject chatMessageJson(const QSqlQuery& q) {
    QJsonObject o{{"id", q.value(0).toLongLong()},
                  {"from", q.value(1).toString()},
                  {"body", q.value(3).toString()},
                  {"time", model::eatDateTime(q.value(4).toLongLong()).right(5)}};
    if (q.value(1).toString() == QLatin1String("staff"))
        o.insert("name", q.value(2).toString());
    return o;
}

// The conversation after `afterId` (all of it, up to the newest messages, when 0), the
// newest id, whether staff are at their desks and the account's latest chat.
QJsonObject chatAnswer(Context& ctx, qint64 accountId, qint64 afterId) {
    QJsonArray messages;
    // The inner query takes the newest 200 and the outer one puts them back in order of writing.
    // With 350 messages and `afterId` 0, the client gets the last 200, oldest first.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, sender, name, body, created_at FROM "
                                             "(SELECT * FROM chat_messages WHERE account_id = ? "
                                             "AND id > ? ORDER BY id DESC LIMIT ?) ORDER BY id"),
                              {accountId, afterId, kConversationShown});
    while (q.next())
        messages.append(chatMessageJson(q));
    // Read from all the account's messages rather than the list above, so a poll that finds
    // nothing new still returns an id to continue from. It is 0 when there are no messages.
    const qint64 lastId =
        ctx.db
            .scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM chat_messages WHERE "
                                   "account_id = ?"),
                    {accountId})
            .toLongLong();
    // Stays null for an account without a chat. A closed chat is reported too, which is how the
    // client can tell that it ended.
    QJsonValue chat = QJsonValue::Null;
    if (auto r = ctx.db.row(QStringLiteral("SELECT id, status, created_at FROM chats WHERE "
                                           "account_id = ? ORDER BY id DESC"),
                            {accountId}))
        chat = QJsonObject{{"id", r->value(0).toLongLong()},
                           {"status", r->value(1).toString()},
                           {"started_at", model::eatDateTime(r->value(2).toLongLong())}};
    return QJsonObject{{"messages", messages},
                       {"last_id", lastId},
                       {"staff_online", support_desk::staffOnline(model::now())},
                       {"chat", chat}};
}

// Without the field the whole recent conversation is wanted; a negative number is treated the same
// way.
qint64 afterId(Context& ctx) {
    if (ctx.body.value(QStringLiteral("after_id")).isUndefined())
        return 0;
    return std::max<qint64>(0, ctx.requiredInteger(QStringLiteral("after_id")));
}

QJsonObject sendChat(Context& ctx, qint64 accountId) {
    const std::optional<QString> request = requestId(ctx);
    const qint64 after = afterId(ctx);
    // A repeated request adds no message and queues no answer, but still returns the current
    // conversation. This works as long as the original message has not been trimmed away.
    if (request &&
        ctx.db
            .scalar(QStringLiteral(
                        "SELECT 1 FROM chat_messages WHERE account_id = ? AND request_id = ?"),
                    {accountId, *request})
            .isValid())
        return chatAnswer(ctx, accountId, after);
    const QString body = messageText(ctx, QStringLiteral("body"), kChatMessageMax);
    const qint64 t = model::now();
    qint64 chatId = 0;
    // Writing after a chat was closed starts a new one; the client does not have to open it.
    if (auto open = openChat(ctx, accountId))
        chatId = *open;
    else
        chatId = ctx.db.insert(QStringLiteral("INSERT INTO chats (account_id, status, created_at) "
                                              "VALUES (?, 'open', ?)"),
                               {accountId, t});
    // Must be read before the insert below, or it would always be the customer's new message.
    // While staff are away, the first message brings the notice; a second finds 'system' here and
    // brings none. Once staff have answered, the next message sent while they are away brings it
    // again.
    const QString previous =
        ctx.db
            .scalar(QStringLiteral("SELECT sender FROM chat_messages WHERE chat_id = ? ORDER BY "
                                   "id DESC"),
                    {chatId})
            .toString();
    // Written before the notice, so the customer's message gets the lower id and is shown above
    // it.
    ctx.db.exec(QStringLiteral("INSERT INTO chat_messages (account_id, chat_id, sender, body, "
                               "request_id, created_at) VALUES (?, ?, 'customer', ?, ?, ?)"),
                {accountId, chatId, body, orNull(request), t});
    // Away from their desks, staff still answer later; the notice says when, once a turn.
    if (!support_desk::staffOnline(t) && previous != QLatin1String("system"))
        ctx.db.exec(QStringLiteral("INSERT INTO chat_messages (account_id, chat_id, sender, body, "
                                   "created_at) VALUES (?, ?, 'system', ?, ?)"),
                    {accountId, chatId, words(kAwayNotice, language(ctx), {}, {}), t});
    // Queued even when staff are away; delivery waits for them.
    queueReply(ctx, accountId, "chat_id", chatId, language(ctx));
    pruneChat(ctx, accountId);
    // Uses the client's own `after_id`, so the answer brings back the message just sent, with its
    // id, plus anything else that is new.
    return chatAnswer(ctx, accountId, after);
}

QJsonObject closeChat(Context& ctx, qint64 accountId) {
    // With no open chat nothing changes and the answer is the same, so closing twice does no harm.
    if (auto open = openChat(ctx, accountId)) {
        // A waiting answer goes with the chat, so no staff message appears after the end. The
        // messages already written are kept.
        ctx.db.exec(QStringLiteral("DELETE FROM staff_replies WHERE chat_id = ?"), {*open});
        ctx.db.exec(
            QStringLiteral("UPDATE chats SET status = 'closed', closed_at = ? WHERE id = ?"),
            {model::now(), *open});
    }
    return QJsonObject{{"message", ctx.t("The chat has ended. Thank you for talking to us.")}};
}

} // namespace

QJsonObject handleSupport(Context& ctx) {
    const QString action =
        ctx.action({QStringLiteral("list"), QStringLiteral("create"), QStringLiteral("view"),
                    QStringLiteral("reply"), QStringLiteral("close")});
    const qint64 accountId = ctx.accountId();
    // Runs before the action, so a list or view shows answers that have just fallen due. It also
    // clears delivered rows from the queue, which lets a reply in this same request queue its own
    // answer.
    deliverDueReplies(ctx, accountId);
    if (action == QLatin1String("list"))
        return listTickets(ctx, accountId);
    if (action == QLatin1String("create"))
        return createTicket(ctx, accountId);
    if (action == QLatin1String("view"))
        return viewTicket(ctx, accountId);
    if (action == QLatin1String("reply"))
        return replyToTicket(ctx, accountId);
    // "close" is the one name left of the five passed to `ctx.action`.
    return closeTicket(ctx, accountId);
}

QJsonObject handleChat(Context& ctx) {
    const QString action = ctx.action({QStringLiteral("state"), QStringLiteral("poll"),
                                       QStringLiteral("send"), QStringLiteral("close")});
    const qint64 accountId = ctx.accountId();
    // Delivers for the whole account, so polling the chat also writes ticket answers that are due,
    // and a support request writes chat answers.
    deliverDueReplies(ctx, accountId);
    // "state" loads the recent conversation from the start, while "poll" asks only for what came
    // after the id the client already has.
    if (action == QLatin1String("state"))
        return chatAnswer(ctx, accountId, 0);
    if (action == QLatin1String("poll"))
        return chatAnswer(ctx, accountId, afterId(ctx));
    if (action == QLatin1String("send"))
        return sendChat(ctx, accountId);
    return closeChat(ctx, accountId);
}
