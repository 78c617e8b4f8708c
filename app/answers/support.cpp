/*
 * Builds the ticket and live chat structs from parsed answers, the list readers handing their
 * entries to the readers of one ticket or message. Fields read with toString come out empty when
 * the JSON value is not text. The ticket readers keep a bad entry as an empty struct, while the
 * chat reader drops it. An unset optional in a chat update means nothing usable was sent for it.
 */
#include "answers/support.h"

#include "api/json.h"

#include <QJsonArray>

namespace {
// A number from the service as an integer, its fraction dropped; 0 when not a number.
qint64 whole(const QJsonValue& v) {
    return qint64(v.toDouble());
}

// The prefix keeps types apart: the number 7 gives "n7", the text "7" gives "s7". Messages without
// a usable id share the key "null".
QString idKey(const QJsonValue& id) {
    if (id.isDouble())
        return QStringLiteral("n") + QString::number(qint64(id.toDouble()));
    if (id.isString())
        return QStringLiteral("s") + id.toString();
    return QStringLiteral("null");
}
} // namespace

SupportTicket SupportTicket::read(const QJsonObject& o) {
    SupportTicket t;
    t.id = whole(o.value(QLatin1String("id")));
    t.subject = o.value(QLatin1String("subject")).toString();
    t.status = o.value(QLatin1String("status")).toString();
    t.updatedAt = o.value(QLatin1String("updated_at")).toString();
    t.messages = whole(o.value(QLatin1String("messages")));
    return t;
}

TicketList TicketList::read(const QJsonObject& o, QByteArrayView raw) {
    TicketList list;
    for (const QJsonValue& v : o.value(QLatin1String("tickets")).toArray())
        list.tickets.append(SupportTicket::read(v.toObject()));
    const json::OrderedObject topics = json::orderedObject(raw, {QStringLiteral("categories")});
    if (topics.found) {
        // Set before the loop, so a map that is found but has no members gives an empty list, not
        // none.
        list.categories.emplace();
        for (const auto& [key, label] : topics.members)
            list.categories->append({key, json::text(label)});
    }
    return list;
}

TicketMessage TicketMessage::read(const QJsonObject& o) {
    TicketMessage m;
    m.text = o.value(QLatin1String("message")).toString();
    m.author = o.value(QLatin1String("from")).toString();
    m.at = o.value(QLatin1String("at")).toString();
    m.staff = json::isTrue(o.value(QLatin1String("staff")));
    return m;
}

TicketThread TicketThread::read(const QJsonObject& o) {
    TicketThread t;
    // Without a ticket object the status stays empty, so closed() answers false.
    const QJsonObject ticket = o.value(QLatin1String("ticket")).toObject();
    t.subject = ticket.value(QLatin1String("subject")).toString();
    t.status = ticket.value(QLatin1String("status")).toString();
    for (const QJsonValue& v : o.value(QLatin1String("messages")).toArray())
        t.messages.append(TicketMessage::read(v.toObject()));
    return t;
}

SupportNotice SupportNotice::read(const QJsonObject& o) {
    return {o.value(QLatin1String("message")).toString()};
}

ChatMessage ChatMessage::read(const QJsonObject& o) {
    ChatMessage m;
    const QJsonValue id = o.value(QLatin1String("id"));
    m.id = id.toVariant();
    m.key = idKey(id);
    m.from = o.value(QLatin1String("from")).toString();
    const QJsonValue name = o.value(QLatin1String("name"));
    if (name.isString())
        m.name = name.toString();
    m.body = o.value(QLatin1String("body")).toString();
    m.time = o.value(QLatin1String("time")).toString();
    return m;
}

ChatUpdate ChatUpdate::read(const QJsonObject& o) {
    ChatUpdate u;
    for (const QJsonValue& v : o.value(QLatin1String("messages")).toArray())
        if (v.isObject())
            u.messages.append(ChatMessage::read(v.toObject()));
    const QJsonValue last = o.value(QLatin1String("last_id"));
    if (last.isDouble())
        u.lastId = qint64(last.toDouble());
    // The presence of the key decides: a null here counts as an answer and gives false, not none.
    if (o.contains(QLatin1String("staff_online")))
        u.staffOnline = json::isTrue(o.value(QLatin1String("staff_online")));
    if (o.contains(QLatin1String("chat"))) {
        const QJsonValue chat = o.value(QLatin1String("chat"));
        // A null or other non-object chat counts as closed. An object is open unless its status is
        // exactly "closed", so one without a status is open.
        u.chatOpen = chat.isObject() &&
                     chat.toObject().value(QLatin1String("status")) != QLatin1String("closed");
    }
    return u;
}
