#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One earlier result as the speed test page lists and charts it.
struct HistoryRow {
    Q_GADGET
    QML_VALUE_TYPE(historyRow)
    Q_PROPERTY(bool viaVpn MEMBER viaVpn)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(double download MEMBER download)
    Q_PROPERTY(double upload MEMBER upload)
public:
    bool viaVpn = false;
    QString line; // "↓ 12.5 · ↑ 3 Mbps · 20 ms"
    QString date;
    double download = 0; // Mbps, for the chart
    double upload = 0;

    bool operator==(const HistoryRow&) const = default;
};
Q_DECLARE_METATYPE(HistoryRow)
