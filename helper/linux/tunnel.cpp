#include "linux/helper_linux.h"

#include "core/command_line.h"
#include "core/texts.h"
#include "core/tunnel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tavovpn::helper::linux_side {
namespace {

bool isExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

long long millisecondsSinceBoot() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The kernel's start time of a process (field 22 of /proc/<pid>/stat); tells a live process
// from a later one that reuses its number.
std::string startTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return {};
    }
    auto close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            return field;
        }
    }
    return {};
}

std::string readSmallFile(const std::string& path, std::size_t limit = 256) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    auto text = readLimited(fd, limit);
    ::close(fd);
    return text.value_or(std::string());
}

std::string recordOf(pid_t pid) {
    return std::to_string(pid) + " " + startTimeOf(pid) + "\n";
}

bool kernelWireGuard(const Paths& paths) {
    for (const auto& module : paths.kernelModule) {
        if (exists(module)) {
            return true;
        }
    }
    return false;
}

std::string resolvconfTool(const Paths& paths) {
    for (const auto& candidate : paths.resolvconf) {
        if (isExecutable(candidate)) {
            return candidate;
        }
    }
    return {};
}

template <typename F> bool waitFor(F done, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The kernel's WireGuard where it has one (as a module that may still load), else wireguard-go,
// whose interface and control socket are there once it has put itself in the background.
bool createInterface(const Paths& paths) {
    if (kernelWireGuard(paths) &&
        runProcess({paths.ip, "link", "add", "dev", kInterfaceName, "type", "wireguard"}, nullptr,
                   kTunnelCommandTimeoutMs) == 0) {
        return true;
    }
    if (!isExecutable(paths.wireguardGo) ||
        runProcess({paths.wireguardGo, kInterfaceName}, nullptr, kTunnelCommandTimeoutMs) != 0) {
        return false;
    }
    const std::string socket = paths.wireguardSocketDir + "/" + kInterfaceName + ".sock";
    return waitFor([&] { return tunnelState(paths) != 0 && exists(socket); }, 5000);
}

// Without an MTU in the configuration: that of the way to the endpoints, less WireGuard's 80
// bytes, as wg-quick picks it; 1420 when no way is known.
int defaultMtu(const Paths& paths, const TunnelPlan& plan) {
    int best = 0;
    for (const auto& endpoint : plan.endpoints) {
        std::string output;
        if (runProcess({paths.ip, "-o", "route", "get", endpoint.host}, &output,
                       kTunnelCommandTimeoutMs) != 0) {
            continue;
        }
        const auto dev = output.find(" dev ");
        if (dev == std::string::npos) {
            continue;
        }
        const std::string name = output.substr(dev + 5, output.find(' ', dev + 5) - (dev + 5));
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            continue;
        }
        std::ifstream in(paths.sysNet + "/" + name + "/mtu");
        int mtu = 0;
        if (in >> mtu) {
            best = std::max(best, mtu);
        }
    }
    return (best > 0 ? best : 1500) - 80;
}

} // namespace

bool prepareDataFolder(const std::string& dataFolder) {
    struct stat st {};
    if (::lstat(dataFolder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) && st.st_uid == 0) {
            // Checked and changed through one descriptor opened without following links.
            int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                struct stat again {};
                bool ok = ::fstat(fd, &again) == 0 && again.st_ino == st.st_ino &&
                          again.st_dev == st.st_dev && again.st_uid == 0 && ::fchmod(fd, 0700) == 0;
                ::close(fd);
                if (ok) {
                    return true;
                }
            }
        }
        // Not made by us: kept, but out of the way.
        std::string aside = dataFolder + ".untrusted-" + std::to_string(millisecondsSinceBoot());
        if (::rename(dataFolder.c_str(), aside.c_str()) != 0) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    if (::mkdir(dataFolder.c_str(), 0700) != 0) {
        return false;
    }
    int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

bool wireGuardPresent(const Paths& paths) {
    if (!isExecutable(paths.wg) || !isExecutable(paths.ip)) {
        return false;
    }
    return isExecutable(paths.wireguardGo) || kernelWireGuard(paths);
}

int tunnelState(const Paths& paths) {
    const std::string dir = paths.sysNet + "/" + kInterfaceName;
    if (!exists(dir)) {
        return 0;
    }
    std::ifstream in(dir + "/flags");
    unsigned long flags = 0;
    if (!(in >> std::hex >> flags)) {
        return 1;
    }
    return (flags & 0x1) ? 2 : 1; // IFF_UP
}

void removeTunnel(const Paths& paths) {
    // The configuration holds the tunnel's private key and nothing reads it once the tunnel is
    // made, so it never outlives the tunnel: a sign-out or an uninstallation with no tunnel up
    // then has no key left to find.
    ::unlink(paths.configFile.c_str());
    const bool link = tunnelState(paths) != 0;
    const std::string undo = readSmallFile(paths.undoFile);
    if (!link && undo.empty()) {
        return;
    }
    // Nothing recorded but an interface: everything a tunnel can have made goes.
    const bool all = undo.empty();
    auto recorded = [&](const std::string& line) {
        return all || ("\n" + undo).find("\n" + line + "\n") != std::string::npos;
    };
    // "-force": every line is tried, whatever the ones before it found missing.
    const std::string ip4 = ipDownCommands(link, recorded("rules4"));
    if (!ip4.empty()) {
        runProcess({paths.ip, "-force", "-batch", "-"}, nullptr, kTunnelCommandTimeoutMs, &ip4);
    }
    if (recorded("rules6")) {
        const std::string ip6 = ip6DownCommands();
        runProcess({paths.ip, "-6", "-force", "-batch", "-"}, nullptr, kTunnelCommandTimeoutMs,
                   &ip6);
    }
    if (recorded("nft") && isExecutable(paths.nft)) {
        const std::string nft = firewallDownText();
        runProcess({paths.nft, "-f", "/dev/stdin"}, nullptr, kTunnelCommandTimeoutMs, &nft);
    }
    const auto at = ("\n" + undo).find("\nresolvconf ");
    if (at != std::string::npos) {
        const auto end = undo.find('\n', at + 11);
        const std::string name = undo.substr(at + 11, end - (at + 11));
        if (const std::string tool = resolvconfTool(paths); !tool.empty()) {
            runProcess({tool, "-d", name, "-f"}, nullptr, kTunnelCommandTimeoutMs);
        }
    }
    // A userspace WireGuard ends with its interface; the link goes at once, but check.
    for (int attempt = 0; attempt < 2 && link; ++attempt) {
        if (waitFor([&] { return tunnelState(paths) == 0; }, 5000)) {
            break;
        }
        runProcess({paths.ip, "link", "delete", "dev", kInterfaceName}, nullptr,
                   kTunnelCommandTimeoutMs);
    }
    ::unlink(paths.undoFile.c_str());
}

bool hasHandshake(const Paths& paths) {
    std::string output;
    return runProcess({paths.wg, "show", kInterfaceName, "latest-handshakes"}, &output,
                      kHandshakeTimeoutMs) == 0 &&
           hasHandshakeInOutput(output);
}

void cancelSessionEnd(const Paths& paths) {
    const std::string record = readSmallFile(paths.sessionEndFile);
    std::istringstream in(record);
    long long pid = 0;
    std::string start;
    if (in >> pid >> start && pid > 1 && pid != ::getpid() &&
        startTimeOf(static_cast<pid_t>(pid)) == start) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    ::unlink(paths.sessionEndFile.c_str());
}

void scheduleSessionEnd(const Paths& paths, const MachineLock& lock, int seconds) {
    cancelSessionEnd(paths);
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    pid_t pid = ::fork();
    if (pid < 0) {
        return; // like a task that cannot be registered: the client still ends the session
    }
    if (pid > 0) {
        writeNewFile(paths.sessionEndFile, recordOf(pid));
        return;
    }
    // The child outlives the helper and the client: its own session, nothing inherited.
    if (lock.fd() >= 0) {
        ::close(lock.fd());
    }
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
    {
        MachineLock endLock(paths);
        // Only while it is still the recorded end: a later change may have replaced it.
        if (readSmallFile(paths.sessionEndFile) == recordOf(::getpid())) {
            removeTunnel(paths);
            ::unlink(paths.sessionEndFile.c_str());
        }
    }
    ::_exit(0);
}

namespace {

// The tunnel sequence's steps: the interface, its configuration, addresses, routes and rules
// made here with few child processes, a lock file and a detached session-end process.
class LinuxTunnel final : public TunnelPlatform {
public:
    explicit LinuxTunnel(const Paths& paths, TunnelPlan plan = {}, DnsRoute route = DnsRoute::None)
        : paths_(paths), plan_(std::move(plan)), route_(route) {}

    bool prepareDataFolder() override { return linux_side::prepareDataFolder(paths_.dataFolder); }
    int ensureWireGuard() override {
        return wireGuardPresent(paths_) ? kExitDone : kExitWireGuardMissing;
    }
    void lock() override { lock_.emplace(paths_); }
    void unlock() override { lock_.reset(); }
    void removeTunnel() override { linux_side::removeTunnel(paths_); }
    bool writeConfig(const std::string& text) override {
        return writeNewFile(paths_.configFile, text);
    }
    bool startTunnel() override {
        if (!makeTunnel()) {
            // Nothing half-made stays: interface, rules, firewall table and DNS record.
            linux_side::removeTunnel(paths_);
            return false;
        }
        return true;
    }
    int tunnelState() override { return linux_side::tunnelState(paths_); }
    bool hasHandshake() override { return linux_side::hasHandshake(paths_); }
    // Under the lock, which the detached process must not keep.
    void scheduleSessionEnd(int seconds) override {
        linux_side::scheduleSessionEnd(paths_, *lock_, seconds);
    }
    void cancelSessionEnd() override { linux_side::cancelSessionEnd(paths_); }
    void tunnelRunning() override {}
    void deleteConfig() override { ::unlink(paths_.configFile.c_str()); }
    void pause(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    bool dnsFailed() const { return dnsFailed_; }

private:
    bool makeTunnel() {
        const bool firewall = plan_.fullTunnel() && isExecutable(paths_.nft);
        const std::string resolvconfName =
            route_ == DnsRoute::Resolvconf
                ? linux_side::resolvconfName(readSmallFile(paths_.resolvconfOrder, 4096))
                : std::string();
        // Recorded before anything is made, so that any way down takes all of it away.
        std::string undo = "tunnel\n"; // never empty: an empty record is an unknown one
        undo += plan_.default4 ? "rules4\n" : "";
        undo += plan_.default6 ? "rules6\n" : "";
        undo += firewall ? "nft\n" : "";
        undo += resolvconfName.empty() ? "" : "resolvconf " + resolvconfName + "\n";
        if (!writeNewFile(paths_.undoFile, undo) || !createInterface(paths_)) {
            return false;
        }
        if (runProcess({paths_.wg, "setconf", kInterfaceName, "/dev/stdin"}, nullptr,
                       kTunnelCommandTimeoutMs, &plan_.wgText) != 0) {
            return false;
        }
        if (firewall) {
            const std::string rules = firewallText(plan_);
            if (runProcess({paths_.nft, "-f", "/dev/stdin"}, nullptr, kTunnelCommandTimeoutMs,
                           &rules) != 0) {
                return false;
            }
        }
        if (plan_.default4) {
            // The reverse-path filter then sees the endpoint's packets with their mark.
            std::ofstream(paths_.srcValidMark) << "1\n";
        }
        const std::string ip4 =
            ipUpCommands(plan_, plan_.mtu > 0 ? plan_.mtu : defaultMtu(paths_, plan_));
        if (runProcess({paths_.ip, "-batch", "-"}, nullptr, kTunnelCommandTimeoutMs, &ip4) != 0) {
            return false;
        }
        if (plan_.default6) {
            const std::string ip6 = ip6UpCommands(plan_);
            if (runProcess({paths_.ip, "-6", "-batch", "-"}, nullptr, kTunnelCommandTimeoutMs,
                           &ip6) != 0) {
                return false;
            }
        }
        // Once the routes are in place: lookups go through the tunnel from the start.
        bool dns = true;
        if (route_ == DnsRoute::Resolved) {
            dns = applyDnsThroughResolved(paths_, plan_.dns);
        } else if (route_ == DnsRoute::Resolvconf) {
            const std::string text = resolvconfText(plan_.dns);
            dns = runProcess({resolvconfTool(paths_), "-a", resolvconfName, "-m", "0", "-x"},
                             nullptr, kTunnelCommandTimeoutMs, &text) == 0;
        }
        dnsFailed_ = !dns;
        return dns;
    }

    const Paths& paths_;
    const TunnelPlan plan_;
    const DnsRoute route_;
    bool dnsFailed_ = false;
    std::optional<MachineLock> lock_;
};

} // namespace

int connectTunnel(const Paths& paths, const std::string& text, int wait, int end) {
    // Refused before anything changes: a tunnel whose DNS settings cannot be applied would
    // resolve names outside it.
    std::optional<TunnelPlan> plan = tunnelPlan(text);
    if (!plan) {
        return kExitConfigRefused;
    }
    const DnsRoute route = dnsRoute(paths, plan->dns);
    if (route == DnsRoute::Impossible) {
        return kExitDnsUnavailable;
    }
    LinuxTunnel platform(paths, std::move(*plan), route);
    const int code = helper::connectTunnel(platform, text, wait, end);
    return platform.dnsFailed() ? kExitDnsUnavailable : code;
}

void disconnectTunnel(const Paths& paths, bool deleteConfig) {
    LinuxTunnel platform(paths);
    helper::disconnectTunnel(platform, deleteConfig);
}

Paths Paths::forThisComputer() {
    Paths p;
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        p.exe.assign(exe, static_cast<std::size_t>(n));
    }
    p.dataFolder = "/var/lib/tavovpn";
    p.configFile = p.dataFolder + "/TavoVPN.conf";
    p.sessionEndFile = p.dataFolder + "/session-end.pid";
    p.lockFile = "/run/tavovpn-helper.lock";
    p.sysNet = "/sys/class/net";
    p.ip = "/usr/sbin/ip";
    p.wg = "/usr/bin/wg";
    p.wireguardGo = "/usr/bin/wireguard-go";
    p.kernelModule = {"/sys/module/wireguard"};
    utsname u{};
    if (::uname(&u) == 0) {
        p.kernelModule.push_back(std::string("/lib/modules/") + u.release +
                                 "/kernel/drivers/net/wireguard");
    }
    p.pkexec = "/usr/bin/pkexec";
    p.resolvconf = {"/usr/sbin/resolvconf", "/sbin/resolvconf", "/usr/bin/resolvconf"};
    p.resolvectl = "/usr/bin/resolvectl";
    p.resolvedSocket = "/run/systemd/resolve/io.systemd.Resolve";
    p.resolvconfOrder = "/etc/resolvconf/interface-order";
    p.nft = "/usr/sbin/nft";
    p.wireguardSocketDir = "/run/wireguard";
    p.srcValidMark = "/proc/sys/net/ipv4/conf/all/src_valid_mark";
    p.undoFile = p.dataFolder + "/tunnel.undo";
    return p;
}

} // namespace tavovpn::helper::linux_side
