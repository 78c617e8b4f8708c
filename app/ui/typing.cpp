#include "typing.h"

#include <QStringView>

QString capitaliseTyped(const QString& before, const QString& after) {
    // One character added at the end of an empty text or of one ending in a space. A letter
    // inserted anywhere else cannot leave that same text: the old text ends in a space.
    if (!after.startsWith(before) || (!before.isEmpty() && !before.back().isSpace()))
        return after;
    const QStringView added = QStringView(after).mid(before.size());
    const QList<uint> points = added.toUcs4();
    if (points.size() != 1 || !QChar::isLower(points[0]))
        return after;
    const char32_t title = QChar::toTitleCase(points[0]);
    return before + QString::fromUcs4(&title, 1);
}

QString oneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue; // CRLF is one break: the LF that follows makes the space
        const bool lineBreak =
            c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        out.append(lineBreak ? QChar(u' ') : c);
    }
    return out;
}

QString digitsOnly(const QString& text, int max) {
    QString out;
    for (const QChar c : text) {
        if (out.size() >= max)
            break;
        if (c >= u'0' && c <= u'9')
            out.append(c);
    }
    return out;
}

QString codeCharacters(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const bool kept = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                          (c >= u'A' && c <= u'Z') || c == u'-' || c == u' ';
        if (kept)
            out.append(c);
    }
    return out;
}
