/*
 * Wraps libsodium, plus Qt's HMAC for one-time codes, in stateless functions that trade QString
 * and QByteArray values. Failures come back as an empty result or false, so callers have to check
 * for them. init() has to succeed before the rest is used. Slow, salted hashing serves secrets
 * that people choose, while fastHash() is for values that are already hard to guess.
 */
#include "crypto.h"

#include <QMessageAuthenticationCode>
#include <sodium.h>

namespace crypto {

namespace {
// Hash of a throw-away value with the same cost as real ones, for verifyDummy.
const char* const kDummyHash = "$argon2id$v=19$m=65536,t=2,p=1$XPbiQdtjA7nJkE7WvtIcCQ$"
                               "kzxaArakSNkOjmlHOKygmn5/URXUR7pe4+JWoKnjQ5k";
} // namespace

// sodium_init() returns 1 when the library was already set up, so a repeated call counts as
// success too.
bool init() {
    return sodium_init() >= 0;
}

// Each call draws a new salt, so hashing one secret twice gives two different strings: compare
// with verifySecret(), not by equality. An empty result means that hashing failed, for example for
// lack of memory.
QString hashSecret(const QString& secret) {
    const QByteArray utf8 = secret.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifySecret(const QString& hash, const QString& secret) {
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = secret.toUtf8();
    if (h.isEmpty())
        return false;
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

void verifyDummy(const QString& secret) {
    (void)verifySecret(QString::fromLatin1(kDummyHash), secret);
}

QString newToken() {
    QByteArray raw(32, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// With no key and no salt, equal input gives equal output (64 hex digits), so a stored hash can be
// looked up directly.
QString fastHash(const QByteArray& value) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(value.constData()),
                       quint64(value.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

quint32 randomBelow(quint32 upper) {
    return randombytes_uniform(upper);
}

QString randomDigits(int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + int(randombytes_uniform(10)));
    return s;
}

KeyPair newKeyPair() {
    unsigned char priv[32], pub[32];
    randombytes_buf(priv, sizeof priv);
    // X25519 clamping: the low three bits and the top bit are cleared and the second-highest bit
    // is set, before the public key is derived.
    priv[0] &= 248;
    priv[31] &= 127;
    priv[31] |= 64;
    crypto_scalarmult_base(pub, priv);
    KeyPair kp{QString::fromLatin1(QByteArray(reinterpret_cast<char*>(priv), 32).toBase64()),
               QString::fromLatin1(QByteArray(reinterpret_cast<char*>(pub), 32).toBase64())};
    sodium_memzero(priv, sizeof priv);
    return kp;
}

QString publicKeyOf(const QString& privateKeyBase64) {
    const QByteArray priv = QByteArray::fromBase64(privateKeyBase64.toLatin1());
    if (priv.size() != 32)
        return {};
    unsigned char pub[32];
    if (crypto_scalarmult_base(pub, reinterpret_cast<const unsigned char*>(priv.constData())) != 0)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(pub), 32).toBase64());
}

bool isKey(const QString& base64) {
    // 32 bytes encode to 44 characters ending in one '='. Two of them would mean 31 bytes, which
    // the size check below catches.
    if (base64.size() != 44 || !base64.endsWith(u'='))
        return false;
    auto r =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && r.decoded.size() == 32;
}

QByteArray base32Decode(const QByteArray& text, bool* ok) {
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    bool good = true;
    for (char c : text) {
        if (c == '=' || c == ' ' || c == '-')
            continue;
        const int v = alphabet.indexOf(char(QChar::toUpper(uint(uchar(c)))));
        if (v < 0) {
            good = false;
            break;
        }
        // "MY" is 12 and 24: 12 * 32 + 24 = 408 with 10 bits held, and 408 >> 2 = 102, the byte
        // 'f'. The 2 bits left at the end are dropped.
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    if (ok)
        *ok = good && !out.isEmpty();
    return good ? out : QByteArray();
}

QString totp(const QByteArray& secret, qint64 step) {
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac =
        QMessageAuthenticationCode::hash(counter, secret, QCryptographicHash::Sha1);
    // The low four bits of the last byte give 0 to 15, so the four bytes read end at index 18 at
    // most, inside the 20-byte MAC.
    const int offset = mac[19] & 0x0f;
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7f) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) |
                           (quint32(uchar(mac[offset + 2])) << 8) | quint32(uchar(mac[offset + 3]));
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QChar(u'0'));
}

} // namespace crypto
