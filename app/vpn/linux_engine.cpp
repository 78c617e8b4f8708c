#include "vpn/linux_engine.h"

#include "vpn/child_process.h"

#include "vpn/win_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kTunnel = QStringLiteral("TavoVPN");

// Argument lists are made outside the coroutines: GCC 12 cannot build a braced list of
// QStringLiteral inside one.
QStringList connectArguments(int wait, int end) {
    return {QStringLiteral("connect"), QString::number(wait), QString::number(end)};
}
QStringList oneArgument(const char* word) {
    return {QString::fromLatin1(word)};
}

qint64 counter(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

int linuxHelperCode(int exitStatus) {
    return exitStatus == (1223 & 0xff) ? 1223 : exitStatus;
}

QString linuxHelperPath(const QString& applicationDir) {
    // TAVOVPN_HELPER_FROM_BINDIR comes from the build rules, which put the helper there in the
    // build tree and in an installation alike, so the two cannot drift apart.
    return QDir::cleanPath(
        QDir(applicationDir)
            .filePath(QStringLiteral(TAVOVPN_HELPER_FROM_BINDIR "/tavovpn-helper")));
}

LinuxEngine::LinuxEngine() : LinuxEngine(Options{}) {}

LinuxEngine::LinuxEngine(Options options) : m_options(std::move(options)) {
    if (m_options.helperPath.isEmpty())
        m_options.helperPath = linuxHelperPath(QCoreApplication::applicationDirPath());
}

QCoro::Task<> LinuxEngine::init() {
#ifdef Q_OS_UNIX
    m_elevated = m_options.elevated.value_or(::geteuid() == 0);
#else
    m_elevated = m_options.elevated.value_or(false);
#endif
    co_return;
}

bool LinuxEngine::interfaceExists() const {
    return QFileInfo::exists(m_options.sysNet + QLatin1Char('/') + kTunnel);
}

QCoro::Task<bool> LinuxEngine::isUp() {
    QFile flags(m_options.sysNet + QLatin1Char('/') + kTunnel + QStringLiteral("/flags"));
    if (!flags.open(QIODevice::ReadOnly))
        co_return false;
    bool ok = false;
    const qulonglong value = flags.readAll().trimmed().toULongLong(&ok, 16);
    co_return ok && (value & 0x1); // IFF_UP
}

QCoro::Task<bool> LinuxEngine::prepare() {
    auto executable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    co_return executable(m_options.helperPath) && executable(m_options.wg);
}

QCoro::Task<> LinuxEngine::runHelper(QStringList arguments, std::optional<QByteArray> input,
                                     int* code) {
    const ChildExit exit = co_await runChild(m_options.helperPath, arguments, std::move(input),
                                             false, std::chrono::milliseconds(0));
    const int helperCode = linuxHelperCode(exit.exitCode);
    checkExitCode(helperCode, exit.crashed);
    if (code)
        *code = helperCode;
}

QCoro::Task<Handshake> LinuxEngine::connect(QString config, int sessionEndSeconds,
                                            int handshakeWaitSeconds) {
    const int wait = std::clamp(handshakeWaitSeconds, 0, 90);
    const int end = std::clamp(sessionEndSeconds, 0, 86400);
    config.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int code = 0;
    co_await runHelper(connectArguments(wait, end), config.toUtf8(), &code);
    co_return code == 10 ? Handshake::quiet : Handshake::up;
}

QCoro::Task<> LinuxEngine::disconnect() {
    if (interfaceExists())
        co_await runHelper(oneArgument("disconnect"), std::nullopt);
}

QCoro::Task<> LinuxEngine::forget() {
    // Without root and without a tunnel there is nothing worth a password prompt.
    if (!m_elevated && !interfaceExists())
        co_return;
    co_await runHelper(oneArgument("remove"), std::nullopt);
}

QCoro::Task<TunnelStats> LinuxEngine::stats() {
    // The interface's own counters, with or without root: asked every second, they must not
    // cost a process. The latest handshake is known only to `wg` and no screen shows it, so
    // it stays unknown here.
    const QString dir =
        m_options.sysNet + QLatin1Char('/') + kTunnel + QLatin1String("/statistics/");
    if (!QFileInfo::exists(dir))
        co_return TunnelStats::zero();
    TunnelStats stats;
    stats.rx = counter(dir + QLatin1String("rx_bytes"));
    stats.tx = counter(dir + QLatin1String("tx_bytes"));
    co_return stats;
}

QCoro::Task<DeviceRecord> LinuxEngine::device() {
    co_return DeviceRecord{QSysInfo::machineHostName(), QSysInfo::prettyProductName().trimmed()};
}

QCoro::Task<std::optional<QString>> LinuxEngine::appVersion() {
    co_return std::nullopt;
}

// The helper leaves a detached timer behind that ends a free session even when the client is
// closed, so the client has nothing to set up or take back here.
QCoro::Task<> LinuxEngine::scheduleEnd() {
    co_return;
}

QCoro::Task<> LinuxEngine::cancelEnd() {
    co_return;
}
