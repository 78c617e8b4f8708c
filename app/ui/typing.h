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

// The text of a one-line field: each line break (CR, LF, CRLF, the Unicode line and
// paragraph separators) becomes one space, so that pasted lines stay apart as words
// instead of running together or hiding after the first line.
QString oneLine(const QString& text);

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
    Q_INVOKABLE QString oneLine(const QString& text) const { return ::oneLine(text); }
};
