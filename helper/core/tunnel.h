#pragma once

#include <string>

namespace tavovpn::helper {

// What a platform does for the tunnel sequence. The sequence (order, retries, lock scope, exit
// codes) is the same everywhere; only these steps differ.
class TunnelPlatform {
public:
    virtual ~TunnelPlatform() = default;

    virtual bool prepareDataFolder() = 0;
    // kExitDone when WireGuard is there (installed first where the platform installs it),
    // otherwise the exit code to answer.
    virtual int ensureWireGuard() = 0;
    // The machine-wide lock; a lock that cannot be had does not stop the change.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Takes the tunnel down and waits for it to go; reports nothing.
    virtual void removeTunnel() = 0;
    virtual bool writeConfig(const std::string& text) = 0;
    // Starts the tunnel from the written configuration; false when the start command failed.
    virtual bool startTunnel() = 0;
    // 0: no tunnel, 1: present but not running, 2: running.
    virtual int tunnelState() = 0;
    virtual bool hasHandshake() = 0;
    // Called under the lock.
    virtual void scheduleSessionEnd(int seconds) = 0;
    virtual void cancelSessionEnd() = 0;
    // After every start that reached the running state, under the lock.
    virtual void tunnelRunning() = 0;
    virtual void deleteConfig() = 0;
    virtual void pause(int milliseconds) = 0;
};

inline constexpr int kStatePollMs = 500;
inline constexpr int kStartPolls = 30; // then once more after the last pause

// "connect": brings the tunnel up from the validated text and waits up to `wait` seconds for
// the first handshake; a session end above 0 is scheduled. Returns the exit code.
int connectTunnel(TunnelPlatform& platform, const std::string& text, int wait, int end);

// "disconnect" and "remove" (with `deleteConfig`): the tunnel down, its session end cancelled.
void disconnectTunnel(TunnelPlatform& platform, bool deleteConfig);

} // namespace tavovpn::helper
