#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One open payment as the plans page lists it.
struct PendingRow {
    Q_GADGET
    QML_VALUE_TYPE(pendingRow)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString reference MEMBER reference)
    Q_PROPERTY(bool checkable MEMBER checkable)
public:
    QString title; // what it pays for and the amount
    QString subtitle;
    QString reference;
    bool checkable = false; // still pending: the wait can be opened again

    bool operator==(const PendingRow&) const = default;
};
Q_DECLARE_METATYPE(PendingRow)
