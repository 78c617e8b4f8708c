#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

// The devices service's answers, read once where the call returns. A JSON null counts as
// missing.

struct Device {
    QVariant id; // as the service sent it; sent back as it came
    QString name;
    QString platform;
    QString osDetail;
    QString lastUsedAt; // "" when never used
    bool thisDevice = false;
    bool overLimit = false;

    static Device read(const QJsonObject& o);
};

// The answer to "list".
struct DevicesAnswer {
    QList<Device> devices; // in the service's order; entries that are not objects are left out
    qint64 count = 0;      // every entry of the list, as the plan's limit counts them
    qint64 limit = 0;      // 0: no limit

    static DevicesAnswer read(const QJsonObject& o);
};

// The answer to "remove".
struct DeviceRemoval {
    bool signedOut = false; // the device removed was this one: its sign-in is gone

    static DeviceRemoval read(const QJsonObject& o);
};
