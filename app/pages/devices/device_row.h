#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One device as the devices page draws it.
struct DeviceRow {
    Q_GADGET
    QML_VALUE_TYPE(deviceRow)
    Q_PROPERTY(QVariant id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool overLimit MEMBER overLimit)
    Q_PROPERTY(bool thisDevice MEMBER thisDevice)
public:
    QVariant id;
    QString name;
    QString title; // the name, marked when it is this computer
    QString subtitle;
    QString icon;
    bool overLimit = false;
    bool thisDevice = false;

    bool operator==(const DeviceRow&) const = default;
};
Q_DECLARE_METATYPE(DeviceRow)
