#pragma once

#include <QFile>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Tells whether a screen file of this module is there: screens of later work are
// loaded where they belong once they exist, and skipped quietly until then.
class Pages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool exists(const QUrl& url) const {
        if (url.scheme() == QLatin1String("qrc"))
            return QFile::exists(QLatin1Char(':') + url.path());
        return url.isLocalFile() && QFile::exists(url.toLocalFile());
    }
};
