#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One kind of fraud a report on a number may name.
struct ReportCategoryRow {
    Q_GADGET
    QML_VALUE_TYPE(reportCategoryRow)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)
public:
    QString value; // as the service takes it
    QString label; // translated

    bool operator==(const ReportCategoryRow&) const = default;
};
Q_DECLARE_METATYPE(ReportCategoryRow)
