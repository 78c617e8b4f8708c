#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Pages are opened by name ("PlansScreen", "TicketView"): where a page's file lives is its own
// folder's business, so moving a page does not touch the code that opens it.
class Pages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The file of the page named `name` (its QML type), or an empty URL when there is none.
    Q_INVOKABLE QUrl url(const QString& name) const { return urlOf(name); }
    static QUrl urlOf(const QString& name);
};
