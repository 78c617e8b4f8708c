#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// The support desk's answers (tickets and the live chat), read once where the call returns.

// One ticket of the list.
struct SupportTicket {
    qint64 id = 0; // its fraction dropped; 0 when missing
    QString subject;
    QString status; // the service's word: "open", "answered", "closed" …
    QString updatedAt;
    qint64 messages = 0;

    static SupportTicket read(const QJsonObject& o);
};

// The answer to "list".
struct TicketList {
    // Every entry of the list in order; one that is not an object reads as an empty ticket.
    QList<SupportTicket> tickets;
    // The topics for a new ticket (key, label) in display order; none when the answer has
    // no such map.
    std::optional<QList<QPair<QString, QString>>> categories;

    // `raw` is the answer's text: the topics' order is read from it, as the parsed object
    // sorts its keys.
    static TicketList read(const QJsonObject& o, QByteArrayView raw);
};

// One message of a ticket.
struct TicketMessage {
    QString text;
    QString author;
    QString at;
    bool staff = false;

    static TicketMessage read(const QJsonObject& o);
    bool operator==(const TicketMessage&) const = default;
};

// The answer to "view": one ticket's conversation.
struct TicketThread {
    QString subject;
    QString status;
    QList<TicketMessage> messages; // oldest first; an entry not an object reads as empty

    bool closed() const { return status == QLatin1String("closed"); }
    static TicketThread read(const QJsonObject& o);
    bool operator==(const TicketThread&) const = default;
};

// What the service says back after an action ("create", the chat's "close").
struct SupportNotice {
    QString message;

    static SupportNotice read(const QJsonObject& o);
};

// One message of the live chat.
struct ChatMessage {
    QVariant id;
    QString key;  // tells two messages apart: the id as sent, a missing one counting as null
    QString from; // "customer", "staff" or "system"
    std::optional<QString> name; // the staff member's name, when sent as text
    QString body;
    QString time;

    static ChatMessage read(const QJsonObject& o);
};

// An answer of "state", "poll" or "send": new messages, and what changed of the chat.
struct ChatUpdate {
    QList<ChatMessage> messages; // entries that are not objects are left out
    std::optional<qint64> lastId;
    std::optional<bool> staffOnline; // none when the answer does not say
    std::optional<bool> chatOpen;    // none when the answer does not say

    static ChatUpdate read(const QJsonObject& o);
};
