#pragma once

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// One throughput reading of the measurement under way, as the live chart draws it.
struct LiveSample {
    Q_GADGET
    QML_VALUE_TYPE(liveSample)
    Q_PROPERTY(bool upload MEMBER upload)
    Q_PROPERTY(double mbps MEMBER mbps)
public:
    bool upload = false; // read while uploading, else while downloading
    double mbps = 0;

    bool operator==(const LiveSample&) const = default;
};
Q_DECLARE_METATYPE(LiveSample)
