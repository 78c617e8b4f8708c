/*
 * Copies parsed JSON objects into plain structs, the list reader handing its object entries to the
 * reader of one device.
 */
#include "answers/devices.h"

#include "api/json.h"

#include <QJsonArray>

Device Device::read(const QJsonObject& o) {
    Device d;
    // Keeps a number a number and a text a text, so the id can go back in the type it came in.
    d.id = o.value(QLatin1String("id")).toVariant();
    d.name = json::text(o.value(QLatin1String("name")));
    d.platform = json::text(o.value(QLatin1String("platform")));
    d.osDetail = json::text(o.value(QLatin1String("os_detail")));
    d.lastUsedAt = json::text(o.value(QLatin1String("last_used_at")));
    d.thisDevice = json::isTrue(o.value(QLatin1String("this_device")));
    d.overLimit = json::isTrue(o.value(QLatin1String("over_limit")));
    return d;
}

DevicesAnswer DevicesAnswer::read(const QJsonObject& o) {
    DevicesAnswer a;
    const QJsonArray list = o.value(QLatin1String("devices")).toArray();
    // Taken before the filter below: a list of two objects and a null gives a count of 3 but two
    // devices.
    a.count = list.size();
    for (const QJsonValue& device : list)
        if (device.isObject())
            a.devices.append(Device::read(device.toObject()));
    a.limit = json::integer(o.value(QLatin1String("device_limit"))).value_or(0);
    return a;
}

DeviceRemoval DeviceRemoval::read(const QJsonObject& o) {
    DeviceRemoval r;
    r.signedOut = json::isTrue(o.value(QLatin1String("signed_out")));
    return r;
}
