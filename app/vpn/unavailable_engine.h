#pragma once

#include "vpn/engine.h"

#include <QSysInfo>

// The engine of a computer where this build has no way to run a tunnel: it reports
// the tunnel down and refuses to set one up, so connecting ends with a clear message.
class UnavailableEngine : public VpnEngine {
public:
    bool elevated() const override { return false; }
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<bool> isUp() override { co_return false; }
    QCoro::Task<bool> prepare() override { co_return false; }
    QCoro::Task<Handshake> connect(QString, int, int) override {
        throw EngineError(EngineError::Kind::noEngine,
                          QStringLiteral("no tunnel engine on this computer"));
    }
    QCoro::Task<> disconnect() override { co_return; }
    QCoro::Task<TunnelStats> stats() override { co_return TunnelStats::zero(); }
    QCoro::Task<> forget() override { co_return; }
    QCoro::Task<DeviceRecord> device() override {
        co_return DeviceRecord{QSysInfo::machineHostName(), QStringLiteral("Windows")};
    }
    QCoro::Task<std::optional<QString>> appVersion() override { co_return std::nullopt; }
    QCoro::Task<> scheduleEnd() override { co_return; }
    QCoro::Task<> cancelEnd() override { co_return; }
};
