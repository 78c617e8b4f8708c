#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One ticket as the support page lists it.
struct TicketRow {
    Q_GADGET
    QML_VALUE_TYPE(ticketRow)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString subject MEMBER subject)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString tone MEMBER tone)
public:
    qint64 id = 0;
    QString subject;
    QString line;   // number, day and count of messages
    QString status; // translated
    QString tone;   // see SupportScreenState::statusTone

    bool operator==(const TicketRow&) const = default;
};
Q_DECLARE_METATYPE(TicketRow)

// One message of a ticket's conversation.
struct TicketMessageRow {
    Q_GADGET
    QML_VALUE_TYPE(ticketMessageRow)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool own MEMBER own)
public:
    QString text;
    QString author;
    QString time;
    bool own = false; // written by the user, not the staff

    bool operator==(const TicketMessageRow&) const = default;
};
Q_DECLARE_METATYPE(TicketMessageRow)

// One topic a new ticket may name.
struct TopicRow {
    Q_GADGET
    QML_VALUE_TYPE(topicRow)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
public:
    QString key;
    QString label;

    bool operator==(const TopicRow&) const = default;
};
Q_DECLARE_METATYPE(TopicRow)
