// The Linux helper's own work, with small fake ip, wg, nft and pkexec programs in a scratch
// folder: a fake "interface" is a folder with a flags file, as /sys/class/net shows one.
#include <catch2/catch.hpp>

#include "core/command_line.h"
#include "linux/helper_linux.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tavovpn::helper;
using namespace tavovpn::helper::linux_side;
namespace fs = std::filesystem;

namespace {

// A full tunnel for IPv4 only, with DNS. Several tests cut or replace exact pieces of this text,
// such as the DNS line, so a change here must be followed there: erase and replace throw when the
// piece is not found.
const std::string kConfig = "[Interface]\n"
                            "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                            "Address = 10.101.0.16/32\n"
                            "DNS = 10.101.0.2\n"
                            "\n"
                            "[Peer]\n"
                            "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                            "AllowedIPs = 0.0.0.0/0\n"
                            "Endpoint = 10.200.0.1:51821\n";

// A file that does not exist reads as an empty string. The tests use this: an empty log means that
// no fake program ran.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeScript(const fs::path& p, const std::string& body) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // anything can start it. The next line gives it the execute permission.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    // lstat looks at the path itself, so a link is not mistaken for what it points to. The mask
    // drops the file type and keeps the permission bits.
    REQUIRE(::lstat(p.c_str(), &st) == 0);
    return st.st_mode & 07777;
}

// In the tests the session-end process is our own child: reap it once it has ended.
bool alive(pid_t pid) {
    // waitpid answers 0 while the child runs, its pid when it has just been reaped and -1 after
    // that, so asking again after the end still gives false.
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// A scratch machine: data folder, lock, interface folder and fake programs.
struct Machine {
    fs::path root;
    Paths paths;

    // Points the helper's paths into a new scratch folder and fills it with fake programs. Some
    // paths are left without a file on purpose, and a test creates them when it needs that case.
    Machine() {
        char tmpl[] = "/tmp/tavovpn-helper-test-XXXXXX";
        // mkdtemp writes the final name into the array it is given, so the template has to be a
        // writable array and not a string literal.
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "net");
        fs::create_directories(root / "bin");
        paths.exe = (root / "bin/helper").string();
        paths.dataFolder = (root / "data").string();
        paths.configFile = paths.dataFolder + "/TavoVPN.conf";
        paths.sessionEndFile = paths.dataFolder + "/session-end.pid";
        paths.lockFile = (root / "lock").string();
        paths.sysNet = (root / "net").string();
        paths.ip = (root / "bin/ip").string();
        paths.wg = (root / "bin/wg").string();
        paths.wireguardGo = (root / "bin/wireguard-go").string();
        // Never created, so the helper finds no kernel WireGuard and starts the fake wireguard-go
        // instead.
        paths.kernelModule = {(root / "no-module").string()};
        paths.pkexec = (root / "bin/pkexec").string();
        paths.resolvconf = {(root / "bin/resolvconf").string()};
        paths.resolvconfOrder = (root / "interface-order").string();
        paths.resolvectl = (root / "bin/resolvectl").string();
        // Not created here, so by default systemd-resolved seems not to run and DNS goes through
        // resolvconf.
        paths.resolvedSocket = (root / "resolved-socket").string();
        paths.nft = (root / "bin/nft").string();
        paths.wireguardSocketDir = (root / "sockets").string();
        paths.srcValidMark = (root / "src_valid_mark").string();
        paths.undoFile = paths.dataFolder + "/tunnel.undo";
        fs::create_directories(root / "sockets");
        const std::string net = paths.sysNet + "/TavoVPN";
        const std::string log = (root / "log").string();
        const std::string r = root.string();
        // Every program records its arguments in "log" and what it read in "<name>.in"; "ip"
        // fails on a batch line that contains the text in "ip.fail".
        writeScript(root / "bin/wireguard-go", "echo \"wireguard-go $*\" >> " + log + "\nmkdir " +
                                                   net + " && echo 0x1090 > " + net +
                                                   "/flags && touch " + r + "/sockets/$1.sock\n");
        // In a batch, each line is written to ip.in before it is compared with ip.fail, so the
        // failing line is recorded too, and the batch stops there even with -force. Bringing the
        // link up sets the lowest bit of the flags (0x1090 becomes 0x1091), and deleting it
        // removes the folder.
        writeScript(root / "bin/ip", "echo \"ip $*\" >> " + log +
                                         "\n"
                                         "case \" $* \" in *' -batch '*)\n"
                                         "  while IFS= read -r line; do\n"
                                         "    echo \"$line\" >> " +
                                         r +
                                         "/ip.in\n"
                                         "    if [ -s " +
                                         r + "/ip.fail ] && case \"$line\" in *\"$(cat " + r +
                                         "/ip.fail)\"*) true;; *) false;; esac; then exit 1; fi\n"
                                         "    case \"$line\" in\n"
                                         "      'link set dev TavoVPN'*' up') echo 0x1091 > " +
                                         net +
                                         "/flags ;;\n"
                                         "      'link delete dev TavoVPN') rm -rf " +
                                         net +
                                         " ;;\n"
                                         "    esac\n"
                                         "  done ;;\n"
                                         "*' link delete dev TavoVPN '*) rm -rf " +
                                         net +
                                         " ;;\n"
                                         "*' route get '*) cat " +
                                         r +
                                         "/route.out 2>/dev/null ;;\n"
                                         "esac\n");
        // The input is appended, so several nft calls add up in one file until clear() is called.
        writeScript(root / "bin/nft", "echo \"nft $*\" >> " + log + "\ncat >> " + r + "/nft.in\n");
        writeScript(root / "bin/resolvconf",
                    "echo \"resolvconf $*\" >> " + log + "\ncat >> " + r + "/resolvconf.in\n");
        // resolvectl is recorded and answers with the code in "resolvectl.exit".
        writeScript(root / "bin/resolvectl", "echo \"resolvectl $*\" >> " + log + "\nexit $(cat " +
                                                 (root / "resolvectl.exit").string() +
                                                 " 2>/dev/null || echo 0)\n");
        // "wg setconf" keeps what it read; "wg show" answers with the handshake time that the
        // test writes.
        writeScript(root / "bin/wg", "[ -e " + net +
                                         " ] || exit 1\n"
                                         "if [ \"$1\" = setconf ]; then echo \"wg $*\" >> " +
                                         log + "; cat > " + r +
                                         "/wg.in; exit 0; fi\n"
                                         "printf 'peerkey\\t%s\\n' \"$(cat " +
                                         (root / "handshake").string() +
                                         " 2>/dev/null || echo 0)\"\n");
    }
    ~Machine() {
        // The form with an error code does not throw, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // 0 means that no handshake has happened yet, and so does a file that was never written.
    void handshakeAt(long long seconds) { std::ofstream(root / "handshake") << seconds << "\n"; }
    // 2 is an interface that is up and 0 is none at all. A false answer therefore does not prove
    // that the interface is gone; tests that need this compare tunnelState with 0.
    bool tunnelUp() const { return tunnelState(paths) == 2; }
    // Calls of "wg show" are not in here, so the text does not depend on how often the helper
    // polls for a handshake.
    std::string log() const { return readFile(root / "log"); }
    std::string input(const char* program) const {
        return readFile(root / (std::string(program) + ".in"));
    }
    // Forgets what was recorded but leaves the interface, the handshake time and the data folder,
    // so a test can look at the next step alone.
    void clear() {
        for (const char* f : {"log", "ip.in", "nft.in", "resolvconf.in", "wg.in"}) {
            fs::remove(root / f);
        }
    }

    // Runs the helper with `input` as its standard input.
    int run(std::vector<std::string> args, const std::string& input = "", bool asRoot = true) {
        // The helper runs inside the test process, so descriptor 0 itself is pointed at a file for
        // the call and put back after it. A file also gives the end of input that a reader waits
        // for. Processes the helper leaves behind are then children of the test, which alive()
        // needs.
        fs::path in = root / "stdin";
        std::ofstream(in, std::ios::binary) << input;
        int saved = ::dup(0);
        int fd = ::open(in.c_str(), O_RDONLY);
        ::dup2(fd, 0);
        ::close(fd);
        int code = helperMain(args, paths, asRoot);
        ::dup2(saved, 0);
        ::close(saved);
        return code;
    }
};

// Asks every 50 ms, so 160 times for the default 8000 ms, and once more after the last pause. It
// returns as soon as the condition holds, so a long limit costs time only on failure.
template <typename F> bool eventually(F f, int ms = 8000) {
    for (int i = 0; i < ms / 50; ++i) {
        if (f()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return f();
}

} // namespace

TEST_CASE("the data folder is root's and private") {
    Machine m;
    const fs::path data = m.paths.dataFolder;

    SECTION("a missing folder is made with mode 0700") {
        ::umask(0);
        // The umask is 0 here, so the mode must come from the helper itself; a folder made with
        // default permissions would be open to everyone.
        REQUIRE(prepareDataFolder(data));
        ::umask(022);
        CHECK(fs::is_directory(data));
        CHECK(modeOf(data) == 0700);
    }
    SECTION("our own folder is kept and closed to others") {
        fs::create_directory(data);
        ::chmod(data.c_str(), 0755);
        // The file shows that the folder is kept and only its mode changes, not replaced by a new
        // one.
        std::ofstream(data / "keep") << "x";
        REQUIRE(prepareDataFolder(data));
        CHECK(modeOf(data) == 0700);
        CHECK(fs::exists(data / "keep"));
    }
    // The section runs once for each kind, each time with a new Machine.
    SECTION("a link, a file or someone else's folder is moved aside, never used") {
        enum class What {
            link,
            file,
            foreign
        } what = GENERATE(What::link, What::file, What::foreign);
        fs::path target = m.root / "elsewhere";
        // Made with the default mode, 0755 under the usual umask, so a chmod that followed the
        // link would show as 0700 at the end.
        fs::create_directory(target);
        if (what == What::link) {
            fs::create_directory_symlink(target, data);
        } else if (what == What::file) {
            std::ofstream(data) << "x";
        } else {
            if (::geteuid() != 0) {
                WARN("changing a folder's owner needs root: case left out");
                return;
            }
            fs::create_directory(data);
            REQUIRE(::chown(data.c_str(), 65534, 65534) == 0);
        }
        REQUIRE(prepareDataFolder(data));
        struct stat st {};
        // With stat, a link still in place would pass as the folder it points to.
        REQUIRE(::lstat(data.c_str(), &st) == 0);
        CHECK(S_ISDIR(st.st_mode));
        CHECK(st.st_uid == ::geteuid());
        CHECK(modeOf(data) == 0700);
        int aside = 0;
        for (const auto& e : fs::directory_iterator(m.root)) {
            // rfind from position 0 tests for the prefix, and the comparison adds 1 for a match.
            // The sum must be 1: the old entry is renamed, not deleted.
            aside += e.path().filename().string().rfind("data.untrusted-", 0) == 0;
        }
        CHECK(aside == 1);
        CHECK(modeOf(target) != 0700); // the link's target was not touched
    }
}

TEST_CASE("a new file is 0600 and replaces a link instead of following it") {
    Machine m;
    fs::path target = m.root / "target";
    std::ofstream(target) << "old";
    fs::path file = m.root / "file";
    fs::create_symlink(target, file);
    ::umask(0);
    // As with the folder, a umask of 0 makes sure that 0600 is the function's own doing.
    REQUIRE(writeNewFile(file, "secret"));
    ::umask(022);
    CHECK(!fs::is_symlink(file));
    CHECK(readFile(file) == "secret");
    CHECK(modeOf(file) == 0600);
    CHECK(readFile(target) == "old");
}

TEST_CASE("DNS settings are read as wg-quick reads them and reach resolvconf as its lines") {
    const std::string text =
        "[Interface]\nPrivateKey = k\nDNS = 10.1.0.2, fd00::53, corp.example\nMTU = 1420\n"
        "DNS = 10.1.0.3\n";
    // Both DNS lines count and their order is kept. An entry that is not an IP address, here
    // corp.example, is a search domain.
    const DnsSettings dns = dnsSettings(text);
    CHECK(dns.servers == std::vector<std::string>{"10.1.0.2", "fd00::53", "10.1.0.3"});
    CHECK(dns.domains == std::vector<std::string>{"corp.example"});
    CHECK(resolvconfText(dns) ==
          "nameserver 10.1.0.2\nnameserver fd00::53\nnameserver 10.1.0.3\nsearch corp.example\n");
    // Each row is the content of resolvconf's interface-order file. The first line that is a plain
    // name and a star gives the prefix: "lo.inet*" is passed over and "tun*" yields "tun.". A lone
    // star has no name to give, so the interface name stays bare.
    auto [order, name] = GENERATE(table<std::string, std::string>({
        {"lo.inet6\nlo.inet*\ntun*\ntap*\n*\n", "tun.TavoVPN"},
        {"wg*\n", "wg.TavoVPN"},
        {"", "TavoVPN"},
        {"*\n", "TavoVPN"},
    }));
    CHECK(resolvconfName(order) == name);
}

TEST_CASE("DNS goes through systemd-resolved or resolvconf, or the connection is refused") {
    // The four flags set up the machine and the configuration; the last three fields are what must
    // come out.
    struct Case {
        const char* name;
        bool resolvedRuns, resolvconf, resolvectlFails, configHasDns;
        int code;
        const char* log; // the DNS programs' calls
        bool up;
    };
    // The first row has both ways available and expects resolvectl alone, so systemd-resolved
    // comes first. When its first call fails, the other two are not made. The last row needs
    // neither way, as its configuration names no DNS server.
    auto c = GENERATE(values<Case>({
        {"resolved runs", true, true, false, true, kExitDone,
         "resolvectl -- dns TavoVPN 10.101.0.2\nresolvectl -- domain TavoVPN ~.\n"
         "resolvectl -- default-route TavoVPN yes\n",
         true},
        {"resolvconf only", false, true, false, true, kExitDone, "resolvconf -a TavoVPN -m 0 -x\n",
         true},
        {"neither", false, false, false, true, kExitDnsUnavailable, "", false},
        {"resolved refuses", true, false, true, true, kExitDnsUnavailable,
         "resolvectl -- dns TavoVPN 10.101.0.2\n", false},
        {"no DNS to apply", false, false, false, false, kExitDone, "", true},
    }));
    CAPTURE(c.name);
    Machine m;
    m.handshakeAt(1797416442);
    if (c.resolvedRuns) {
        // An empty ordinary file is enough, as the helper is expected to go by the path's
        // existence.
        std::ofstream(m.paths.resolvedSocket) << "";
    }
    if (!c.resolvconf) {
        fs::remove(m.paths.resolvconf[0]);
    }
    if (c.resolvectlFails) {
        std::ofstream(m.root / "resolvectl.exit") << "1\n";
    }
    std::string withoutDns = kConfig;
    // 17 is the length of the DNS line with its line break: 6 for "DNS = ", 10 for the address and
    // 1 for the break.
    withoutDns.erase(withoutDns.find("DNS = 10.101.0.2\n"), 17);
    CHECK(m.run({"connect", "5", "0"}, c.configHasDns ? kConfig : withoutDns) == c.code);
    std::string dnsLog;
    std::istringstream lines(m.log());
    for (std::string line; std::getline(lines, line);) {
        // The prefix fits both resolvectl and resolvconf and leaves out the other programs.
        if (line.rfind("resolv", 0) == 0) {
            dnsLog += line + "\n";
        }
    }
    CHECK(dnsLog == c.log);
    CHECK(m.tunnelUp() == c.up);
    CHECK(tunnelState(m.paths) == (c.up ? 2 : 0)); // a refused DNS takes the interface away
    // Only the row with neither way gets here. Where resolvectl was tried and refused, the
    // interface already existed and had to be removed again.
    if (c.code == kExitDnsUnavailable && dnsLog.empty()) {
        CHECK(m.log().empty());
        CHECK(!fs::exists(m.paths.dataFolder)); // refused before anything changed
    }
}

TEST_CASE("a full tunnel is made with few programs and taken down completely") {
    // Both families, so both sets of policy rules; DNS through resolvconf.
    const std::string config = "[Interface]\n"
                               "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                               "Address = 10.101.0.16/32, fd00:1::16/128\n"
                               "DNS = 10.101.0.2, corp.example\n"
                               "MTU = 1380\n"
                               "\n"
                               "[Peer]\n"
                               "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                               "AllowedIPs = 0.0.0.0/0, ::/0\n"
                               "Endpoint = 10.200.0.1:51821\n"
                               "PersistentKeepalive = 25\n";
    Machine m;
    m.handshakeAt(1797416442);
    // Makes the resolvconf name "tun.TavoVPN". The way down must use the same name, or the entry
    // would stay behind.
    std::ofstream(m.root / "interface-order") << "lo.inet*\ntun*\n";
    REQUIRE(m.run({"connect", "5", "0"}, config) == kExitDone);
    CHECK(m.tunnelUp());
    // The whole log is compared, so the order counts: keys need the interface to exist, the
    // firewall table is loaded before addresses and routes, and DNS comes last. Addresses, routes
    // and IPv4 rules share one batch; the second is for the IPv6 rules.
    CHECK(m.log() == "wireguard-go TavoVPN\n"
                     "wg setconf TavoVPN /dev/stdin\n"
                     "nft -f /dev/stdin\n"
                     "ip -batch -\n"
                     "ip -6 -batch -\n"
                     "resolvconf -a tun.TavoVPN -m 0 -x\n");
    // wg gets no addresses, DNS or MTU, and marks its own packets.
    CHECK(m.input("wg") == "[Interface]\n"
                           "FwMark = 21590\n"
                           "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                           "\n"
                           "[Peer]\n"
                           "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                           "AllowedIPs = 0.0.0.0/0, ::/0\n"
                           "Endpoint = 10.200.0.1:51821\n"
                           "PersistentKeepalive = 25\n");
    // The rule at 21589 uses the main table without its default route, so more specific local
    // routes still win. The one at 21590 sends everything not marked 21590 to the table whose
    // default route is the tunnel. WireGuard's marked packets miss that rule and leave by the
    // normal default route; without the mark they would loop into the tunnel. The rules appear
    // twice, once per address family.
    CHECK(m.input("ip") == "address add 10.101.0.16/32 dev TavoVPN\n"
                           "address add fd00:1::16/128 dev TavoVPN\n"
                           "link set dev TavoVPN mtu 1380 up\n"
                           "route add ::/0 dev TavoVPN table 21590\n"
                           "route add 0.0.0.0/0 dev TavoVPN table 21590\n"
                           "rule add priority 21589 table main suppress_prefixlength 0\n"
                           "rule add priority 21590 not fwmark 21590 table 21590\n"
                           "rule add priority 21589 table main suppress_prefixlength 0\n"
                           "rule add priority 21590 not fwmark 21590 table 21590\n");
    const std::string nft = m.input("nft");
    // Packets for the tunnel's address that come in by another interface are dropped, unless this
    // host itself sent them. The IPv6 address needs its own rule.
    CHECK(nft.find("iifname != \"TavoVPN\" ip daddr 10.101.0.16 fib saddr type != local drop\n") !=
          std::string::npos);
    CHECK(nft.find("iifname != \"TavoVPN\" ip6 daddr fd00:1::16 fib saddr type != local drop\n") !=
          std::string::npos);
    // Answers from the endpoint get the same mark as the packets sent to it, so the kernel's
    // reverse path check looks them up by the same route.
    CHECK(nft.find("ip saddr 10.200.0.1 udp sport 51821 meta mark set 21590\n") !=
          std::string::npos);
    CHECK(nft.find(" ct ") == std::string::npos); // no connection tracking
    CHECK(m.input("resolvconf") == "nameserver 10.101.0.2\nsearch corp.example\n");
    // This setting makes the reverse path check take the mark into account; otherwise marking the
    // answers would have no effect on it.
    CHECK(readFile(m.paths.srcValidMark) == "1\n");

    m.clear();
    // The session-end child takes the same way down.
    const bool byDisconnect = GENERATE(true, false);
    if (byDisconnect) {
        CHECK(m.run({"disconnect"}) == kExitDone);
    } else {
        removeTunnel(m.paths);
    }
    CHECK(tunnelState(m.paths) == 0);
    // -force lets ip go on after a line that fails, so one rule that is already gone does not keep
    // the others in place.
    CHECK(m.log() == "ip -force -batch -\n"
                     "ip -6 -force -batch -\n"
                     "nft -f /dev/stdin\n"
                     "resolvconf -d tun.TavoVPN -f\n");
    // No address or route is deleted by name, because they go with the interface. The rules do not
    // belong to it and need their own lines.
    CHECK(m.input("ip") == "link delete dev TavoVPN\n"
                           "rule delete priority 21589 table main suppress_prefixlength 0\n"
                           "rule delete priority 21590 not fwmark 21590 table 21590\n"
                           "rule delete priority 21589 table main suppress_prefixlength 0\n"
                           "rule delete priority 21590 not fwmark 21590 table 21590\n");
    // Naming the table first creates it if it is not there, so the delete after it cannot fail for
    // lack of a table.
    CHECK(m.input("nft") == "table inet tavovpn\ndelete table inet tavovpn\n");
    CHECK(!fs::exists(m.paths.undoFile));
    // Nothing left to do: the next connect starts at once.
    m.clear();
    // With the undo file and the interface both gone, no program at all may be started.
    removeTunnel(m.paths);
    CHECK(m.log().empty());
}

TEST_CASE("a tunnel that fails half-way is taken down again") {
    Machine m;
    // The failures come at three depths: before the interface exists, after it is up but before
    // any rule, and at the second rule, when the first is already in place.
    auto [name, failure] = GENERATE(table<std::string, std::string>({
        {"the interface", "wireguard-go"},
        {"a route", "route add 0.0.0.0/0"},
        {"a rule", "not fwmark"},
    }));
    CAPTURE(name);
    if (failure == "wireguard-go") {
        writeScript(m.paths.wireguardGo, "exit 1\n");
    } else {
        // The fake ip fails at the first batch line that contains this text.
        std::ofstream(m.root / "ip.fail") << failure;
    }
    CHECK(m.run({"connect", "5", "0"}, kConfig) == kExitWorkFailed);
    CHECK(tunnelState(m.paths) == 0);
    // The rules and the firewall table are deleted even where they may not have been made.
    CHECK(m.log().find("ip -force -batch -\n") != std::string::npos);
    // In the last row the text also matches this delete line and the fake ip stops there, but it
    // has recorded the line by then, so the check holds in all three rows.
    CHECK(m.input("ip").find("rule delete priority 21590 not fwmark 21590 table 21590\n") !=
          std::string::npos);
    CHECK(m.input("nft").find("delete table inet tavovpn\n") != std::string::npos);
    CHECK(!fs::exists(m.paths.undoFile));
}

TEST_CASE("a split tunnel gets routes but no rules") {
    Machine m;
    m.handshakeAt(1797416442);
    std::string split = kConfig;
    split.replace(split.find("0.0.0.0/0"), 9, "10.101.0.0/16, 192.168.7.0/24, 10.101.0.0/16");
    // Without DNS, no DNS program appears in the log compared below.
    split.erase(split.find("DNS = 10.101.0.2\n"), 17);
    // No MTU given: that of the way to the endpoint, less WireGuard's 80 bytes.
    fs::create_directories(m.root / "net/eth9");
    std::ofstream(m.root / "net/eth9/mtu") << "9000\n";
    // The helper takes the device name after "dev" from this answer and then reads that device's
    // mtu file: 9000 - 80 = 8920.
    std::ofstream(m.root / "route.out")
        << "10.200.0.1 dev eth9 src 10.200.0.2 uid 0 \\    cache \n";
    REQUIRE(m.run({"connect", "5", "0"}, split) == kExitDone);
    // No nft call and no second batch: the firewall table and the rules belong to a full tunnel.
    CHECK(m.log() == "wireguard-go TavoVPN\nwg setconf TavoVPN /dev/stdin\n"
                     "ip -o route get 10.200.0.1\nip -batch -\n");
    // The routes go into the main table, as no table is named, and the repeated range appears
    // once.
    CHECK(m.input("ip") == "address add 10.101.0.16/32 dev TavoVPN\n"
                           "link set dev TavoVPN mtu 8920 up\n"
                           "route replace 10.101.0.0/16 dev TavoVPN\n"
                           "route replace 192.168.7.0/24 dev TavoVPN\n");
    // No rule looks at a mark here, so WireGuard gets none.
    CHECK(m.input("wg").find("FwMark") == std::string::npos);
}

TEST_CASE("a value that is not an address stops the connection before anything changes") {
    // Each value becomes one word of an ip command.
    auto [key, bad] = GENERATE(table<std::string, std::string>({
        {"Address", "10.101.0.16/32 add"},
        {"Address", "10.101.0.16/33"},
        {"Address", "10.101.0.16/32, , 10.101.0.17"},
        {"Address", "abc"},
        {"AllowedIPs", "0.0.0.0/0 ::/0"},
        {"AllowedIPs", "fd00::/129"},
    }));
    Machine m;
    std::string refused = kConfig;
    const auto at = refused.find(key + " = ");
    // Replaces the line from its key up to, but not including, the line break, so the rest of the
    // configuration stays valid and only the bad value can be the reason for the refusal.
    refused.replace(at, refused.find('\n', at) - at, key + " = " + bad);
    CHECK(m.run({"connect", "5", "0"}, refused) == kExitConfigRefused);
    CHECK(m.log().empty());
}

TEST_CASE("pkexec's dismissed dialog is the user's refusal, its refusal to ask is not") {
    // 126 and 127 are pkexec's own answers and get codes of their own. -1 is no exit status and
    // means that the elevated copy gave no answer. The others are the helper's codes and pass
    // through unchanged.
    auto [status, code] = GENERATE(table<int, int>({
        {126, kExitUserCancelled}, // dialog dismissed
        {127, kExitNotAuthorised}, // no agent, or not authorised
        {-1, kExitElevationFailed},
        {0, kExitDone},
        {10, kExitNoHandshake},
        {5, kExitWorkFailed},
    }));
    CHECK(relayExitCode(status) == code);
    // A process can hand over only the low 8 bits of its exit code, so this is what a caller sees
    // of the larger value.
    CHECK(kExitStatusUserCancelled == (kExitUserCancelled & 0xff));
}

TEST_CASE("command line and input are checked before anything changes") {
    Machine m;
    // The rows are a wait that is too long, a missing argument, an extra one, a configuration
    // without the needed parts, input one byte over 16 KiB (16384 + 1), and a wait that is not
    // written in ASCII digits.
    auto [args, input, code] = GENERATE(table<std::vector<std::string>, std::string, int>({
        {{"connect", "91", "0"}, kConfig, kExitBadCommandLine},
        {{"connect", "5"}, kConfig, kExitBadCommandLine},
        {{"disconnect", "--pipe", "x"}, "", kExitBadCommandLine},
        {{"connect", "5", "0"}, "[Interface]\nListenPort = 1\n", kExitConfigRefused},
        {{"connect", "5", "0"}, std::string(16385, '#'), kExitConfigRefused},
        {{"connect", "\xd9\xa1", "0"}, kConfig, kExitBadCommandLine},
    }));
    // The result must be the same without root: bad input is refused before pkexec is asked, so
    // the user gets no password dialog for it. There is no fake pkexec here, so asking it would
    // give another code.
    bool asRoot = GENERATE(true, false);
    CHECK(m.run(args, input, asRoot) == code);
    CHECK(m.log().empty());
    CHECK(!fs::exists(m.paths.dataFolder));
}

TEST_CASE("connect brings the tunnel up and waits for the first handshake") {
    Machine m;
    m.handshakeAt(1797416442);
    CHECK(m.run({"connect", "5", "0"}, kConfig) == kExitDone);
    CHECK(m.tunnelUp());
    CHECK(modeOf(m.paths.dataFolder) == 0700);
    CHECK(modeOf(m.paths.configFile) == 0600);
    // The saved file is the given text unchanged, while wg gets a reduced version of it.
    CHECK(readFile(m.paths.configFile) == kConfig);

    SECTION("a second connect replaces the running tunnel") {
        m.clear();
        CHECK(m.run({"connect", "5", "0"}, kConfig) == kExitDone);
        // Position 0 means that the old tunnel is taken down before anything of the new one is
        // made.
        CHECK(m.log().find("ip -force -batch -\n") == 0);
        CHECK(m.input("ip").find("link delete dev TavoVPN\n") == 0);
        CHECK(m.tunnelUp());
    }
    // The file holds the private key: it goes with the tunnel, whichever way the tunnel goes.
    SECTION("disconnect takes it down with its file") {
        CHECK(m.run({"disconnect"}) == kExitDone);
        CHECK(!m.tunnelUp());
        CHECK(!fs::exists(m.paths.configFile));
    }
    SECTION("remove takes it down with its file, and answers done with nothing left") {
        CHECK(m.run({"remove"}) == kExitDone);
        CHECK(!m.tunnelUp());
        CHECK(!fs::exists(m.paths.configFile));
        CHECK(m.run({"remove"}) == kExitDone);
    }
}

TEST_CASE("no handshake in time takes the tunnel down again and answers 10") {
    Machine m;
    m.handshakeAt(0);
    // The first number is the wait for a handshake in seconds, the second the length of the
    // session, where 0 sets no end.
    CHECK(m.run({"connect", "1", "0"}, kConfig) == kExitNoHandshake);
    CHECK(!m.tunnelUp());
    CHECK(!fs::exists(m.paths.configFile));
}

TEST_CASE("without WireGuard's tools nothing is started") {
    Machine m;
    // The kernel module path does not exist either, so there is no way left to make the interface.
    fs::remove(m.paths.wireguardGo);
    CHECK(m.run({"connect", "0", "0"}, kConfig) == kExitWireGuardMissing);
    CHECK(m.log().empty());
}

TEST_CASE("a free session ends on its own, and a later change cancels that end") {
    Machine m;
    m.handshakeAt(1797416442);
    SECTION("the end comes even though the helper has exited") {
        CHECK(m.run({"connect", "0", "1"}, kConfig) == kExitDone);
        CHECK(m.tunnelUp());
        CHECK(fs::exists(m.paths.sessionEndFile));
        // The call above has returned, so only the process it left behind can take the tunnel
        // down.
        CHECK(eventually([&] { return !m.tunnelUp(); }));
        // Waited for on its own, as the pid file may go a little later than the interface. The
        // configuration file must be gone by then, because it is checked without waiting.
        CHECK(eventually([&] { return !fs::exists(m.paths.sessionEndFile); }));
        CHECK(!fs::exists(m.paths.configFile));
    }
    SECTION("disconnect ends the waiting end") {
        // 600 seconds is far longer than the test, so if the process ends, disconnect ended it.
        CHECK(m.run({"connect", "0", "600"}, kConfig) == kExitDone);
        pid_t pid = std::atoi(readFile(m.paths.sessionEndFile).c_str());
        // atoi gives 0 for an empty file, and waitpid would take 0 as any child of the process
        // group.
        REQUIRE(pid > 1);
        CHECK(alive(pid));
        CHECK(m.run({"disconnect"}) == kExitDone);
        CHECK(eventually([&] { return !alive(pid); }));
        CHECK(!fs::exists(m.paths.sessionEndFile));
    }
    SECTION("a new connection without a limit cancels the earlier end") {
        CHECK(m.run({"connect", "0", "2"}, kConfig) == kExitDone);
        CHECK(m.run({"connect", "0", "0"}, kConfig) == kExitDone);
        // One second past the first connection's end, so an end that was not cancelled would have
        // taken down the new tunnel by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        CHECK(m.tunnelUp());
    }
}

TEST_CASE("without root the helper asks pkexec and passes its answer on") {
    Machine m;
    const std::string seen = (m.root / "pkexec-args").string();
    auto [pkexecExit, code] = GENERATE(table<int, int>({
        {0, kExitDone},
        {10, kExitNoHandshake},
        {126, kExitUserCancelled},
        {127, kExitNotAuthorised},
    }));
    // This pkexec only records its arguments and input and ends with the chosen code. It does not
    // start the helper, so the log stays empty unless the copy without root does some of the work
    // itself.
    writeScript(m.paths.pkexec, "echo \"$@\" > " + seen + "\ncat > " + seen + ".in\nexit " +
                                    std::to_string(pkexecExit) + "\n");
    CHECK(m.run({"connect", "7", "60"}, kConfig, false) == code);
    // The elevated copy is the same program with the same arguments; the configuration, with its
    // private key, goes through standard input and not the command line.
    CHECK(readFile(seen) == m.paths.exe + " connect 7 60\n");
    // The elevated copy gets the checked, normalised text.
    CHECK(readFile(seen + ".in").find("[Interface]\nPrivateKey = ") == 0);
    CHECK(m.log().empty());
}

TEST_CASE("without pkexec the elevated copy cannot be started") {
    // Machine sets a path for pkexec but writes no program there, so starting it fails.
    Machine m;
    CHECK(m.run({"disconnect"}, "", false) == kExitElevationFailed);
}

TEST_CASE("the polkit action asks for an administrator every time") {
    // A kept authorisation would let any process of the user change the tunnel for minutes
    // after one prompt.
    const std::string policy = readFile(TAVOVPN_POLICY_FILE);
    REQUIRE(policy.find("<action id=\"co.tz.tavovpn.helper\">") != std::string::npos);
    // as<std::string> turns the literals into strings, so that they can be joined with + below.
    auto kind = GENERATE(as<std::string>{}, "allow_any", "allow_inactive", "allow_active");
    const std::string open = "<" + kind + ">";
    const auto at = policy.find(open);
    REQUIRE(at != std::string::npos);
    const auto end = policy.find("</" + kind + ">", at);
    REQUIRE(end != std::string::npos);
    // The whole text between the tags is compared, so "auth_admin_keep", which begins the same
    // way, does not pass.
    CHECK(policy.substr(at + open.size(), end - at - open.size()) == "auth_admin");
}
