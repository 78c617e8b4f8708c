#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavovpn::helper {

// Exit codes: the helper's whole answer to its caller.
enum ExitCode : int {
    kExitDone = 0,
    kExitBadCommandLine = 2,
    kExitConfigRefused = 3,
    kExitWireGuardMissing = 4,
    kExitWorkFailed = 5,
    kExitElevationFailed = 6,
    // Linux only: the configuration names DNS servers and neither systemd-resolved nor
    // resolvconf can apply them, so names would be resolved outside the tunnel.
    kExitDnsUnavailable = 7,
    // Linux only: pkexec could not ask (no authentication agent) or the user may not do this.
    // Told apart from the user's refusal, which a retry would not change.
    kExitNotAuthorised = 8,
    kExitNoHandshake = 10,
    kExitUserCancelled = 1223,
};

enum class Command { Connect, Disconnect, Remove };

inline constexpr int kMaxHandshakeWait = 90;
inline constexpr int kMaxSessionEnd = 86400;

struct CommandLine {
    Command command = Command::Disconnect;
    int handshakeWait = 0; // seconds, "connect" only
    int sessionEnd = 0;    // seconds, "connect" only
    bool hasPipe = false;
    std::u16string pipeName;
    // The arguments without the pipe option, as an elevated copy must receive them.
    std::vector<std::u16string> arguments;
};

// Reduces UTF-16 text to 8-bit text: every unit outside 1..127 becomes '?'.
std::string toAsciiOrQuestionMarks(std::u16string_view text);

// Parses the arguments (program name already dropped). nullopt means exit code 2.
std::optional<CommandLine> parseCommandLine(const std::vector<std::u16string>& arguments);

// Parses 1 to 6 ASCII digits; nullopt for anything else.
std::optional<int> parseSmallNumber(std::string_view digits);

} // namespace tavovpn::helper
