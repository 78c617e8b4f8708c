/*
 * Runs the connect and disconnect sequences against the abstract TunnelPlatform, so step order,
 * lock scope and exit codes are decided here. Connecting prepares the folder and WireGuard without
 * the lock, swaps the tunnel under it, then polls for a handshake with the lock released. Only a
 * wait that runs out takes the lock again, to remove the tunnel.
 */
#include "core/tunnel.h"

#include "core/command_line.h"

namespace tavovpn::helper {
namespace {

// The destructor releases the lock on every return path. It calls unlock() even when lock() could
// not get the lock, so a platform must accept that.
class Locked {
public:
    explicit Locked(TunnelPlatform& platform) : platform_(platform) { platform_.lock(); }
    ~Locked() { platform_.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    TunnelPlatform& platform_;
};

// Everything that happens under the lock: the old tunnel replaced by the new one.
int startUnderLock(TunnelPlatform& platform, const std::string& text, int end) {
    Locked locked(platform);
    // A running tunnel is always replaced, never changed in place.
    platform.removeTunnel();
    if (!platform.writeConfig(text) || !platform.startTunnel()) {
        return kExitWorkFailed;
    }
    bool running = false;
    // The first check comes at once, then one after each pause: 31 checks and 30 pauses of 500 ms,
    // about 15 seconds.
    for (int i = 0; i <= kStartPolls && !running; ++i) {
        if (i > 0) {
            platform.pause(kStatePollMs);
        }
        running = platform.tunnelState() == 2;
    }
    if (!running) {
        platform.removeTunnel();
        return kExitWorkFailed;
    }
    // Without the cancel, an end left from an earlier session could take down this new tunnel.
    if (end > 0) {
        platform.scheduleSessionEnd(end);
    } else {
        platform.cancelSessionEnd();
    }
    platform.tunnelRunning();
    return kExitDone;
}

} // namespace

int connectTunnel(TunnelPlatform& platform, const std::string& text, int wait, int end) {
    if (!platform.prepareDataFolder()) {
        return kExitWorkFailed;
    }
    if (int present = platform.ensureWireGuard(); present != kExitDone) {
        return present;
    }
    if (int started = startUnderLock(platform, text, end); started != kExitDone) {
        return started;
    }
    if (wait == 0) {
        return kExitDone;
    }
    // The wait runs outside the lock so a "disconnect" can still take the tunnel down.
    for (int i = 0; i < 2 * wait; ++i) {
        // The tunnel went away during the wait, for example through a "disconnect", so nothing is
        // removed here.
        if (platform.tunnelState() != 2) {
            return kExitNoHandshake;
        }
        if (platform.hasHandshake()) {
            return kExitDone;
        }
        platform.pause(kStatePollMs);
    }
    Locked locked(platform);
    platform.removeTunnel();
    platform.cancelSessionEnd();
    return kExitNoHandshake;
}

void disconnectTunnel(TunnelPlatform& platform, bool deleteConfig) {
    Locked locked(platform);
    platform.removeTunnel();
    platform.cancelSessionEnd();
    if (deleteConfig) {
        platform.deleteConfig();
    }
}

} // namespace tavovpn::helper
