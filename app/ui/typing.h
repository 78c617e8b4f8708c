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

// What a code field keeps of what was typed or pasted: the e-mail code's digits (at most
// `max`), and for the two-step field the letters, digits, dashes and spaces that an
// authenticator code or a recovery code is made of. Everything else (markup, line breaks,
// other scripts' digits) is dropped rather than sent.
QString digitsOnly(const QString& text, int max);
QString codeCharacters(const QString& text);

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
    Q_INVOKABLE QString digitsOnly(const QString& text, int max) const {
        return ::digitsOnly(text, max);
    }
    Q_INVOKABLE QString codeCharacters(const QString& text) const { return ::codeCharacters(text); }
};
