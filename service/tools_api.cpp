// The protection tools that answer from the service's own lists: the link check and the
// scam-number check. The link check reads the address only: nothing is fetched or resolved.
#include "api.h"
#include "database.h"
#include "model.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <cctype>

namespace {
// Both limits count UTF-16 units of the raw field, before trimming. The error texts print the
// constants, so the two stay in step when one is changed.
constexpr int kMaxUrl = 2048;
// Leaves room for spacing and brackets: "+255 (0)712 345 678" takes 20 characters.
constexpr int kMaxNumber = 32;

// ---- Link check -------------------------------------------------------------------------------

const char* const kShorteners[] = {
    "bit.ly",  "bitly.com", "tinyurl.com", "t.co",      "goo.gl", "ow.ly",   "is.gd",
    "buff.ly", "cutt.ly",   "rebrand.ly",  "rb.gy",     "t.ly",   "tiny.cc", "shorturl.at",
    "s.id",    "v.gd",      "bl.ink",      "shorte.st", "adf.ly", "lnkd.in", "qrco.de",
};

// Words of a path that ask for sign-in details (English and Swahili).
const char* const kLoginWords[] = {
    "login",  "logon", "signin", "verify", "verification", "account",    "accounts", "password",
    "passwd", "pin",   "otp",    "auth",   "ingia",        "thibitisha", "nenosiri",
};

// Words that scam hosts put around a borrowed short name ("nbc-bank", "tra-tz-online").
const char* const kBaitWords[] = {
    "bank",   "tz",      "online", "login",  "secure", "verify", "update", "app",     "pay",
    "mobile", "account", "bonus",  "zawadi", "mkopo",  "malipo", "portal", "support", "help",
};

// One form for the characters look-alikes trade on: digits for letters, "rn" for "m", "vv" for
// "w", and the Cyrillic letters that look Latin. Names and hosts are compared in this form.
QString fold(const QString& s) {
    // Expects lower-case input, since capitals pass through unchanged. The result is a comparison
    // key, not readable text: "malipo" and "ma1ipo" both become "mallpo". Both sides of a
    // comparison have to be folded, or a plain "i" on one side would no longer match the "l" it
    // became on the other.
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '0':
        case u'\u043e': // о
            out += u'o';
            break;
        case '1':
        case 'i':
        case '|':
        case u'\u0456': // і
        case u'\u04cf': // ӏ
            out += u'l';
            break;
        case '3':
        case u'\u0435': // е
            out += u'e';
            break;
        case '4':
        case u'\u0430': // а
            out += u'a';
            break;
        case '5':
        case u'\u0455': // ѕ
            out += u's';
            break;
        case '7':
            out += u't';
            break;
        case u'\u0440': // р
            out += u'p';
            break;
        case u'\u0441': // с
            out += u'c';
            break;
        case u'\u0445': // х
            out += u'x';
            break;
        case u'\u0443': // у
            out += u'y';
            break;
        case u'\u0501': // ԁ
            out += u'd';
            break;
        default:
            out += c;
        }
    }
    // The pairs are replaced on every string that is folded, so a name that truly contains "rn"
    // still matches itself: "modern" becomes "modem" on both sides.
    out.replace(QLatin1String("rn"), QLatin1String("m"));
    out.replace(QLatin1String("vv"), QLatin1String("w"));
    return out;
}

bool isAsciiDigits(QStringView s) {
    // The empty string has to be refused here, because all_of is true for an empty range.
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A number part of a host as browsers read it: 0x... hex, 0... octal, else decimal.
std::optional<quint64> hostNumber(QString part) {
    // "10" reads as 10, "010" as 8 and "0x10" as 16. A lone "0" stays decimal, and a bare "0x"
    // counts as 0, in line with looksNumeric. Digits that do not fit the base, such as "08", end
    // up as nullopt, and so does a value too large for 64 bits.
    int base = 10;
    if (part.startsWith(QLatin1String("0x"))) {
        part = part.mid(2);
        base = 16;
        if (part.isEmpty())
            return 0;
    } else if (part.size() > 1 && part.startsWith(u'0')) {
        part = part.mid(1);
        base = 8;
    }
    if (part.size() > 20)
        return std::nullopt;
    bool ok = false;
    const quint64 v = part.toULongLong(&ok, base);
    // The sign is tested separately because number parsing may take a leading "+" or "-", which
    // has no place in a host.
    if (!ok || part.startsWith(u'+') || part.startsWith(u'-'))
        return std::nullopt;
    return v;
}

bool looksNumeric(const QString& part) {
    // The range test comes before isxdigit, which is defined only for values that fit an unsigned
    // char. A bare "0x" leaves nothing to test and so passes as a number.
    if (part.startsWith(QLatin1String("0x")))
        return std::all_of(part.begin() + 2, part.end(),
                           [](QChar c) { return c.unicode() < 128 && isxdigit(c.unicode()); });
    return isAsciiDigits(part);
}

// The parts of a link that the checks work on, filled in by LinkReader. A non-empty ipLiteral
// marks a host that is an IP address; linkCheck looks at it first and uses host for domain checks
// only when it is empty.
struct Address {
    QString shown;        // the host as read, lower-cased
    QString host;         // without a trailing dot, percent escapes decoded
    QString ipLiteral;    // dotted or bracketed form when the host is an IP address
    QString pathAndQuery; // everything after the host and port
    bool plainHttp = false;
    bool userInfo = false;
};

// Cuts a link up from left to right: scheme, slashes, authority, then user part, port and host
// within the authority. Every malformed link leaves through ctx.fail, so read returns only a
// complete Address. It expects trimmed text without white space or control characters, which
// linkCheck makes sure of beforehand.
class LinkReader {
public:
    explicit LinkReader(Context& ctx) : ctx_(ctx) {}

    Address read(const QString& input) {
        Address a;
        QString rest = input;
        // A scheme, unless it is a dotted name or what follows the colon is a port
        // ("host.tz:8080/...", "localhost:8080").
        static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+-]*):(.*)$"));
        static const QRegularExpression port(QStringLiteral("^([0-9]+([/?#\\\\].*)?)?$"));
        // "mailto:x" has a scheme and is refused below, whereas "localhost:8080" is left whole
        // because "8080" fits the port pattern. A name with a dot does not fit the scheme pattern
        // at all, so "host.tz:8080" also goes on to the host step.
        if (const auto m = scheme.match(rest);
            m.hasMatch() && !port.match(m.captured(2)).hasMatch()) {
            const QString name = m.captured(1).toLower();
            if (name != QLatin1String("http") && name != QLatin1String("https"))
                ctx_.fail(400, QStringLiteral("url"),
                          "Only web links (http or https) can be checked.");
            // True only when "http:" is written out. A link without a scheme leaves it false and
            // so does not get the sign-in caution in linkCheck.
            a.plainHttp = name == QLatin1String("http");
            rest = m.captured(2);
        }
        // Browsers take any number of slashes (or backslashes) before the host.
        int start = 0;
        while (start < rest.size() && (rest[start] == u'/' || rest[start] == u'\\'))
            ++start;
        rest = rest.mid(start);
        int end = 0;
        // The authority ends at a backslash too, matching the slashes skipped above. Cutting here
        // before looking for "@" keeps an "@" in the path or query from being taken for a user
        // part.
        while (end < rest.size() && !QStringView(u"/?#\\").contains(rest[end]))
            ++end;
        QString authority = rest.left(end);
        a.pathAndQuery = rest.mid(end);
        if (const int at = authority.lastIndexOf(u'@'); at >= 0) {
            a.userInfo = true;
            authority = authority.mid(at + 1);
        }
        QString host;
        // Brackets come first because an IPv6 address is full of colons, and the search for a port
        // colon in the other branch would cut it apart.
        if (authority.startsWith(u'[')) {
            const int close = authority.indexOf(u']');
            if (close < 0)
                notALink();
            host = authority.left(close + 1);
            checkPort(authority.mid(close + 1));
            QHostAddress v6;
            // The protocol test refuses an IPv4 address in brackets, which setAddress would
            // accept.
            if (!v6.setAddress(host.mid(1, host.size() - 2)) ||
                v6.protocol() != QAbstractSocket::IPv6Protocol)
                notALink();
            a.ipLiteral = host.toLower();
        } else {
            const int colon = authority.indexOf(u':');
            host = colon < 0 ? authority : authority.left(colon);
            if (colon >= 0)
                checkPort(authority.mid(colon));
        }
        a.shown = host.toLower();
        if (a.ipLiteral.isEmpty())
            readName(a);
        else
            a.host = a.ipLiteral;
        return a;
    }

private:
    // Declared noreturn, so the callers carry on without a return of their own; this holds only as
    // long as ctx.fail does not come back.
    [[noreturn]] void notALink() {
        ctx_.fail(400, QStringLiteral("url"),
                  "This is not a web link. Paste the whole address, such as "
                  "https://example.co.tz/page.");
    }

    // Takes what follows the host, colon included. Nothing at all and a lone ":" both pass. The
    // length test comes before toInt, so the number converted has at most five digits and cannot
    // overflow.
    void checkPort(const QString& s) {
        if (s.isEmpty())
            return;
        const QString digits = s.mid(1);
        if (!s.startsWith(u':') ||
            (!digits.isEmpty() &&
             (!isAsciiDigits(digits) || digits.size() > 5 || digits.toInt() > 65535)))
            notALink();
    }

    void readName(Address& a) {
        // Decoding comes before every test on the name, so an escaped separator such as "%2F"
        // turns into "/" and is refused by the character test below. The shown field keeps the
        // escapes as they were typed.
        QString host = QUrl::fromPercentEncoding(a.shown.toUtf8()).toLower();
        // One trailing dot is the root of a full domain name and is dropped, so that "example.tz."
        // compares equal to "example.tz". A second one leaves an empty label, which is refused
        // below.
        if (host.endsWith(u'.'))
            host.chop(1);
        if (host.isEmpty() || host.size() > 253)
            notALink();
        const QStringList labels = host.split(u'.');
        // A host whose last part is a number is an IPv4 address in one of its spellings.
        if (looksNumeric(labels.last())) {
            if (labels.size() > 4)
                notALink();
            quint64 value = 0;
            for (int i = 0; i < labels.size(); ++i) {
                const auto n = hostNumber(labels[i]);
                const bool last = i == labels.size() - 1;
                const quint64 limit = last ? (quint64(1) << (8 * (5 - labels.size()))) : 256;
                if (!n || *n >= limit)
                    notALink();
                value = last ? (value << (8 * (5 - labels.size()))) + *n : (value << 8) + *n;
            }
            a.host = a.shown;
            // The limits above keep the value within 32 bits, so the cast loses nothing. Every
            // spelling of an address comes out in the same dotted form.
            a.ipLiteral = QHostAddress(quint32(value)).toString();
            return;
        }
        for (const QString& label : labels) {
            if (label.isEmpty() || label.size() > 63)
                notALink();
            for (const QChar c : label) {
                const bool ascii = c.unicode() < 128;
                // Underscores are let through as well as hyphens, since they do occur in host
                // names. Outside ASCII, combining marks are accepted because some scripts cannot
                // be written without them.
                const bool fits = ascii ? c.isLetterOrNumber() || c == u'-' || c == u'_'
                                        : c.isLetterOrNumber() || c.isMark();
                if (!fits)
                    notALink();
            }
        }
        // A single name ("localhost", a word) is not an address on the internet.
        if (labels.size() < 2)
            notALink();
        a.host = host;
    }

    Context& ctx_;
};

// Splits at everything that is not a letter or digit, so hosts and paths fall apart alike:
// "nbc-bank.co.tz" gives nbc, bank, co and tz. Empty pieces are dropped, and a string of
// separators gives an empty list.
QStringList tokens(const QString& s) {
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QStringList out = s.split(separators, Qt::SkipEmptyParts);
    return out;
}

bool underDomain(const QString& host, const QString& domain) {
    return host == domain || host.endsWith(u'.' + domain);
}

// "nbc-bank", "nbcbank", "tz-nbc" and "nbc24" all carry the short name "nbc".
bool carriesShortName(QString token, const QString& name, bool* dressed) {
    // Trailing digits go before folding, which would turn them into letters: "nbc1" would become
    // "nbcl" and no longer match. They do not set dressed; the caller notices them because the
    // token differs from the plain name.
    while (!token.isEmpty() && token.back().isDigit())
        token.chop(1);
    token = fold(token);
    bool stripped = true;
    // Peels bait words off either end until the name is left or nothing more comes off:
    // "tznbcbank" becomes "tznbc", then "nbc". The name passed in must already be folded. A token
    // is never stripped to nothing, as the bait has to be shorter than it. The caller sets dressed
    // to false first, because it is only ever set to true here.
    while (stripped && token != name) {
        stripped = false;
        for (const char* bait : kBaitWords) {
            const QString b = fold(QString::fromLatin1(bait));
            if (token.size() > b.size() && token.endsWith(b)) {
                token.chop(b.size());
                stripped = *dressed = true;
            } else if (token.size() > b.size() && token.startsWith(b)) {
                token.remove(0, b.size());
                stripped = *dressed = true;
            }
        }
    }
    return token == name;
}

// Findings by weight: one danger entry decides the verdict whatever the cautions say. The entries
// are finished, translated sentences that go to the user as they are.
struct Judgement {
    QStringList danger;
    QStringList caution;
    qint64 reports = 0;
};

void judgeLookAlikes(Context& ctx, const Address& a, Judgement& j) {
    // Non-ASCII letters, written out (xn--) or as they are, are compared in their own form too.
    const bool ascii =
        std::all_of(a.host.begin(), a.host.end(), [](QChar c) { return c.unicode() < 128; });
    // An ASCII host may hold xn-- labels, which fromAce turns back into the letters a reader would
    // see, so that fold can map them. Where that yields nothing, the host is compared as it
    // stands.
    QString unicodeHost = ascii ? QUrl::fromAce(a.host.toLatin1()).toLower() : a.host;
    if (unicodeHost.isEmpty())
        unicodeHost = a.host;
    const QStringList hostTokens = tokens(unicodeHost);
    // Joined without dots and hyphens, so a longer name is found even when it is broken up or runs
    // across labels. Joining before folding also lets "r" and "n" meet across a hyphen.
    QString squashed = fold(hostTokens.join(QString()));
    const bool tzHost = a.host.endsWith(QLatin1String(".tz"));
    // Bait standing as a word of its own. In "nbc-bank.example" the token "nbc" is neither altered
    // nor dressed, and it is the separate "bank" that makes it count.
    bool baitAround = false;
    for (const QString& t : hostTokens)
        for (const char* bait : kBaitWords)
            if (fold(t) == fold(QString::fromLatin1(bait)))
                baitAround = true;

    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT name, label, label_sw, domains, whole_word FROM link_brands ORDER BY name"));
    while (q.next()) {
        const QString name = fold(q.value(0).toString());
        const QStringList domains = q.value(3).toString().split(u' ', Qt::SkipEmptyParts);
        // Skips a brand on its own sites, before any matching; otherwise every real address would
        // be reported as an imitation of itself. The column holds several domains separated by
        // spaces, and subdomains of each count as real.
        if (std::any_of(domains.begin(), domains.end(),
                        [&](const QString& d) { return underDomain(a.host, d); }))
            continue;
        bool hit = false;
        if (q.value(4).toBool()) {
            // Short names are ordinary words elsewhere ("nbc", "tra"): they count when altered,
            // dressed up with bait, or under .tz.
            for (const QString& t : hostTokens) {
                // Starts afresh for each token, so that bait stripped from one does not count for
                // the next.
                bool dressed = false;
                if (carriesShortName(t, name, &dressed) &&
                    (dressed || t != q.value(0).toString() || tzHost || baitAround))
                    hit = true;
            }
        } else {
            hit = squashed.contains(name);
        }
        if (hit) {
            const QString label = (ctx.swahili ? q.value(2) : q.value(1)).toString();
            // Names the first domain in the column as the real site, so the order there matters.
            // An empty list gives an empty string rather than an error.
            j.danger << ctx.t("The address imitates {0}, but it is not its real site ({1}).",
                              {label, domains.value(0)});
        }
    }
    // Government sites live under .go.tz; "go.tz" or "gov.tz" anywhere else is borrowed.
    for (int i = 0; i + 1 < hostTokens.size(); ++i) {
        const QString t = hostTokens[i];
        if ((t == QLatin1String("go") || t == QLatin1String("gov")) &&
            hostTokens[i + 1] == QLatin1String("tz") && !a.host.endsWith(QLatin1String(".go.tz"))) {
            j.danger << ctx.t("The address pretends to be a government site, but real ones end in "
                              ".go.tz.");
            break;
        }
    }
    if (!ascii || a.host.startsWith(QLatin1String("xn--")) ||
        a.host.contains(QLatin1String(".xn--")))
        j.caution << ctx.t("The address uses special letters that can imitate a familiar name.");
}

QJsonObject linkCheck(Context& ctx) {
    const QString raw = ctx.requiredString(QStringLiteral("url"));
    // Measured before trimming, so padding counts too and the later steps work on bounded input.
    if (raw.size() > kMaxUrl)
        ctx.fail(400, QStringLiteral("too_long"), "The link is too long (at most {0} characters).",
                 {QString::number(kMaxUrl)});
    const QString input = raw.trimmed();
    if (input.isEmpty())
        ctx.fail(400, QStringLiteral("url"), "Paste a link to check.");
    if (std::any_of(input.begin(), input.end(), [](QChar c) { return c.isSpace() || c < u' '; }))
        ctx.fail(400, QStringLiteral("url"),
                 "This is not a web link. Paste the whole address, such as "
                 "https://example.co.tz/page.");
    const Address a = LinkReader(ctx).read(input);

    Judgement j;
    if (a.ipLiteral.isEmpty()) {
        // The most specific reported domain the host lies under.
        QString domain = a.host;
        // Drops one label at a time: "a.b.example.tz", "b.example.tz", "example.tz". It stops at
        // "tz", which has no dot, so a bare top-level domain is not looked up. The first entry
        // found ends the search, and the counts of its parent domains are not added.
        while (domain.contains(u'.')) {
            const QVariant n = ctx.db.scalar(
                QStringLiteral("SELECT reports FROM reported_domains WHERE domain = ?"), {domain});
            if (n.isValid()) {
                j.reports = n.toLongLong();
                j.danger << ctx.t("This address has been reported for fraud.");
                break;
            }
            domain = domain.section(u'.', 1);
        }
        judgeLookAlikes(ctx, a, j);
        for (const char* s : kShorteners)
            if (underDomain(a.host, QString::fromLatin1(s))) {
                j.caution << ctx.t("This is a short link: it hides where it really goes.");
                break;
            }
    } else {
        // A number has no labels to compare, so the reported domains, look-alikes and short links
        // are passed over and reports stays 0.
        j.caution << ctx.t("The link uses a bare number ({0}) instead of a name. Banks and "
                           "companies use their names.",
                           {a.ipLiteral});
    }
    if (a.userInfo)
        j.caution << ctx.t("The part before “@” hides the real address: this link goes to {0}.",
                           {a.shown});
    if (a.plainHttp) {
        const QStringList words = tokens(a.pathAndQuery.toLower());
        bool login = false;
        for (int i = 0; i < words.size() && !login; ++i) {
            // Neighbouring words are also tried joined, so "sign-in" and "log_in" match "signin"
            // and "login". Whole words are compared, which keeps "shopping" from matching "pin".
            const QString pair = i + 1 < words.size() ? words[i] + words[i + 1] : QString();
            for (const char* w : kLoginWords)
                if (words[i] == QLatin1String(w) || pair == QLatin1String(w))
                    login = true;
        }
        if (login)
            j.caution << ctx.t("The link leads to a sign-in or verification page without "
                               "protection (http, not https).");
    }

    // The verdict strings are part of the answer's format. Dangers come before cautions in the
    // reasons, and the sentence added when there are none means the list is never empty.
    QString verdict = QStringLiteral("safe");
    QStringList reasons = j.danger + j.caution;
    if (!j.danger.isEmpty())
        verdict = QStringLiteral("danger");
    else if (!j.caution.isEmpty())
        verdict = QStringLiteral("caution");
    else
        reasons << ctx.t("No warning signs found in this address.");
    return QJsonObject{{"verdict", verdict},
                       {"host", a.shown},
                       {"reasons", QJsonArray::fromStringList(reasons)},
                       {"reports", j.reports}};
}

// ---- Scam numbers -----------------------------------------------------------------------------

struct Category {
    // The id is what scam_reports stores and what clients send; the English text is passed to
    // ctx.t. Stored reports whose id is no longer listed here would still be counted, but
    // numberAnswer would give no category for them.
    const char* id;
    const char* english;
};
const Category kCategories[] = {
    {"wrong_transfer", "Money “sent by mistake”"},
    {"prize", "Fake prize or promotion"},
    {"impersonation", "Pretends to be a bank, agent or official"},
    {"loan", "Fake loan"},
    {"job", "Fake job offer"},
    {"other", "Other fraud"},
};

// Tanzanian mobile numbers in any of the ways people write them, as +255 and nine digits.
std::optional<QString> normaliseNumber(const QString& input) {
    // "0712 345 678", "712345678", "255712345678" and "00255712345678" all come out as
    // "+255712345678". One stored form matters because reports are counted by exact match on the
    // number.
    QString s = input.trimmed();
    const bool plus = s.startsWith(u'+');
    if (plus)
        s.remove(0, 1);
    QString d;
    for (const QChar c : s) {
        if (c >= u'0' && c <= u'9')
            d += c;
        else if (!(c.isSpace() || c == u'-' || c == u'.' || c == u'(' || c == u')'))
            return std::nullopt;
    }
    // "00" is the dialled form of "+", so it is dropped only when no plus was given. After a plus,
    // any country code but 255 is refused.
    if (!plus && d.startsWith(QLatin1String("00")))
        d.remove(0, 2);
    else if (plus && !d.startsWith(QLatin1String("255")))
        return std::nullopt;
    QString local;
    // Without a plus, 255 is taken for the country code only when at least nine digits follow it.
    if (d.startsWith(QLatin1String("255")) && (plus || d.size() >= 12)) {
        local = d.mid(3);
        if (local.size() == 10 && local.startsWith(u'0')) // +255 (0)7...
            local.remove(0, 1);
    } else if (d.size() == 10 && d.startsWith(u'0')) {
        local = d.mid(1);
    } else {
        local = d;
    }
    // The length is tested first, so reading local[0] is valid even when the input held no digits.
    if (local.size() != 9 || (local[0] != u'6' && local[0] != u'7'))
        return std::nullopt;
    return QStringLiteral("+255") + local;
}

// Cuts at fixed positions and so relies on the form normaliseNumber returns: "+255712345678"
// becomes "+255 712 345 678".
QString shownNumber(const QString& e164) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(e164.left(4), e164.mid(4, 3), e164.mid(7, 3), e164.mid(10, 3));
}

QString requiredNumber(Context& ctx) {
    const QString raw = ctx.requiredString(QStringLiteral("number"));
    if (raw.size() > kMaxNumber)
        ctx.fail(400, QStringLiteral("too_long"),
                 "The number is too long (at most {0} characters).", {QString::number(kMaxNumber)});
    const auto number = normaliseNumber(raw);
    if (!number)
        ctx.fail(400, QStringLiteral("number"),
                 "Enter a Tanzanian mobile number, such as 0712 345 678.");
    return *number;
}

// Shared by lookups and reports, so both give the same fields. No reports gives "safe", one or two
// "warning", three or more "danger".
QJsonObject numberAnswer(Context& ctx, const QString& number) {
    const qint64 reports =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM scam_reports WHERE number = ?"), {number})
            .toLongLong();
    QJsonObject o{{"number", shownNumber(number)},
                  {"risk", reports == 0  ? "safe"
                           : reports < 3 ? "warning"
                                         : "danger"},
                  {"reports", reports}};
    // The most frequent category wins; a tie goes to the one reported last, then to the alphabet,
    // so the answer is stable. Without reports the result matches no id, and both category fields
    // are left out.
    const QVariant top = ctx.db.scalar(
        QStringLiteral("SELECT category FROM scam_reports WHERE number = ? GROUP BY category "
                       "ORDER BY COUNT(*) DESC, MAX(created_at) DESC, category LIMIT 1"),
        {number});
    for (const Category& c : kCategories)
        if (top.toString() == QLatin1String(c.id)) {
            o.insert("category", ctx.t(c.english));
            o.insert("category_id", QLatin1String(c.id));
        }
    return o;
}

const qint64 kReportsPerDay = 10;
// Should stay above kReportsPerDay: the daily limit counts stored rows, and rows pruned too early
// would no longer count towards it.
const int kReportsKept = 300;

// Needs a session, which handleScamLookup checks before calling. All refusals come before the
// insert, so a refused report leaves the table as it was.
QJsonObject reportNumber(Context& ctx, const QString& number) {
    const QString category =
        ctx.optionalString(QStringLiteral("category")).value_or(QStringLiteral("other"));
    if (std::none_of(std::begin(kCategories), std::end(kCategories),
                     [&](const Category& c) { return category == QLatin1String(c.id); }))
        ctx.fail(400, QStringLiteral("category"), "Choose one of the listed kinds of fraud.");
    // Reports decide what everyone is warned of: throw-away accounts may not make them, and
    // no account makes many.
    if (!model::loadAccount(ctx, ctx.session->accountId).emailVerified)
        ctx.fail(403, QStringLiteral("email_unverified"),
                 "Confirm your email first, then report numbers.");
    // A sliding window of 24 hours, not a calendar day. A repeated report adds no row and uses up
    // nothing, but once the limit is reached a repeat is refused as well, since this test comes
    // first.
    const qint64 today =
        ctx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM scam_reports WHERE account_id = ? AND "
                                   "created_at > ?"),
                    {ctx.session->accountId, model::now() - 24 * 3600})
            .toLongLong();
    if (today >= kReportsPerDay)
        ctx.fail(429, QStringLiteral("too_many_reports"),
                 "You have reported many numbers today. Try again tomorrow.");
    // One report per account and number: a second one changes nothing.
    const int added = ctx.db
                          .exec(QStringLiteral("INSERT OR IGNORE INTO scam_reports (number, "
                                               "account_id, category, created_at) "
                                               "VALUES (?, ?, ?, ?)"),
                                {number, ctx.session->accountId, category, model::now()})
                          .numRowsAffected();
    // An account's oldest reports lapse beyond its newest few hundred.
    if (added > 0)
        ctx.db.keepNewest("scam_reports", ctx.session->accountId, kReportsKept, "1", "created_at");
    // Counted after the insert and the pruning, so the risk shown already includes this report.
    QJsonObject o = numberAnswer(ctx, number);
    o.insert("reported", added > 0);
    o.insert("message", added > 0 ? ctx.t("Thank you. Your report helps protect others.")
                                  : ctx.t("You have already reported this number."));
    return o;
}
} // namespace

QJsonObject handleLinkCheck(Context& ctx) {
    return linkCheck(ctx);
}

QJsonObject handleScamLookup(Context& ctx) {
    QString action = QStringLiteral("lookup");
    // The field is optional, and ctx.action is asked only when it is present; a request without it
    // is a lookup.
    if (ctx.optionalString(QStringLiteral("action")))
        action = ctx.action({QStringLiteral("lookup"), QStringLiteral("report")});
    // Lookups are open to everyone. This test has to come before reportNumber, which uses
    // ctx.session without checking it.
    if (action == QLatin1String("report") && !ctx.session)
        ctx.fail(401, QStringLiteral("token"), "Please sign in to continue.");
    const QString number = requiredNumber(ctx);
    if (action == QLatin1String("report"))
        return reportNumber(ctx, number);
    return numberAnswer(ctx, number);
}
