#pragma once

// The helper's Linux side: the same command line, input rules and exit codes as on Windows,
// with wg-quick in place of WireGuard for Windows and pkexec in place of the elevation prompt.
// Everything takes its places from Paths so the tests can point it at a scratch folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavovpn::helper::linux_side {

// An exit status is 8 bits here: the "user declined" code 1223 reaches the caller as 199.
inline constexpr int kExitStatusUserCancelled = 1223 & 0xff;

inline constexpr const char* kInterfaceName = "TavoVPN";
inline constexpr int kTunnelCommandTimeoutMs = 120000;
inline constexpr int kHandshakeTimeoutMs = 10000;
inline constexpr int kLockTimeoutMs = 180000;

struct Paths {
    std::string exe;            // the running program (/proc/self/exe)
    std::string dataFolder;     // root-only: the configuration and the session-end record
    std::string configFile;     // dataFolder + "/TavoVPN.conf" (wg-quick names the tunnel after it)
    std::string sessionEndFile; // dataFolder + "/session-end.pid"
    std::string lockFile;       // the machine-wide lock
    std::string sysNet;         // where the interfaces appear ("/sys/class/net")
    std::string ip;
    std::string wgQuick;
    std::string wg;
    std::string wireguardGo;
    std::vector<std::string> kernelModule; // any present: WireGuard is (or loads) in the kernel
    std::string pkexec;
    std::vector<std::string> resolvconf; // any of these present: wg-quick can apply DNS settings
    std::string resolvectl;
    std::string resolvedSocket; // present while systemd-resolved runs

    static Paths forThisComputer();
};

// Runs `argv` (argv[0] a full path) with a fixed environment, no shell, standard input from
// /dev/null. With `output`, standard output and standard error are captured (at most 64 KiB
// kept); otherwise they go to /dev/null. On time-out the process group is killed and -1
// returned; -1 also when the process cannot be started. Otherwise the exit status (128 + signal
// for a killed process).
// With `input`, that text is the standard input. `ownGroup` false keeps the child in our process
// group (pkexec may need the terminal).
int runProcess(const std::vector<std::string>& argv, std::string* output, int timeoutMs,
               const std::string* input = nullptr, bool ownGroup = true);

// Replaces `path` with a new file of mode 0600 holding exactly `bytes`; never follows a link.
bool writeNewFile(const std::string& path, std::string_view bytes);

// Reads a descriptor to its end; nullopt when more than `limit` bytes arrive.
std::optional<std::string> readLimited(int fd, std::size_t limit);

// The machine-wide lock (flock on lockFile). A lock that cannot be had within its bound does
// not stop the change.
class MachineLock {
public:
    explicit MachineLock(const Paths& paths, int timeoutMs = kLockTimeoutMs);
    ~MachineLock();
    void release();
    bool owned() const { return owned_; }
    int fd() const { return fd_; }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int fd_ = -1;
    bool owned_ = false;
};

// The data folder: an existing real folder owned by root is kept (mode set to 0700); anything
// else under that name (a link, a file, someone else's folder) is moved aside to
// "<path>.untrusted-<ms since boot>" and a new 0700 folder is made.
bool prepareDataFolder(const std::string& dataFolder);

// The configuration's DNS settings, as wg-quick reads them: addresses are servers, other
// values search domains.
struct DnsSettings {
    std::vector<std::string> servers;
    std::vector<std::string> domains;
};
DnsSettings dnsSettings(const std::string& normalised);

// How the DNS settings reach the system's resolver: through systemd-resolved where it runs,
// through resolvconf (by wg-quick) where it exists. Without either, names would be resolved
// outside the tunnel: the connection is refused instead.
enum class DnsRoute { None, Resolved, Resolvconf, Impossible };
DnsRoute dnsRoute(const Paths& paths, const DnsSettings& dns);
// resolvectl dns/domain/default-route for the tunnel's link; false when any of them fails.
bool applyDnsThroughResolved(const Paths& paths, const DnsSettings& dns);

// The text handed to wg-quick: the validated text, without its DNS lines unless wg-quick
// applies them itself (through resolvconf).
std::string wgQuickText(const std::string& normalised, bool applyDns);

// True when wg-quick, wg and a WireGuard implementation (kernel or wireguard-go) are present.
bool wireGuardPresent(const Paths& paths);

// 0: no tunnel interface, 1: present but down, 2: up.
int tunnelState(const Paths& paths);
void removeTunnel(const Paths& paths);
bool hasHandshake(const Paths& paths);
int connectTunnel(const Paths& paths, const std::string& text, int wait, int end);
void disconnectTunnel(const Paths& paths, bool deleteConfig);

// The free-session end: a detached child that sleeps, then takes the tunnel down under the lock.
// It is recorded in sessionEndFile so the next change can cancel it. The caller holds `lock`.
void scheduleSessionEnd(const Paths& paths, const MachineLock& lock, int seconds);
void cancelSessionEnd(const Paths& paths);

// pkexec's answer as the helper's: its own refusals (126 dismissed, 127 not authorised) are the
// user's refusal; anything else is the elevated copy's own code.
int relayExitCode(int pkexecStatus);

// The whole program: arguments without the program name; returns the exit code.
int helperMain(const std::vector<std::string>& arguments, const Paths& paths, bool root);

} // namespace tavovpn::helper::linux_side
