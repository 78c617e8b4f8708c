/*
 * Makes X25519 key pairs and works out the public half of a private key, passing keys in and out
 * as Base64 text. Both paths start libsodium first, so either can throw EngineError. A failed
 * derivation throws in makeKeyPair() but gives an empty string in publicKeyOf().
 */
#include "vpn/engine.h"

#include <QByteArray>
#include <sodium.h>

const TunnelStats& TunnelStats::zero() {
    static const TunnelStats z;
    return z;
}

static void ensureSodium() {
    // sodium_init() returns 1 when it has already run, so repeated calls pass and a negative
    // result alone is a failure.
    if (sodium_init() < 0)
        throw EngineError(EngineError::Kind::noKeys, QStringLiteral("libsodium could not start"));
}

KeyPair makeKeyPair() {
    ensureSodium();
    unsigned char priv[crypto_scalarmult_SCALARBYTES];
    unsigned char pub[crypto_scalarmult_BYTES];
    randombytes_buf(priv, sizeof priv);
    // Clears the low three bits and bit 255, then sets bit 254: a last byte of 255 ends as 127,
    // one of 0 as 64.
    priv[0] &= 248;
    priv[31] &= 127;
    priv[31] |= 64;
    if (crypto_scalarmult_base(pub, priv) != 0)
        throw EngineError(EngineError::Kind::noKeys, QStringLiteral("could not make a key pair"));
    KeyPair pair{
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(priv), 32).toBase64()),
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pub), 32).toBase64())};
    sodium_memzero(priv, sizeof priv);
    return pair;
}

QString publicKeyOf(const QString& privateKeyBase64) {
    ensureSodium();
    const auto decoded = QByteArray::fromBase64Encoding(privateKeyBase64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return {};
    unsigned char pub[crypto_scalarmult_BYTES];
    // crypto_scalarmult_base clamps internally, as X25519 does.
    if (crypto_scalarmult_base(
            pub, reinterpret_cast<const unsigned char*>(decoded.decoded.constData())) != 0)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pub), 32).toBase64());
}
