#pragma once

#include "vpn/engine.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Counters of `wg show TavoVPN dump`: the first line is the interface, then one
// tab-separated line per peer (field 4 latest handshake in seconds, 5 bytes received,
// 6 bytes sent). Traffic is summed over the peers; the latest handshake wins.
TunnelStats parseWgDump(const QString& output);

// Counters of `netsh interface ipv4 show subinterfaces`: the first line of five columns
// whose last column is the tunnel gives the bytes in and out.
TunnelStats parseSubinterfaces(const QString& output);

// "10", "11" or "" (unknown) from the system's version text, e.g. "10.0.22631 Build 22631".
QString windowsVersionOf(const QString& versionText);

// The helper's exit code as the client sees it: returns for 0 and 10 (a tunnel without a
// handshake), raises VpnPermissionDenied or EngineError for the rest. A helper that
// crashed never counts as a success, whatever code it left.
void checkExitCode(int code, bool crashed = false);

// The program-files folder named by the environment ("C:\Program Files" when unset).
QString programFilesFrom(const QProcessEnvironment& environment);

// The engine of a Windows computer: tunnel changes go through the privileged helper,
// questions about the tunnel through the system's own commands, always by their full path
// in the system folder (never the search path, which any program of the user can change).
// Only QProcess is used (no shell, no window), so it runs anywhere the commands exist.
class WinEngine : public VpnEngine {
public:
    struct Options {
        // Empty: "tavovpn-helper.exe" beside the running executable.
        QString helperPath;
        // Empty: the system's program-files folder (see defaultProgramFiles).
        QString programFiles;
        // Where sc, whoami and netsh are run from. Empty: the system folder (see
        // defaultSystemFolder).
        QString systemFolder;
        // Unset: the running system's version text (see defaultVersionText).
        std::optional<QString> versionText;
        // The system's commands answer in well under a second; one that hangs is ended
        // so that the one-second ticker's questions do not pile up behind it, and the
        // question raises EngineError (no answer is not a "no").
        std::chrono::milliseconds commandTimeLimit = std::chrono::seconds(30);
    };

    WinEngine();
    explicit WinEngine(Options options);

    bool elevated() const override { return m_elevated; }

    QCoro::Task<> init() override;
    QCoro::Task<bool> isUp() override;
    QCoro::Task<bool> prepare() override;
    QCoro::Task<Handshake> connect(QString config, int sessionEndSeconds,
                                   int handshakeWaitSeconds) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<TunnelStats> stats() override;
    QCoro::Task<> forget() override;
    QCoro::Task<DeviceRecord> device() override;
    QCoro::Task<std::optional<QString>> appVersion() override;
    QCoro::Task<> scheduleEnd() override;
    QCoro::Task<> cancelEnd() override;

    QString helperPath() const { return m_helper; }
    QString wgPath() const { return m_wg; }
    // "10", "11" or "".
    QString version() const;

    static QString defaultHelperPath();
    // On Windows the known folder (the environment can be changed by any program the
    // user runs, and wg.exe is run with administrator rights); elsewhere the environment.
    static QString defaultProgramFiles();
    // Windows: GetSystemDirectoryW; elsewhere there is none (empty).
    static QString defaultSystemFolder();
    // Windows: "10.0.22631 Build 22631" from the kernel version and the build number.
    static QString defaultVersionText();

private:
    struct HelperExit {
        int code = 0;
        bool crashed = false;
    };
    struct Output {
        int exitCode = -1;
        QString text;
    };

    QCoro::Task<HelperExit> run(QStringList arguments,
                                std::optional<QByteArray> input = std::nullopt);
    QCoro::Task<Output> command(QString program, QStringList arguments);
    // A program of the system folder; raises EngineError when that folder is unknown.
    QString systemProgram(const QString& name) const;
    QCoro::Task<bool> serviceExists();
    QCoro::Task<TunnelStats> adapterStats();

    QString m_helper;
    QString m_wg;
    QString m_system;
    QString m_versionText;
    std::chrono::milliseconds m_commandLimit;
    bool m_elevated = false;
};
