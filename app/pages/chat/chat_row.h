#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One message of the live chat as the page draws it.
struct ChatRow {
    Q_GADGET
    QML_VALUE_TYPE(chatRow)
    Q_PROPERTY(QVariant id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool own MEMBER own)
public:
    QVariant id;
    QString text;
    QString author; // the staff member's name; "" for the user's own and the system's
    QString time;
    bool own = false;

    bool operator==(const ChatRow&) const = default;
};
Q_DECLARE_METATYPE(ChatRow)
