// The shared connect and disconnect sequence against a scripted platform that records every step.
#include <catch2/catch.hpp>

#include "core/command_line.h"
#include "core/tunnel.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tavovpn::helper;
using Steps = std::vector<std::string>;

namespace {

// Answers the connect and disconnect code from the fields a test sets beforehand, and writes each
// action into steps for comparison afterwards. The state and handshake queries and the pauses are
// only counted, so steps stays the same however long a wait lasts.
class FakePlatform final : public TunnelPlatform {
public:
    // What the platform answers; the last state and handshake answers repeat.
    bool folderOk = true;
    // An exit code rather than a yes or no; the tests expect connectTunnel to hand a failing one
    // on.
    int wireGuard = kExitDone;
    bool writeOk = true;
    bool startOk = true;
    // In these scripts 2 stands for a running service, 1 for one that is not running yet and 0 for
    // a tunnel that was taken down.
    std::vector<int> states{2};
    std::vector<bool> handshakes{true};

    Steps steps;
    bool locked = false;
    // The sum of the requested pauses. Nothing really sleeps, so a wait of 15 seconds is tested at
    // once.
    int pausedMs = 0;
    int stateQueries = 0;
    int handshakeQueries = 0;

    bool prepareDataFolder() override {
        record("folder");
        return folderOk;
    }
    int ensureWireGuard() override {
        record("wireguard");
        return wireGuard;
    }
    void lock() override {
        // Catches a second lock without an unlock between them; unlock has the opposite check.
        CHECK_FALSE(locked);
        locked = true;
        record("lock");
    }
    void unlock() override {
        CHECK(locked);
        locked = false;
        record("unlock");
    }
    void removeTunnel() override { record("remove"); }
    bool writeConfig(const std::string& text) override {
        record("write " + text);
        return writeOk;
    }
    bool startTunnel() override {
        record("start");
        return startOk;
    }
    // The counter moves after its old value is used, so the first call reads entry 0 and the
    // counter equals the calls made.
    int tunnelState() override { return next(states, stateQueries++); }
    bool hasHandshake() override {
        CHECK_FALSE(locked); // the wait never holds up other changes
        return next(handshakes, handshakeQueries++);
    }
    void scheduleSessionEnd(int seconds) override { record("schedule " + std::to_string(seconds)); }
    void cancelSessionEnd() override { record("cancel"); }
    void tunnelRunning() override { record("running"); }
    void deleteConfig() override { record("delete"); }
    void pause(int milliseconds) override { pausedMs += milliseconds; }

private:
    // Changes of the computer happen only under the lock.
    void record(const std::string& step) {
        const bool needsLock =
            step != "folder" && step != "wireguard" && step != "lock" && step != "unlock";
        if (needsLock) {
            CHECK(locked);
        }
        steps.push_back(step);
    }
    // Past the end the last answer repeats. The list must not be empty, as size() - 1 would then
    // wrap around.
    template <class T> static T next(const std::vector<T>& script, int index) {
        return script[std::min<std::size_t>(index, script.size() - 1)];
    }
};

// The steps shared by each connect that gets as far as starting the service. They end with the
// lock still held, so what a test appends has to include the unlock.
const Steps started = {"folder", "wireguard", "lock", "remove", "write [Interface]", "start"};

// Takes head as a copy, so the shared list stays unchanged.
Steps plus(Steps head, const Steps& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

TEST_CASE("connect replaces the tunnel under the lock and settles its session end") {
    struct Case {
        int end;
        std::string sessionStep;
    };
    // An end of 0 means no limit, and it still has a step: cancel, so that an end scheduled
    // earlier cannot hit the new tunnel.
    auto c = GENERATE(Case{0, "cancel"}, Case{3600, "schedule 3600"});
    FakePlatform platform;
    CHECK(connectTunnel(platform, "[Interface]", 0, c.end) == kExitDone);
    CHECK(platform.steps == plus(started, {c.sessionStep, "running", "unlock"}));
    // A handshake wait of 0 seconds asks not even once.
    CHECK(platform.handshakeQueries == 0);
}

TEST_CASE("connect waits for the service to run: 31 looks, 500 ms apart") {
    struct Case {
        int runningAtLook; // 1-based; 0: never
        int exitCode;
        int pausedMs;
    };
    // There is no pause before the first look or after the last, so 31 looks have 30 pauses: 30 *
    // 500 = 15000 ms.
    auto c = GENERATE(Case{1, kExitDone, 0}, Case{31, kExitDone, 15000},
                      Case{0, kExitWorkFailed, 15000});
    CAPTURE(c.runningAtLook);
    FakePlatform platform;
    // For a start at look 31 this gives thirty times 1 and then a 2. For "never" the list is
    // longer than the 31 looks and has no 2 in it.
    platform.states.assign(c.runningAtLook == 0 ? 40 : c.runningAtLook - 1, 1);
    platform.states.push_back(c.runningAtLook == 0 ? 1 : 2);
    CHECK(connectTunnel(platform, "[Interface]", 0, 60) == c.exitCode);
    CHECK(platform.pausedMs == c.pausedMs);
    if (c.exitCode == kExitDone) {
        CHECK(platform.steps == plus(started, {"schedule 60", "running", "unlock"}));
    } else {
        // The half-started tunnel goes again; no session end and no clean-up task for it.
        CHECK(platform.stateQueries == 31);
        CHECK(platform.steps == plus(started, {"remove", "unlock"}));
    }
}

TEST_CASE("connect stops at the first failing step") {
    struct Case {
        const char* name;
        int exitCode;
        Steps steps;
    };
    // A failed write comes after the remove, so the previous tunnel is already gone by then. From
    // the lock on, each failure still ends with an unlock.
    auto c = GENERATE_COPY(values<Case>({
        {"folder", kExitWorkFailed, {"folder"}},
        {"wireguard", kExitWireGuardMissing, {"folder", "wireguard"}},
        {"write",
         kExitWorkFailed,
         {"folder", "wireguard", "lock", "remove", "write [Interface]", "unlock"}},
        {"start", kExitWorkFailed, plus(started, {"unlock"})},
    }));
    CAPTURE(c.name);
    FakePlatform platform;
    // As a std::string the name is compared by its characters; two const char pointers would be
    // compared by address.
    const std::string failing = c.name;
    platform.folderOk = failing != "folder";
    platform.wireGuard = failing == "wireguard" ? kExitWireGuardMissing : kExitDone;
    platform.writeOk = failing != "write";
    platform.startOk = failing != "start";
    CHECK(connectTunnel(platform, "[Interface]", 5, 60) == c.exitCode);
    CHECK(platform.steps == c.steps);
    CHECK_FALSE(platform.locked);
}

TEST_CASE("the handshake wait: 2 looks a second, outside the lock") {
    const Steps up = plus(started, {"cancel", "running", "unlock"});
    SECTION("a handshake on the last look") {
        FakePlatform platform;
        // Three seconds at two looks each are six looks, and the five pauses between them make
        // 2500 ms.
        platform.handshakes = {false, false, false, false, false, true};
        CHECK(connectTunnel(platform, "[Interface]", 3, 0) == kExitDone);
        CHECK(platform.handshakeQueries == 6);
        CHECK(platform.pausedMs == 2500);
        CHECK(platform.steps == up);
    }
    SECTION("no handshake in time: the tunnel and its end go again, under the lock") {
        FakePlatform platform;
        platform.handshakes = {false};
        CHECK(connectTunnel(platform, "[Interface]", 3, 0) == kExitNoHandshake);
        CHECK(platform.handshakeQueries == 6);
        // The wait ran without the lock, so it is taken again before anything is removed.
        CHECK(platform.steps == plus(up, {"lock", "remove", "cancel", "unlock"}));
    }
    SECTION("a tunnel taken down meanwhile answers 10 at once and is left alone") {
        FakePlatform platform;
        // The first state answers the wait for the service and the rest belong to the handshake
        // wait, where the 0 ends it after two looks instead of the 180 that 90 seconds allow.
        platform.states = {2, 2, 2, 0};
        platform.handshakes = {false};
        CHECK(connectTunnel(platform, "[Interface]", 90, 0) == kExitNoHandshake);
        CHECK(platform.handshakeQueries == 2);
        CHECK(platform.steps == up);
    }
}

TEST_CASE("disconnect and remove") {
    auto deleteConfig = GENERATE(false, true);
    FakePlatform platform;
    disconnectTunnel(platform, deleteConfig);
    // The session end is cancelled on both paths; only the deletion of the configuration depends
    // on the argument, and it happens before the unlock.
    CHECK(platform.steps == (deleteConfig ? Steps{"lock", "remove", "cancel", "delete", "unlock"}
                                          : Steps{"lock", "remove", "cancel", "unlock"}));
}
