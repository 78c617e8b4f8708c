#pragma once

// The helper's Linux side: the same command line, input rules and exit codes as on Windows,
// with its own ip, wg and nft calls in place of WireGuard for Windows and pkexec in place of the
// elevation prompt.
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
    std::string configFile;     // dataFolder + "/TavoVPN.conf": the validated text
    std::string sessionEndFile; // dataFolder + "/session-end.pid"
    std::string lockFile;       // the machine-wide lock
    std::string sysNet;         // where the interfaces appear ("/sys/class/net")
    std::string ip;
    std::string wg;
    std::string wireguardGo;
    std::vector<std::string> kernelModule; // any present: WireGuard is (or loads) in the kernel
    std::string pkexec;
    std::vector<std::string> resolvconf; // the first present applies DNS settings
    std::string resolvectl;
    std::string resolvedSocket;     // present while systemd-resolved runs
    std::string resolvconfOrder;    // resolvconf's interface order (its record names)
    std::string nft;                // the firewall rules of a full tunnel, where present
    std::string wireguardSocketDir; // wireguard-go's control sockets
    std::string srcValidMark;       // net.ipv4.conf.all.src_valid_mark
    std::string undoFile;           // dataFolder + "/tunnel.undo": what is left to take down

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
// through resolvconf where it exists. Without either, names would be resolved
// outside the tunnel: the connection is refused instead.
enum class DnsRoute { None, Resolved, Resolvconf, Impossible };
DnsRoute dnsRoute(const Paths& paths, const DnsSettings& dns);
// resolvectl dns/domain/default-route for the tunnel's link; false when any of them fails.
bool applyDnsThroughResolved(const Paths& paths, const DnsSettings& dns);

// The routing table, the WireGuard socket's firewall mark and the priorities of the two policy
// rules of a full tunnel. Fixed, so that taking the tunnel down finds exactly what it made.
inline constexpr int kRouteTable = 0x5456;
inline constexpr int kRulePriority = kRouteTable; // "not fwmark": everything else to the tunnel
inline constexpr int kMainRulePriority = kRulePriority - 1; // the main table, but its default
inline constexpr const char* kFirewallTable = "tavovpn";

// A peer's endpoint given as a literal address, with its port.
struct Endpoint {
    std::string host, port;
};

// What "connect" makes, built from the validated text before anything changes.
struct TunnelPlan {
    std::string wgText;                      // for `wg setconf`: no Address, DNS or MTU lines
    std::vector<std::string> addresses;      // "10.101.0.16/32", "fd00::2"
    std::vector<std::string> routes;         // allowed IPs that are not a default route
    bool default4 = false, default6 = false; // AllowedIPs holds 0.0.0.0/0 or ::/0
    int mtu = 0;                             // 0: none given
    std::vector<Endpoint> endpoints;         // those given as a literal address
    DnsSettings dns;
    bool fullTunnel() const { return default4 || default6; }
};
// The items of a comma-separated value, each without its surrounding spaces (empty ones kept).
std::vector<std::string> commaList(const std::string& value);
// nullopt when an address, a route or an endpoint is not one (nothing is started then).
std::optional<TunnelPlan> tunnelPlan(const std::string& normalised);
// `ip -batch` input: addresses, MTU and up, routes, the IPv4 rules of a full tunnel.
std::string ipUpCommands(const TunnelPlan& plan, int mtu);
// `ip -6 -batch` input: the IPv6 rules of a full tunnel (empty without ::/0).
std::string ip6UpCommands(const TunnelPlan& plan);
// `nft -f` input for a full tunnel: packets for the tunnel's addresses that arrive on another
// interface from a non-local source are dropped, and the endpoint's packets carry the socket's
// mark so that a strict reverse-path filter finds their way back outside the tunnel.
std::string firewallText(const TunnelPlan& plan);
// What removing the tunnel undoes: the interface and the policy rules of both families.
std::string ipDownCommands(bool withLink, bool withRules);
std::string ip6DownCommands();
std::string firewallDownText();
// resolvconf's record name: "tun." (the first "<name>*" of its interface order) before the
// interface, as the system's own VPN hooks name theirs.
std::string resolvconfName(const std::string& interfaceOrder);
// resolvconf's input: nameserver and search lines.
std::string resolvconfText(const DnsSettings& dns);

// True when wg, ip and a WireGuard implementation (kernel or wireguard-go) are present.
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

// pkexec's answer as the helper's: 126 (the dialog dismissed) is the user's refusal, 127 (no
// authentication agent, or not authorised) kExitNotAuthorised; anything else is the elevated
// copy's own code.
int relayExitCode(int pkexecStatus);

// The whole program: arguments without the program name; returns the exit code.
int helperMain(const std::vector<std::string>& arguments, const Paths& paths, bool root);

} // namespace tavovpn::helper::linux_side
