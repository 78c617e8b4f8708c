/*
 * Drives the WireGuard tunnel service on Windows through child processes and turns their exit
 * codes and text into engine results. Changes (connect, disconnect, remove) go through run() to
 * the helper, and checkExitCode() turns its code into a plain return or an exception. Questions go
 * through command() to sc, whoami, netsh or wg, and the parse functions read the traffic figures
 * from the text. init() sets m_elevated, which stats() and forget() branch on, so it has to finish
 * before them.
 */
#include "vpn/win_engine.h"

#include "core/log.h"
#include "vpn/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <limits>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif
#endif

using namespace std::chrono_literals;

namespace {

const QString kTunnel = QStringLiteral("TavoVPN");
// The part after "$" is the tunnel's name, so this has to change together with kTunnel.
const QString kService = QStringLiteral("WireGuardTunnel$TavoVPN");
// The SIDs of the high and system integrity levels. They are the same in every display language,
// unlike the group names whoami prints beside them.
const QString kHighIntegrity = QStringLiteral("S-1-16-12288");
const QString kSystemIntegrity = QStringLiteral("S-1-16-16384");

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

QStringList serviceQuery() {
    return {QStringLiteral("query"), kService};
}

// Text that is not a whole decimal number, or does not fit 64 bits, counts as 0, so one odd field
// does not spoil the other figures.
qint64 integerOrZero(QStringView text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// The room left is tested before adding because signed overflow is undefined. With a = kMax - 5
// and b = 10, a is above kMax - 10, so the result stays at kMax.
qint64 saturatingAdd(qint64 a, qint64 b) {
    if (b > 0 && a > kMax - b)
        return kMax;
    if (b < 0 && a < kMin - b)
        return kMin;
    return a + b;
}

// Comparing with the limit divided by 1000 keeps the product in range; a larger or smaller value
// sticks at kMax or kMin.
qint64 secondsToMs(qint64 seconds) {
    if (seconds > kMax / 1000)
        return kMax;
    if (seconds < kMin / 1000)
        return kMin;
    return seconds * 1000;
}

} // namespace

TunnelStats parseWgDump(const QString& output) {
    TunnelStats stats;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].trimmed().split(QLatin1Char('\t'));
        // Field 6 is the last one read, so seven is the least that will do. This also drops the
        // empty piece after the final newline.
        if (fields.size() < 7)
            continue;
        // Over several peers the newest handshake wins while the byte counts add up: handshakes at
        // 100 and 160 seconds give 160000 ms.
        stats.handshake = std::max(stats.handshake, secondsToMs(integerOrZero(fields[4])));
        stats.rx = saturatingAdd(stats.rx, integerOrZero(fields[5]));
        stats.tx = saturatingAdd(stats.tx, integerOrZero(fields[6]));
    }
    return stats;
}

TunnelStats parseSubinterfaces(const QString& output) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QStringList parts = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        // The columns are MTU, media state, bytes in, bytes out and name, so "1420 1 5000 700
        // TavoVPN" gives rx 5000 and tx 700. The count of five holds only while the tunnel's name
        // has no blanks. The handshake stays 0, as this table does not carry it.
        if (parts.size() == 5 && parts[4] == kTunnel)
            return TunnelStats{integerOrZero(parts[2]), integerOrZero(parts[3]), 0};
    }
    return TunnelStats::zero();
}

// Tells 11 from 10 by the build number alone: "10.0.22631 Build 22631" gives "11", and build 19045
// gives "10". Text without the pattern gives an empty string, which device() shows as plain
// "Windows".
QString windowsVersionOf(const QString& versionText) {
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+).*?Build (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(versionText);
    if (!match.hasMatch())
        return {};
    bool ok = false;
    const int build = match.captured(2).toInt(&ok);
    return ok && build >= 22000 ? QStringLiteral("11") : QStringLiteral("10");
}

void checkExitCode(int code, bool crashed) {
    using Kind = EngineError::Kind;
    // A crashed helper's code means nothing, so it skips the table and ends as helperStopped even
    // when the code is 0. Code 10 passes here because connect() reads it afterwards as a quiet
    // peer.
    if (!crashed) {
        switch (code) {
        case 0:
        case 10:
            return;
        case 2:
            throw EngineError(Kind::helperBadRequest,
                              QStringLiteral("the helper did not understand its command line"));
        case 3:
            throw EngineError(Kind::configRefused,
                              QStringLiteral("the connection settings were refused"));
        case 4:
            throw EngineError(Kind::wireGuardMissing,
                              QStringLiteral("WireGuard could not be installed"));
        case 5:
            throw EngineError(Kind::helperWorkFailed,
                              QStringLiteral("the helper could not change the tunnel"));
        case 6:
            throw EngineError(Kind::elevationFailed,
                              QStringLiteral("the helper could not get administrator rights"));
        case 7: // Linux helper only
            throw EngineError(Kind::dnsUnavailable,
                              QStringLiteral("the VPN's DNS settings cannot be applied: "
                                             "systemd-resolved or resolvconf is needed"));
        case 8: // Linux helper only
            throw EngineError(Kind::notAuthorised,
                              QStringLiteral("the system could not ask for an administrator's "
                                             "password (no authentication agent), or this user "
                                             "may not change the network"));
        case 1223:
            throw VpnPermissionDenied();
        default:
            break;
        }
    }
    throw EngineError(Kind::helperStopped,
                      QStringLiteral("the VPN service did not start (%1)").arg(code),
                      QString::number(code));
}

QString programFilesFrom(const QProcessEnvironment& environment) {
    // An empty value names no folder at all; it counts as unset.
    const QString value = environment.value(QStringLiteral("ProgramFiles"));
    return value.isEmpty() ? QStringLiteral("C:\\Program Files") : value;
}

WinEngine::WinEngine() : WinEngine(Options{}) {}

// Empty paths fall back to the computer's own folders. versionText is tested for being set
// instead, so an empty text that was passed in is kept.
WinEngine::WinEngine(Options options)
    : m_helper(options.helperPath.isEmpty() ? defaultHelperPath() : options.helperPath),
      m_system(options.systemFolder.isEmpty() ? defaultSystemFolder() : options.systemFolder),
      m_versionText(options.versionText ? *options.versionText : defaultVersionText()),
      m_commandLimit(options.commandTimeLimit) {
    const QString programFiles =
        options.programFiles.isEmpty() ? defaultProgramFiles() : options.programFiles;
    m_wg = QDir::toNativeSeparators(programFiles + QStringLiteral("/WireGuard/wg.exe"));
}

QString WinEngine::defaultHelperPath() {
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // Links are resolved so that the helper is looked for beside the real executable.
    // canonicalFilePath() is empty when the file cannot be found, and then the unresolved folder
    // serves.
    const QString resolved = self.canonicalFilePath();
    const QString folder =
        resolved.isEmpty() ? self.absolutePath() : QFileInfo(resolved).absolutePath();
    return QDir::toNativeSeparators(folder + QStringLiteral("/tavovpn-helper.exe"));
}

QString WinEngine::defaultProgramFiles() {
#ifdef Q_OS_WIN
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    // The buffer is the caller's to free whether or not the call succeeded, and CoTaskMemFree()
    // accepts null.
    CoTaskMemFree(path);
    if (!folder.isEmpty())
        return folder;
#endif
    return programFilesFrom(QProcessEnvironment::systemEnvironment());
}

QString WinEngine::defaultSystemFolder() {
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    // On success n is the length without the closing null; for a buffer that is too small it is
    // the size needed, and on failure 0. Both of those fall through to the empty result.
    if (n > 0 && n <= MAX_PATH)
        return QString::fromWCharArray(buffer, int(n));
#endif
    return {};
}

// Builds a full path so that Windows does not search other folders for the program. With no system
// folder it throws rather than fall back to the bare name.
QString WinEngine::systemProgram(const QString& name) const {
    if (m_system.isEmpty())
        throw EngineError(EngineError::Kind::programNotStarted,
                          QStringLiteral("%1: the system folder is unknown").arg(name), name);
    return QDir::toNativeSeparators(m_system + QLatin1Char('/') + name);
}

QString WinEngine::defaultVersionText() {
#ifdef Q_OS_WIN
    // "10.0.22631 Build 22631": Windows 11 still calls itself 10.0; the build tells.
    return QSysInfo::kernelVersion() + QStringLiteral(" Build ") +
           QString::number(QOperatingSystemVersion::current().microVersion());
#else
    return QSysInfo::kernelVersion();
#endif
}

QString WinEngine::version() const {
    return windowsVersionOf(m_versionText);
}

QCoro::Task<WinEngine::HelperExit> WinEngine::run(QStringList arguments,
                                                  std::optional<QByteArray> input) {
    // The helper bounds its own waits (lock, installation, handshake): no limit here.
    const ChildExit done = co_await runChild(m_helper, arguments, std::move(input), false, 0ms);
    co_return HelperExit{done.exitCode, done.crashed};
}

QCoro::Task<WinEngine::Output> WinEngine::command(QString program, QStringList arguments) {
    // A bare name would be looked up along the search path, so it is refused before anything
    // starts.
    if (!QFileInfo(program).isAbsolute())
        throw EngineError(EngineError::Kind::programNotStarted,
                          QStringLiteral("%1: not a full path").arg(program), program);
    // A command that hangs past the limit raises: "no answer" is not "not running".
    const ChildExit done =
        co_await runChild(program, arguments, std::nullopt, true, m_commandLimit);
    Output out;
    // A crash becomes -1, so callers that test for 0 cannot take it for success.
    out.exitCode = done.crashed ? -1 : done.exitCode;
    out.text = QString::fromLocal8Bit(done.output);
    co_return out;
}

QCoro::Task<> WinEngine::init() {
    try {
        const QStringList arguments{QStringLiteral("/groups")};
        const Output out = co_await command(systemProgram(QStringLiteral("whoami.exe")), arguments);
        // whoami lists the process's integrity level among its groups; high or system means it
        // already has administrator rights.
        m_elevated = out.text.contains(kHighIntegrity) || out.text.contains(kSystemIntegrity);
    } catch (const std::exception& e) {
        // No answer: the client behaves as not elevated and asks when it must.
        qCInfo(lcVpn, "could not tell the process's rights: %s", e.what());
    }
}

// sc fails when no such service is installed, so exit code 0 means it exists, running or stopped.
// isUp() needs the RUNNING state as well.
QCoro::Task<bool> WinEngine::serviceExists() {
    const Output out = co_await command(systemProgram(QStringLiteral("sc.exe")), serviceQuery());
    co_return out.exitCode == 0;
}

QCoro::Task<bool> WinEngine::isUp() {
    const Output out = co_await command(systemProgram(QStringLiteral("sc.exe")), serviceQuery());
    co_return out.exitCode == 0 && out.text.contains(QLatin1String("RUNNING"));
}

QCoro::Task<bool> WinEngine::prepare() {
    co_return QFileInfo(m_helper).isFile();
}

QCoro::Task<Handshake> WinEngine::connect(QString config, int sessionEndSeconds,
                                          int handshakeWaitSeconds) {
    // Out-of-range times are pulled to the nearest limit rather than refused: a wait of 120
    // becomes 90, and -5 becomes 0.
    const int wait = std::clamp(handshakeWaitSeconds, 0, 90);
    const int end = std::clamp(sessionEndSeconds, 0, 86400);
    config.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The configuration holds the private key: it goes to the helper's input only.
    const QStringList arguments{QStringLiteral("connect"), QString::number(wait),
                                QString::number(end)};
    const HelperExit exit = co_await run(arguments, config.toUtf8());
    checkExitCode(exit.code, exit.crashed);
    // checkExitCode() has let through only 0 and 10, so anything but 10 here is an answered
    // handshake.
    co_return exit.code == 10 ? Handshake::quiet : Handshake::up;
}

QCoro::Task<> WinEngine::disconnect() {
    // With no service there is nothing to stop, so the helper is not started at all.
    if (co_await serviceExists()) {
        const HelperExit exit = co_await run(QStringList(QStringLiteral("disconnect")));
        checkExitCode(exit.code, exit.crashed);
    }
}

// An elevated client skips the service query and runs the removal even when no service is left.
QCoro::Task<> WinEngine::forget() {
    // Without a service there is nothing to remove that would be worth an elevation prompt.
    if (!m_elevated && !(co_await serviceExists()))
        co_return;
    const HelperExit exit = co_await run(QStringList(QStringLiteral("remove")));
    checkExitCode(exit.code, exit.crashed);
}

// wg needs administrator rights to read the tunnel, so a client without them takes the byte counts
// from netsh and leaves the handshake unknown. A wg that runs but fails gives zeros, not an
// exception.
QCoro::Task<TunnelStats> WinEngine::stats() {
    if (!m_elevated)
        co_return co_await adapterStats();
    const QStringList arguments{QStringLiteral("show"), kTunnel, QStringLiteral("dump")};
    const Output out = co_await command(m_wg, arguments);
    if (out.exitCode != 0)
        co_return TunnelStats::zero();
    co_return parseWgDump(out.text);
}

// The exit code is not looked at: output without the tunnel's row gives zeros.
QCoro::Task<TunnelStats> WinEngine::adapterStats() {
    const QStringList arguments{QStringLiteral("interface"), QStringLiteral("ipv4"),
                                QStringLiteral("show"), QStringLiteral("subinterfaces")};
    const Output out = co_await command(systemProgram(QStringLiteral("netsh.exe")), arguments);
    co_return parseSubinterfaces(out.text);
}

QCoro::Task<DeviceRecord> WinEngine::device() {
    // trimmed() removes the blank left at the end when version() is empty.
    co_return DeviceRecord{QSysInfo::machineHostName(),
                           (QStringLiteral("Windows ") + version()).trimmed()};
}

QCoro::Task<std::optional<QString>> WinEngine::appVersion() {
    co_return std::nullopt;
}

// connect() already hands the session's end to the helper as an argument, so this and cancelEnd()
// do no work.
QCoro::Task<> WinEngine::scheduleEnd() {
    co_return;
}

QCoro::Task<> WinEngine::cancelEnd() {
    co_return;
}
