#pragma once

#include <QByteArray>
#include <QString>

// Password, token and key helpers. Everything secret that is stored goes through here,
// so that the database only ever holds hashes (keys of the servers excepted).
namespace crypto {

bool init();

// Argon2id string (salt and cost included), for passwords, PINs and recovery codes.
QString hashSecret(const QString& secret);
bool verifySecret(const QString& hash, const QString& secret);
// Burns the time of one verification so that an unknown account is not told apart by speed.
void verifyDummy(const QString& secret);

// A new random bearer token (URL-safe Base64 of 32 random bytes).
QString newToken();
// Hex BLAKE2b of a high-entropy value (tokens, one-time codes salted with the account).
QString fastHash(const QByteArray& value);

// A random number in [0, upper).
quint32 randomBelow(quint32 upper);
QString randomDigits(int count);

// WireGuard keys: a clamped X25519 private key and its public key, both Base64.
struct KeyPair {
    QString privateKey;
    QString publicKey;
};
KeyPair newKeyPair();
QString publicKeyOf(const QString& privateKeyBase64);
// True when the text is the Base64 of exactly 32 bytes.
bool isKey(const QString& base64);

// RFC 6238 (HMAC-SHA1, 6 digits, 30 seconds).
QByteArray base32Decode(const QByteArray& text, bool* ok = nullptr);
QString totp(const QByteArray& secret, qint64 step);

} // namespace crypto
