// The Linux helper's own work, with small fake wg-quick, wg and pkexec programs in a scratch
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

const std::string kConfig = "[Interface]\n"
                            "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
                            "Address = 10.101.0.16/32\n"
                            "DNS = 10.101.0.2\n"
                            "\n"
                            "[Peer]\n"
                            "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                            "AllowedIPs = 0.0.0.0/0\n"
                            "Endpoint = 10.200.0.1:51821\n";

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeScript(const fs::path& p, const std::string& body) {
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    REQUIRE(::lstat(p.c_str(), &st) == 0);
    return st.st_mode & 07777;
}

// In the tests the session-end process is our own child: reap it once it has ended.
bool alive(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// A scratch machine: data folder, lock, interface folder and fake programs.
struct Machine {
    fs::path root;
    Paths paths;

    Machine() {
        char tmpl[] = "/tmp/tavovpn-helper-test-XXXXXX";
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
        paths.wgQuick = (root / "bin/wg-quick").string();
        paths.wg = (root / "bin/wg").string();
        paths.wireguardGo = (root / "bin/wireguard-go").string();
        paths.pkexec = (root / "bin/pkexec").string();
        paths.resolvconf = {(root / "bin/resolvconf").string()};
        paths.resolvectl = (root / "bin/resolvectl").string();
        paths.resolvedSocket = (root / "resolved-socket").string();
        const std::string net = paths.sysNet + "/TavoVPN";
        const std::string log = (root / "log").string();
        writeScript(root / "bin/wg-quick", "echo \"$1 $2\" >> " + log +
                                               "\n"
                                               "case \"$1\" in\n"
                                               "up) [ -e " +
                                               net + " ] && exit 1; cp \"$2\" " +
                                               (root / "seen.conf").string() + "; mkdir " + net +
                                               " && echo 0x1091 > " + net +
                                               "/flags ;;\n"
                                               "down) rm -rf " +
                                               net +
                                               " ;;\n"
                                               "esac\n");
        writeScript(root / "bin/ip", "rm -rf " + net + "\n");
        writeScript(root / "bin/wireguard-go", "exit 0\n");
        // wg-quick applies DNS settings through resolvconf; resolvectl is recorded and answers
        // with the code in "resolvectl.exit".
        writeScript(root / "bin/resolvconf", "exit 0\n");
        writeScript(root / "bin/resolvectl", "echo \"resolvectl $*\" >> " + log + "\nexit $(cat " +
                                                 (root / "resolvectl.exit").string() +
                                                 " 2>/dev/null || echo 0)\n");
        // The handshake time comes from a file the test writes.
        writeScript(root / "bin/wg", "[ -e " + net +
                                         " ] || exit 1\nprintf 'peerkey\\t%s\\n' "
                                         "\"$(cat " +
                                         (root / "handshake").string() +
                                         " 2>/dev/null || echo 0)\"\n");
    }
    ~Machine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void handshakeAt(long long seconds) { std::ofstream(root / "handshake") << seconds << "\n"; }
    bool tunnelUp() const { return tunnelState(paths) == 2; }
    std::string log() const { return readFile(root / "log"); }

    // Runs the helper with `input` as its standard input.
    int run(std::vector<std::string> args, const std::string& input = "", bool asRoot = true) {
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
        REQUIRE(prepareDataFolder(data));
        ::umask(022);
        CHECK(fs::is_directory(data));
        CHECK(modeOf(data) == 0700);
    }
    SECTION("our own folder is kept and closed to others") {
        fs::create_directory(data);
        ::chmod(data.c_str(), 0755);
        std::ofstream(data / "keep") << "x";
        REQUIRE(prepareDataFolder(data));
        CHECK(modeOf(data) == 0700);
        CHECK(fs::exists(data / "keep"));
    }
    SECTION("a link, a file or someone else's folder is moved aside, never used") {
        enum class What {
            link,
            file,
            foreign
        } what = GENERATE(What::link, What::file, What::foreign);
        fs::path target = m.root / "elsewhere";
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
        REQUIRE(::lstat(data.c_str(), &st) == 0);
        CHECK(S_ISDIR(st.st_mode));
        CHECK(st.st_uid == ::geteuid());
        CHECK(modeOf(data) == 0700);
        int aside = 0;
        for (const auto& e : fs::directory_iterator(m.root)) {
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
    REQUIRE(writeNewFile(file, "secret"));
    ::umask(022);
    CHECK(!fs::is_symlink(file));
    CHECK(readFile(file) == "secret");
    CHECK(modeOf(file) == 0600);
    CHECK(readFile(target) == "old");
}

TEST_CASE("DNS settings are read as wg-quick reads them") {
    const std::string text =
        "[Interface]\nPrivateKey = k\nDNS = 10.1.0.2, fd00::53, corp.example\nMTU = 1420\n"
        "DNS = 10.1.0.3\n";
    const DnsSettings dns = dnsSettings(text);
    CHECK(dns.servers == std::vector<std::string>{"10.1.0.2", "fd00::53", "10.1.0.3"});
    CHECK(dns.domains == std::vector<std::string>{"corp.example"});
    CHECK(wgQuickText(text, true) == text);
    CHECK(wgQuickText(text, false) == "[Interface]\nPrivateKey = k\nMTU = 1420\n");
}

TEST_CASE("DNS goes through systemd-resolved or resolvconf, or the connection is refused") {
    struct Case {
        const char* name;
        bool resolvedRuns, resolvconf, resolvectlFails, configHasDns;
        int code;
        const char* log; // "up" and "down" stand for wg-quick's calls
        bool dnsToWgQuick, up;
    };
    auto c = GENERATE(values<Case>({
        {"resolved runs", true, true, false, true, kExitDone,
         "up\nresolvectl -- dns TavoVPN 10.101.0.2\nresolvectl -- domain TavoVPN ~.\n"
         "resolvectl -- default-route TavoVPN yes\n",
         false, true},
        {"resolvconf only", false, true, false, true, kExitDone, "up\n", true, true},
        {"neither", false, false, false, true, kExitDnsUnavailable, "", false, false},
        {"resolved refuses", true, false, true, true, kExitDnsUnavailable,
         "up\nresolvectl -- dns TavoVPN 10.101.0.2\ndown\n", false, false},
        {"no DNS to apply", false, false, false, false, kExitDone, "up\n", false, true},
    }));
    CAPTURE(c.name);
    Machine m;
    m.handshakeAt(1797416442);
    if (c.resolvedRuns) {
        std::ofstream(m.paths.resolvedSocket) << "";
    }
    if (!c.resolvconf) {
        fs::remove(m.paths.resolvconf[0]);
    }
    if (c.resolvectlFails) {
        std::ofstream(m.root / "resolvectl.exit") << "1\n";
    }
    std::string withoutDns = kConfig;
    withoutDns.erase(withoutDns.find("DNS = 10.101.0.2\n"), 17);
    CHECK(m.run({"connect", "5", "0"}, c.configHasDns ? kConfig : withoutDns) == c.code);
    std::string log;
    std::istringstream lines(c.log);
    for (std::string line; std::getline(lines, line);) {
        log += (line == "up" || line == "down" ? line + " " + m.paths.configFile : line) + "\n";
    }
    CHECK(m.log() == log);
    CHECK(m.tunnelUp() == c.up);
    if (c.up) {
        CHECK((readFile(m.root / "seen.conf").find("DNS = 10.101.0.2\n") != std::string::npos) ==
              c.dnsToWgQuick);
    }
    if (log.empty()) {
        CHECK(!fs::exists(m.paths.dataFolder)); // refused before anything changed
    }
}

TEST_CASE("pkexec's refusals are the user's refusal") {
    auto [status, code] = GENERATE(table<int, int>({
        {126, kExitUserCancelled}, // dialog dismissed
        {127, kExitUserCancelled}, // not authorised
        {-1, kExitElevationFailed},
        {0, kExitDone},
        {10, kExitNoHandshake},
        {5, kExitWorkFailed},
    }));
    CHECK(relayExitCode(status) == code);
    CHECK(kExitStatusUserCancelled == (kExitUserCancelled & 0xff));
}

TEST_CASE("command line and input are checked before anything changes") {
    Machine m;
    auto [args, input, code] = GENERATE(table<std::vector<std::string>, std::string, int>({
        {{"connect", "91", "0"}, kConfig, kExitBadCommandLine},
        {{"connect", "5"}, kConfig, kExitBadCommandLine},
        {{"disconnect", "--pipe", "x"}, "", kExitBadCommandLine},
        {{"connect", "5", "0"}, "[Interface]\nListenPort = 1\n", kExitConfigRefused},
        {{"connect", "5", "0"}, std::string(16385, '#'), kExitConfigRefused},
        {{"connect", "\xd9\xa1", "0"}, kConfig, kExitBadCommandLine},
    }));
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
    CHECK(readFile(m.root / "seen.conf") == kConfig);

    SECTION("a second connect replaces the running tunnel") {
        CHECK(m.run({"connect", "5", "0"}, kConfig) == kExitDone);
        CHECK(m.log() == "up " + m.paths.configFile + "\ndown " + m.paths.configFile + "\nup " +
                             m.paths.configFile + "\n");
        CHECK(m.tunnelUp());
    }
    SECTION("disconnect takes it down and keeps the file; remove deletes the file") {
        CHECK(m.run({"disconnect"}) == kExitDone);
        CHECK(!m.tunnelUp());
        CHECK(fs::exists(m.paths.configFile));
        CHECK(m.run({"remove"}) == kExitDone);
        CHECK(!fs::exists(m.paths.configFile));
    }
}

TEST_CASE("no handshake in time takes the tunnel down again and answers 10") {
    Machine m;
    m.handshakeAt(0);
    CHECK(m.run({"connect", "1", "0"}, kConfig) == kExitNoHandshake);
    CHECK(!m.tunnelUp());
}

TEST_CASE("without WireGuard's tools nothing is started") {
    Machine m;
    fs::remove(m.paths.wireguardGo);
    m.paths.kernelModule = {(m.root / "no-module").string()};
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
        CHECK(eventually([&] { return !m.tunnelUp(); }));
        CHECK(eventually([&] { return !fs::exists(m.paths.sessionEndFile); }));
    }
    SECTION("disconnect ends the waiting end") {
        CHECK(m.run({"connect", "0", "600"}, kConfig) == kExitDone);
        pid_t pid = std::atoi(readFile(m.paths.sessionEndFile).c_str());
        REQUIRE(pid > 1);
        CHECK(alive(pid));
        CHECK(m.run({"disconnect"}) == kExitDone);
        CHECK(eventually([&] { return !alive(pid); }));
        CHECK(!fs::exists(m.paths.sessionEndFile));
    }
    SECTION("a new connection without a limit cancels the earlier end") {
        CHECK(m.run({"connect", "0", "2"}, kConfig) == kExitDone);
        CHECK(m.run({"connect", "0", "0"}, kConfig) == kExitDone);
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
        {127, kExitUserCancelled},
    }));
    writeScript(m.paths.pkexec, "echo \"$@\" > " + seen + "\ncat > " + seen + ".in\nexit " +
                                    std::to_string(pkexecExit) + "\n");
    CHECK(m.run({"connect", "7", "60"}, kConfig, false) == code);
    CHECK(readFile(seen) == m.paths.exe + " connect 7 60\n");
    // The elevated copy gets the checked, normalised text.
    CHECK(readFile(seen + ".in").find("[Interface]\nPrivateKey = ") == 0);
    CHECK(m.log().empty());
}

TEST_CASE("without pkexec the elevated copy cannot be started") {
    Machine m;
    CHECK(m.run({"disconnect"}, "", false) == kExitElevationFailed);
}

TEST_CASE("the polkit action asks for an administrator every time") {
    // A kept authorisation would let any process of the user change the tunnel for minutes
    // after one prompt.
    const std::string policy = readFile(TAVOVPN_POLICY_FILE);
    REQUIRE(policy.find("<action id=\"co.tz.tavovpn.helper\">") != std::string::npos);
    auto kind = GENERATE(as<std::string>{}, "allow_any", "allow_inactive", "allow_active");
    const std::string open = "<" + kind + ">";
    const auto at = policy.find(open);
    REQUIRE(at != std::string::npos);
    const auto end = policy.find("</" + kind + ">", at);
    REQUIRE(end != std::string::npos);
    CHECK(policy.substr(at + open.size(), end - at - open.size()) == "auth_admin");
}
