/*
 * Reads service answers in two ways. A recursive-descent parser walks the raw bytes once and,
 * where a chain of keys leads to an object, keeps that object's members in document order, which
 * QJsonObject would lose. Its methods call one another and share one cursor, one first-error text
 * and one found/members pair; a false result means failure, and callers stop on it at once. The
 * free functions after it turn a single QJsonValue into a typed value, with false, none or an
 * empty text when there is nothing usable.
 */
#include "api/json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QHash>

#include <charconv>
#include <cmath>

namespace json {

namespace {

// A recursive-descent reader of RFC 8259 JSON that follows one path of keys and keeps the
// members of the object at its end in document order.
class OrderedReader {
public:
    // The bytes and the path are referred to, not copied, so both must outlive the reader;
    // orderedObject() builds it, reads and drops it within one expression.
    OrderedReader(QByteArrayView text, const QStringList& path) : m_s(text), m_path(path) {}

    // Parses one value at level 0 and then requires the end of the input, so `{} x` is an error.
    // The members are handed over on success alone: a document that breaks after the wanted object
    // gives valid = false and no members.
    OrderedObject read() {
        OrderedObject result;
        QJsonValue top;
        skipSpace();
        if (value(top, 0, 0) && (skipSpace(), m_i == m_s.size() || fail("text after the end"))) {
            result.valid = true;
            result.found = m_found;
            result.members = m_members;
        } else {
            result.error = m_error;
        }
        return result;
    }

private:
    static constexpr int kMaxDepth = 256;

    // Keeps the first message, with the offset where parsing stopped; a later failure would not
    // overwrite it. Returns false so that a caller can fail and return in one statement.
    bool fail(const char* what) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("invalid JSON at byte %1: %2")
                          .arg(m_i)
                          .arg(QString::fromLatin1(what));
        return false;
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    // Gives '\0' past the end, which matches none of the characters tested for, so truncated input
    // runs into the ordinary "expected" failures without a bounds check at each place.
    char peek() const { return atEnd() ? '\0' : m_s[m_i]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_i;
    }
    // Matches a prefix: in `truex` the x is left for the caller, which rejects it because neither
    // a separator nor the end follows.
    bool literal(const char* word) {
        const QByteArrayView w(word);
        if (m_s.sliced(m_i).startsWith(w)) {
            m_i += w.size();
            return true;
        }
        return fail("unknown word");
    }

    // `level`: how many keys of the path led here, or -1 when off the path.
    bool value(QJsonValue& out, int depth, int level) {
        // Depth grows by one for each enclosing object or array, from 0 at the top, so 256 passes
        // and 257 fails. The limit bounds the recursion and with it the stack.
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        switch (peek()) {
        case '{':
            return object(out, depth, level);
        case '[':
            // Arrays are not told the level and read their elements with -1, so a path cannot lead
            // through an array.
            return array(out, depth);
        case '"': {
            QString s;
            if (!string(s))
                return false;
            out = s;
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = QJsonValue::Null;
            return literal("null");
        default:
            // Any other character, and the '\0' of exhausted input, ends up here and is answered
            // with "expected a value".
            return number(out);
        }
    }

    // Members go into a list in document order, while `place` maps a key to its index, so a repeat
    // changes the value but keeps the first position: `{"b":1,"a":2,"b":3}` gives b = 3, then a =
    // 2.
    bool object(QJsonValue& out, int depth, int level) {
        ++m_i; // {
        Members members;
        QHash<QString, qsizetype> place;
        skipSpace();
        if (peek() == '}') {
            ++m_i;
        } else {
            for (;;) {
                skipSpace();
                // A key is required after a comma, so the trailing comma of `{"a":1,}` fails here.
                if (peek() != '"')
                    return fail("expected a key");
                QString key;
                if (!string(key))
                    return false;
                skipSpace();
                if (peek() != ':')
                    return fail("expected ':'");
                ++m_i;
                skipSpace();
                // With the path x, y: key x in the top object matches at level 0 and its value is
                // read at level 1; key y in there matches and its value is read at level 2, the
                // path's length, so that object is kept. A key that does not match passes -1 down,
                // which turns matching off for its whole subtree.
                const bool onPath = level >= 0 && level < m_path.size() && key == m_path.at(level);
                if (onPath) { // a later occurrence of the key replaces an earlier one
                    // Cleared before the value is read: if the later occurrence is no object, or
                    // lacks the rest of the path, the earlier match must not survive.
                    m_found = false;
                    m_members.clear();
                }
                QJsonValue v;
                if (!value(v, depth + 1, onPath ? level + 1 : -1))
                    return false;
                if (const auto it = place.constFind(key); it != place.cend())
                    members[*it].second = v;
                else {
                    place.insert(key, members.size());
                    members.append({key, v});
                }
                skipSpace();
                if (peek() == ',') {
                    ++m_i;
                    continue;
                }
                if (peek() == '}') {
                    ++m_i;
                    break;
                }
                return fail("expected ',' or '}'");
            }
        }
        QJsonObject o;
        for (const auto& [key, v] : std::as_const(members))
            o.insert(key, v);
        out = o;
        // An empty path selects the top object, as level and length are then both 0. The list can
        // be moved away because `out` has been filled from it already.
        if (level == m_path.size()) {
            m_found = true;
            m_members = std::move(members);
        }
        return true;
    }

    bool array(QJsonValue& out, int depth) {
        ++m_i; // [
        QJsonArray a;
        skipSpace();
        if (peek() == ']') {
            ++m_i;
            out = a;
            return true;
        }
        for (;;) {
            skipSpace();
            QJsonValue v;
            if (!value(v, depth + 1, -1))
                return false;
            a.append(v);
            skipSpace();
            if (peek() == ',') {
                ++m_i;
                continue;
            }
            if (peek() == ']') {
                ++m_i;
                out = a;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Shifts in one digit at a time, the most significant first: `00e9` passes through 0, 0, 0xe
    // and ends at 0xe9. The length is checked up front, so the loop can index freely.
    bool hex4(char16_t& unit) {
        if (m_s.size() - m_i < 4)
            return fail("short \\u escape");
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= char16_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char16_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char16_t(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    // Entered with the cursor on the opening quote, which the callers have checked. Bytes are
    // collected first and decoded once at the closing quote, so a multi-byte character is not
    // split between two decodes.
    bool string(QString& out) {
        ++m_i;           // "
        QByteArray utf8; // raw runs, decoded at the end; escapes are written as UTF-8 too
        for (;;) {
            if (atEnd())
                return fail("unterminated text");
            const char c = m_s[m_i];
            if (c == '"') {
                ++m_i;
                out = QString::fromUtf8(utf8);
                return true;
            }
            // Control characters and unknown escapes pass, as QJsonDocument lets them: the
            // answer this reads was taken by it already.
            if (c != '\\') {
                utf8 += c;
                ++m_i;
                continue;
            }
            ++m_i;
            if (atEnd())
                return fail("unterminated text");
            const char e = m_s[m_i++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                utf8 += e;
                break;
            case 'b':
                utf8 += '\b';
                break;
            case 'f':
                utf8 += '\f';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'u': {
                char16_t units[2];
                if (!hex4(units[0]))
                    return false;
                qsizetype n = 1;
                // A high surrogate takes the low one of its pair when it follows.
                if (QChar::isHighSurrogate(units[0]) && m_s.sliced(m_i).startsWith("\\u")) {
                    const qsizetype back = m_i;
                    m_i += 2;
                    if (!hex4(units[1]))
                        return false;
                    if (QChar::isLowSurrogate(units[1]))
                        n = 2;
                    else
                        m_i = back;
                }
                // A lone surrogate becomes U+FFFD, as QJsonDocument makes it.
                utf8 += QString(reinterpret_cast<const QChar*>(units), n).toUtf8();
                break;
            }
            default:
                utf8 += e;
                break;
            }
        }
    }

    // Checks the grammar by hand because from_chars is looser than JSON. A leading 0 ends the
    // integer part, so `012` stops after the 0 and the caller rejects the 1; `1.` and `2e` fail
    // for want of digits.
    bool number(QJsonValue& out) {
        const qsizetype start = m_i;
        auto digits = [this] {
            const qsizetype from = m_i;
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_i;
            return m_i - from;
        };
        if (peek() == '-')
            ++m_i;
        if (peek() == '0')
            ++m_i;
        else if (digits() == 0)
            return fail("expected a value");
        if (peek() == '.') {
            ++m_i;
            if (digits() == 0)
                return fail("expected digits after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_i;
            if (peek() == '+' || peek() == '-')
                ++m_i;
            if (digits() == 0)
                return fail("expected digits in the exponent");
        }
        double d = 0;
        const char* first = m_s.data() + start;
        // from_chars ignores the locale, so '.' is the decimal point whatever the user's settings
        // are.
        const auto [end, ec] = std::from_chars(first, m_s.data() + m_i, d);
        if (ec == std::errc::result_out_of_range)
            d = std::signbit(d) ? -HUGE_VAL : HUGE_VAL;
        else if (ec != std::errc() || end != m_s.data() + m_i)
            return fail("bad number");
        out = d;
        return true;
    }

    QByteArrayView m_s;
    const QStringList& m_path;
    // Offset of the next unread byte; a method that succeeds leaves it just past what it consumed.
    qsizetype m_i = 0;
    QString m_error;
    bool m_found = false;
    Members m_members;
};

} // namespace

OrderedObject orderedObject(QByteArrayView text, const QStringList& path) {
    return OrderedReader(text, path).read();
}

// The number 1 and the text "true" give false.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. A number sent as text gives none.
std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = std::trunc(v.toDouble());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits and 2^63 does not. The test must precede the cast:
    // converting an out-of-range double to an integer is undefined behaviour.
    if (!std::isfinite(d) || d >= limit || d < -limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QString text(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are printed in full: 1500000 stays "1500000", where QString::number() on a
        // double, with its six significant digits, gives "1.5e+06". The bound lies just under
        // 2^53, up to which a double holds integers exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// A missing key reads as Undefined and an explicit null as Null, hence the two tests. An empty
// string in the answer is present and comes back as such.
std::optional<QString> optionalText(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return text(v);
}

std::optional<QJsonObject> object(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QJsonObject action(const QString& name) {
    return QJsonObject{{QStringLiteral("action"), name}};
}

} // namespace json
