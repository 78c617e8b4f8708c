#pragma once

#include "vpn/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The helper's exit status as the client sees it. A Linux exit status has 8 bits, so the
// "user declined" code 1223 arrives as 199; everything else is the helper's code unchanged.
int linuxHelperCode(int exitStatus);

// Where the client started from `applicationDir` runs its helper: where an installation puts it
// relative to the client's bin folder (bin/../libexec/tavovpn), which a build tree mirrors around
// the client's folder (host/../libexec/tavovpn). One rule, so a helper left anywhere else (beside
// the client, in another program's folder) is never run; a missing one is reported by prepare().
QString linuxHelperPath(const QString& applicationDir);

// The engine of a Linux computer: tunnel changes go through the privileged helper (itself asking
// for rights through pkexec when the client is not root), questions about the tunnel are answered
// from /sys/class/net without starting a process.
class LinuxEngine : public VpnEngine {
public:
    struct Options {
        QString helperPath; // empty: linuxHelperPath() of the executable's folder
        QString sysNet = QStringLiteral("/sys/class/net");
        QString wg = QStringLiteral("/usr/bin/wg");
        std::optional<bool> elevated; // unset: whether the process runs as root
    };

    LinuxEngine();
    explicit LinuxEngine(Options options);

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

    QString helperPath() const { return m_options.helperPath; }

private:
    bool interfaceExists() const;
    QCoro::Task<> runHelper(QStringList arguments, std::optional<QByteArray> input,
                            int* code = nullptr);

    Options m_options;
    bool m_elevated = false;
};
