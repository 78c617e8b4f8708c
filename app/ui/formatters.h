#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Text formatters shared by every screen. They use no locale: digits, separators
// and unit names are the same in both languages.
// A size; in Swahili the unit goes first ("MB 1.0"), as the catalogue says.
QString formatBytes(qint64 bytes, const QString& language = {});
QString formatDuration(qint64 microseconds);
QString formatTsh(double amount);
// Fills "{0}", "{1}"... in one pass: a value that itself holds "{1}" stays as it is.
QString fillPlaceholders(const QString& text, const QStringList& values);
// The same with named placeholders: "{app}" takes values["app"].
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values);

// A whole date as a reader says it, in the client's language ("sw" or "en"): "5 Machi 2026".
// An impossible date gives an empty text.
QString formatFullDate(int year, int month, int day, const QString& language);

// A number and its noun as one translated text, so that each language puts the number where
// it belongs: `one` (translated) when n is 1, else `many`; "{0}" takes n.
QString countText(qint64 n, const QString& one, const QString& many);

// The formatters for QML.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString bytes(double bytes, const QString& language = {}) const {
        return formatBytes(qint64(bytes), language);
    }
    Q_INVOKABLE QString duration(double milliseconds) const {
        return formatDuration(qint64(milliseconds) * 1000);
    }
    Q_INVOKABLE QString tsh(double amount) const { return formatTsh(amount); }
    Q_INVOKABLE QString fullDate(int year, int month, int day, const QString& language) const {
        return formatFullDate(year, month, day, language);
    }
    Q_INVOKABLE QString fill(const QString& text, const QStringList& values) const {
        return fillPlaceholders(text, values);
    }
    // Whole minutes until `end`, rounded up and kept within 0..9999.
    Q_INVOKABLE int minutesLeft(const QDateTime& now, const QDateTime& end) const;
};

int minutesLeft(const QDateTime& now, const QDateTime& end);
