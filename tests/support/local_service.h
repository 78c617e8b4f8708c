#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QProcess;
class QTemporaryDir;

// Starts tavovpn-service on a free loopback port with a fresh temporary database, and stops it
// (removing its files) when destroyed.
class LocalService {
public:
    explicit LocalService(QStringList extraArgs = {});
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Waits (at most 15 s) for the listening line; false when the service did not come up.
    bool start();
    // Ends the process (SIGTERM first) and waits for it; true when it had exited normally.
    bool stop();

    QUrl baseUrl() const;         // e.g. http://127.0.0.1:43121/
    QString outboxPath() const;   // where the service appends "<email> <purpose> <code>"
    QString databasePath() const; // the SQLite file it uses
    static QString executable();  // the service program (for its one-shot commands)
    QByteArray output() const;    // everything printed so far (standard output and error)
    // The newest verification code for that e-mail from the outbox, "" if none.
    QString lastCode(const QString& email) const;

    // RFC 6238 code (HMAC-SHA1, 6 digits, 30-second steps) for tests.
    static QString totp(const QByteArray& base32Secret, qint64 unixTime);

private:
    void collect() const;

    QStringList extraArgs_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QUrl baseUrl_;
    QString outbox_;
    QString db_;
    mutable QByteArray output_;
};
