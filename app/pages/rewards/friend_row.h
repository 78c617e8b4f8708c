#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One friend as the rewards page draws it.
struct FriendRow {
    Q_GADGET
    QML_VALUE_TYPE(friendRow)
    Q_PROPERTY(QString initial MEMBER initial)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString line MEMBER line)
public:
    QString initial; // the name's first character, "?" without a name
    QString name;
    QString line; // where their invitation stands

    bool operator==(const FriendRow&) const = default;
};
Q_DECLARE_METATYPE(FriendRow)
