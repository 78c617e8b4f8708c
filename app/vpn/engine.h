#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// How a tunnel came up: the peer answered the first handshake, or stayed quiet.
enum class Handshake { up, quiet };

struct TunnelStats {
    qint64 rx = 0;
    qint64 tx = 0;
    qint64 handshake = 0; // ms since the epoch, 0 when unknown

    static const TunnelStats& zero();
    bool operator==(const TunnelStats&) const = default;
};

// The user declined the elevation prompt. Recognised by type, never by text.
class VpnPermissionDenied : public std::exception {
public:
    const char* what() const noexcept override { return "permission denied"; }
};

// Any other engine failure. One the client can name carries its kind, and the screens word it
// in the user's language (engineFailureText); `other` has only the system's own text to show.
// `message` is the English diagnostic for the log.
class EngineError : public std::runtime_error {
public:
    enum class Kind {
        other,
        helperBadRequest,  // helper exit 2
        configRefused,     // 3
        wireGuardMissing,  // 4
        helperWorkFailed,  // 5
        elevationFailed,   // 6
        dnsUnavailable,    // 7
        notAuthorised,     // 8: no authentication agent could ask, or the user may not
        helperStopped,     // any other exit code, or a crash; `detail` holds the code
        programNotStarted, // `detail` names the program
        programTimedOut,   // `detail` names the program
        noEngine,          // this build cannot run a tunnel here
        noKeys,            // no key pair could be made
    };

    explicit EngineError(const QString& message) : EngineError(Kind::other, message) {}
    EngineError(Kind kind, const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message),
          m_detail(detail) {}
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
};

struct KeyPair {
    QString privateKey; // standard Base64 of 32 bytes
    QString publicKey;
};

struct DeviceRecord {
    QString name; // host name
    QString os;   // "Windows 11", or "Windows" when unknown
};

// New X25519 key pair from the OS random source, clamped as RFC 7748 says.
KeyPair makeKeyPair();
// Public key of a Base64 private key (empty when the input is not 32 bytes of Base64).
QString publicKeyOf(const QString& privateKeyBase64);

// The one interface through which the client drives the computer's tunnel.
class VpnEngine {
public:
    virtual ~VpnEngine() = default;

    virtual bool elevated() const = 0;

    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<bool> isUp() = 0;
    virtual QCoro::Task<bool> prepare() = 0;
    virtual QCoro::Task<Handshake> connect(QString config, int sessionEndSeconds,
                                           int handshakeWaitSeconds) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<TunnelStats> stats() = 0;
    virtual QCoro::Task<> forget() = 0;
    virtual QCoro::Task<DeviceRecord> device() = 0;
    virtual QCoro::Task<std::optional<QString>> appVersion() = 0;
    virtual QCoro::Task<> scheduleEnd() = 0;
    virtual QCoro::Task<> cancelEnd() = 0;

    virtual KeyPair keyPair() { return makeKeyPair(); }
};
