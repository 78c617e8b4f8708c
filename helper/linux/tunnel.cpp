#include "linux/helper_linux.h"

#include "core/command_line.h"
#include "core/texts.h"
#include "core/tunnel.h"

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

void pause500() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    auto text = readLimited(fd, 256);
    ::close(fd);
    return text.value_or(std::string());
}

std::string recordOf(pid_t pid) {
    return std::to_string(pid) + " " + startTimeOf(pid) + "\n";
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
    if (!isExecutable(paths.wgQuick) || !isExecutable(paths.wg) || !isExecutable(paths.ip)) {
        return false;
    }
    if (isExecutable(paths.wireguardGo)) {
        return true;
    }
    for (const auto& module : paths.kernelModule) {
        if (exists(module)) {
            return true;
        }
    }
    return false;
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
    if (tunnelState(paths) == 0) {
        return;
    }
    runProcess({paths.wgQuick, "down", paths.configFile}, nullptr, kTunnelCommandTimeoutMs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int i = 0; i < 30; ++i) {
            if (tunnelState(paths) == 0) {
                return;
            }
            pause500();
        }
        // wg-quick could not take it down (its file gone or changed): drop the interface,
        // which ends its routes and a userspace WireGuard with it.
        runProcess({paths.ip, "link", "delete", "dev", kInterfaceName}, nullptr,
                   kTunnelCommandTimeoutMs);
    }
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

// The tunnel sequence's steps with wg-quick, a lock file and a detached session-end process.
class LinuxTunnel final : public TunnelPlatform {
public:
    explicit LinuxTunnel(const Paths& paths, DnsSettings dns = {}, DnsRoute route = DnsRoute::None)
        : paths_(paths), dns_(std::move(dns)), route_(route) {}

    bool prepareDataFolder() override { return linux_side::prepareDataFolder(paths_.dataFolder); }
    int ensureWireGuard() override {
        return wireGuardPresent(paths_) ? kExitDone : kExitWireGuardMissing;
    }
    void lock() override { lock_.emplace(paths_); }
    void unlock() override { lock_.reset(); }
    void removeTunnel() override { linux_side::removeTunnel(paths_); }
    bool writeConfig(const std::string& text) override {
        return writeNewFile(paths_.configFile, wgQuickText(text, route_ == DnsRoute::Resolvconf));
    }
    bool startTunnel() override {
        if (runProcess({paths_.wgQuick, "up", paths_.configFile}, nullptr,
                       kTunnelCommandTimeoutMs) == 0) {
            // The link exists once wg-quick returns: its DNS settings go on before anything
            // is resolved through it.
            if (route_ != DnsRoute::Resolved || applyDnsThroughResolved(paths_, dns_)) {
                return true;
            }
            dnsFailed_ = true;
        }
        // wg-quick may leave a half-made interface behind.
        linux_side::removeTunnel(paths_);
        return false;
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
    const Paths& paths_;
    const DnsSettings dns_;
    const DnsRoute route_;
    bool dnsFailed_ = false;
    std::optional<MachineLock> lock_;
};

} // namespace

int connectTunnel(const Paths& paths, const std::string& text, int wait, int end) {
    // Refused before anything changes: a tunnel whose DNS settings cannot be applied would
    // resolve names outside it.
    DnsSettings dns = dnsSettings(text);
    const DnsRoute route = dnsRoute(paths, dns);
    if (route == DnsRoute::Impossible) {
        return kExitDnsUnavailable;
    }
    LinuxTunnel platform(paths, std::move(dns), route);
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
    p.wgQuick = "/usr/bin/wg-quick";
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
    return p;
}

} // namespace tavovpn::helper::linux_side
