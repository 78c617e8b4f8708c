#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Capitalises a name as a phone keyboard would: only a lower-case letter just typed at
// the end of the text, where a word starts, becomes a capital, and only at that moment.
// Every other edit (a change in the middle, a letter put back to lower case, pasted
// text) stands as the user made it. `before` is the text as shown before the edit,
// `after` the text the edit left; the result is the text to show.
QString capitaliseTyped(const QString& before, const QString& after);

// The typing rules for QML.
class Typing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString capitalised(const QString& before, const QString& after) const {
        return capitaliseTyped(before, after);
    }
};
