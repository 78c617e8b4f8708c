/*
 * Turns sizes, durations, dates, money amounts and counts into display text. Sizes and counts pass
 * through fillPlaceholders, so the template decides where the number stands, while durations and
 * amounts are assembled digit by digit and dates go through QLocale. Both fillPlaceholders
 * overloads share the scanner `fill` and differ only in how they look a key up.
 */
#include "formatters.h"

#include "core/i18n.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Rounds to `decimals` places with an exact half going up, then writes it.
QString fixed(double value, int decimals) {
    // With 0.25 and one decimal, 2.5 + 0.5 floors to 3 and gives "0.3"; the digits are settled
    // here, before QString::number writes them.
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::floor(value * scale + 0.5) / scale, 'f', decimals);
}

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// C++ gives the remainder the sign of `a`, so -5 % 60 is -5 and becomes 55 here; `m` must be
// positive.
qint64 positiveMod(qint64 a, qint64 m) {
    const qint64 r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

QString countText(qint64 n, const QString& one, const QString& many) {
    return fillPlaceholders(n == 1 ? one : many, {QString::number(n)});
}

QString formatBytes(qint64 bytes, const QString& language) {
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    // The unit is picked before rounding, so 1048575 bytes still counts as KB and reads "1024 KB".
    if (bytes < kb)
        return fillPlaceholders(i18n::tr(QStringLiteral("{0} B"), language),
                                {QString::number(bytes)});
    if (bytes < mb)
        return fillPlaceholders(i18n::tr(QStringLiteral("{0} KB"), language),
                                {fixed(double(bytes) / kb, 0)});
    if (bytes < gb)
        return fillPlaceholders(i18n::tr(QStringLiteral("{0} MB"), language),
                                {fixed(double(bytes) / mb, 1)});
    return fillPlaceholders(i18n::tr(QStringLiteral("{0} GB"), language),
                            {fixed(double(bytes) / gb, 2)});
}

// Part seconds are dropped and hours don't wrap at 24: 3725000000 gives 3725 s, hence "01:02:05".
QString formatDuration(qint64 microseconds) {
    const qint64 seconds = microseconds / 1000000;
    const qint64 hours = seconds / 3600;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(positiveMod(seconds / 60, 60)) +
           QLatin1Char(':') + twoDigits(positiveMod(seconds, 60));
}

QString formatFullDate(int year, int month, int day, const QString& language) {
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    // Any language but "sw", an empty one included, gets English month names.
    const QLocale locale = language == QLatin1String("sw")
                               ? QLocale(QLocale::Swahili, QLocale::Tanzania)
                               : QLocale(QLocale::English, QLocale::UnitedKingdom);
    return locale.toString(date, QStringLiteral("d MMMM yyyy"));
}

QString formatTsh(double amount) {
    // A value that is no number, or beyond what an integer holds, is never cast.
    if (!std::isfinite(amount))
        amount = 0;
    // Below 2^53 a double holds every whole number exactly, and the cast to qint64 fits.
    amount = std::clamp(amount, -9.0e15, 9.0e15);
    const double rounded = std::round(amount); // a half goes away from zero
    // Tested after rounding, so -0.4 shows no minus sign.
    const bool negative = rounded < 0;
    const QString digits = QString::number(qint64(std::fabs(rounded)));
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one at i = 1 and
        // i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return QStringLiteral("TSh ") + (negative ? QStringLiteral("-") : QString()) + grouped;
}

int minutesLeft(const QDateTime& now, const QDateTime& end) {
    if (!now.isValid() || !end.isValid())
        return 0;
    const qint64 seconds = now.msecsTo(end) / 1000; // the fraction dropped
    // Part minutes count as whole ones: 61 s gives (61 + 59) / 60 = 2.
    const qint64 minutes = seconds > 0 ? (seconds + 59) / 60 : -((-seconds) / 60);
    // Clamped while still 64-bit, so a distant end can't overflow the int.
    return int(std::clamp<qint64>(minutes, 0, 9999));
}

int Format::minutesLeft(const QDateTime& now, const QDateTime& end) const {
    // Without the `::` the member would call itself.
    return ::minutesLeft(now, end);
}

namespace {

// One pass over `text`: each "{key}" that `find` knows is replaced, anything else kept.
template <typename Find> QString fill(const QString& text, Find find) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            // Fails both for a missing "}" (-1) and for an empty "{}".
            if (close > i + 1) {
                if (const std::optional<QString> value = find(text.mid(i + 1, close - i - 1))) {
                    out += *value;
                    i = close;
                    continue;
                }
            }
        }
        // An unknown key loses only its "{" to this step, so in "{a{0}" the inner "{0}" is still
        // found.
        out += text.at(i);
    }
    return out;
}

} // namespace

QString fillPlaceholders(const QString& text, const QStringList& values) {
    return fill(text, [&](const QString& key) -> std::optional<QString> {
        bool ok = false;
        const int n = key.toInt(&ok);
        // The last test refuses other spellings toInt accepts, such as "01".
        if (ok && n >= 0 && n < values.size() && key == QString::number(n))
            return values.at(n);
        return std::nullopt;
    });
}

QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values) {
    return fill(text, [&](const QString& key) -> std::optional<QString> {
        if (auto it = values.constFind(key); it != values.constEnd())
            return *it;
        return std::nullopt;
    });
}
