/*
 * Runs the service program as a child process and gives a test its address, its printed text and
 * the codes it writes to the outbox file. start() settles the file paths, launches the program and
 * takes the URL from its first line of output, so the accessors have something to return only
 * after it. Output of both streams gathers in one buffer that outlives the process object and is
 * emptied by the next start(). totp() stands apart and needs no running service.
 */
#include "local_service.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
QString optionValue(const QStringList& args, const QString& name) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}
} // namespace

LocalService::LocalService(QStringList extraArgs) : extraArgs_(std::move(extraArgs)) {}

LocalService::~LocalService() {
    stop();
}

bool LocalService::start() {
    // An earlier run must end first: replacing dir_ deletes that run's files.
    stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return false;
    QStringList args = extraArgs_;
    if (!args.contains(QStringLiteral("--port")))
        args << QStringLiteral("--port") << QStringLiteral("0");
    db_ = optionValue(args, QStringLiteral("--db"));
    if (db_.isEmpty()) {
        db_ = dir_->filePath(QStringLiteral("service.db"));
        args << QStringLiteral("--db") << db_;
    }
    outbox_ = optionValue(args, QStringLiteral("--outbox"));
    if (outbox_.isEmpty()) {
        outbox_ = dir_->filePath(QStringLiteral("outbox.txt"));
        args << QStringLiteral("--outbox") << outbox_;
    }
    output_.clear();
    process_ = std::make_unique<QProcess>();
    process_->start(QStringLiteral(TAVOVPN_SERVICE_EXE), args);
    if (!process_->waitForStarted(5000))
        return false;

    static const QRegularExpression listening(
        QStringLiteral("^TavoVPN service listening on (http://127\\.0\\.0\\.1:[0-9]+/)\r?$"));
    // Kept apart from output_, where error text could land ahead of the listening line.
    QByteArray stdoutSoFar;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
        process_->waitForReadyRead(100);
        const QByteArray chunk = process_->readAllStandardOutput();
        stdoutSoFar += chunk;
        output_ += chunk + process_->readAllStandardError();
        const int nl = stdoutSoFar.indexOf('\n');
        if (nl < 0)
            continue;
        const auto m = listening.match(QString::fromUtf8(stdoutSoFar.left(nl)));
        if (!m.hasMatch())
            return false;
        baseUrl_ = QUrl(m.captured(1));
        return true;
    }
    // The process ended or time ran out; its last words are kept for output().
    collect();
    return false;
}

bool LocalService::stop() {
    if (!process_)
        return false;
    // Stays false for a process that had already ended or had to be killed; a nonzero exit code
    // still counts as normal.
    bool clean = false;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        } else {
            clean = process_->exitStatus() == QProcess::NormalExit;
        }
    }
    // Before the reset, which would discard unread output.
    collect();
    process_.reset();
    return clean;
}

void LocalService::collect() const {
    if (process_) {
        output_ += process_->readAllStandardOutput();
        output_ += process_->readAllStandardError();
    }
}

QUrl LocalService::baseUrl() const {
    return baseUrl_;
}
QString LocalService::outboxPath() const {
    return outbox_;
}
QString LocalService::executable() {
    return QStringLiteral(TAVOVPN_SERVICE_EXE);
}

QString LocalService::databasePath() const {
    return db_;
}

QByteArray LocalService::output() const {
    collect();
    return output_;
}

QString LocalService::lastCode(const QString& email) const {
    QFile f(outbox_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Each match overwrites the one before, so the last line in the file wins.
    QString code;
    while (!f.atEnd()) {
        const QStringList parts =
            QString::fromUtf8(f.readLine()).trimmed().split(u' ', Qt::SkipEmptyParts);
        if (parts.size() >= 3 && parts.at(0).compare(email, Qt::CaseInsensitive) == 0)
            code = parts.at(2);
    }
    return code;
}

QString LocalService::totp(const QByteArray& base32Secret, qint64 unixTime) {
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : base32Secret.toUpper()) {
        const int v = alphabet.indexOf(c);
        if (v < 0)
            continue;
        // Each character adds 5 bits and each full 8 leave as a byte: "ME" is 12 and 4, so 388 in
        // 10 bits, and 388 >> 2 gives 97. Leftover bits are dropped.
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            key.append(char((buffer >> bits) & 0xff));
        }
    }
    // The counter is big-endian: time 59 is step 1, seven zero bytes and then 1.
    quint64 step = quint64(unixTime / 30);
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = char(step & 0xff);
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // At most 15, so the four bytes read end by index 18 of the 20-byte hash.
    const int o = mac[19] & 0x0f;
    const quint32 value = ((quint32(uchar(mac[o])) & 0x7f) << 24) |
                          (quint32(uchar(mac[o + 1])) << 16) | (quint32(uchar(mac[o + 2])) << 8) |
                          quint32(uchar(mac[o + 3]));
    // Zeros on the left are kept: 1094005924 gives "005924".
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QChar(u'0'));
}
