#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One level of threat protection as the settings page lists it.
struct ThreatRow {
    Q_GADGET
    QML_VALUE_TYPE(threatRow)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool locked MEMBER locked)
public:
    QString value; // the level as the service takes it
    QString title;
    QString subtitle; // ends with "Pro and up." where the plan does not allow the level
    bool locked = false;

    bool operator==(const ThreatRow&) const = default;
};
Q_DECLARE_METATYPE(ThreatRow)
