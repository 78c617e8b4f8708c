/*
 * Checks the command line and, for connect, the configuration on standard input, then either does
 * the work as root or starts the same program through pkexec. The elevated copy goes through
 * helperMain too, so it repeats both checks on what it receives.
 */
#include "linux/helper_linux.h"

#include "core/command_line.h"
#include "core/config.h"

#include <climits>
#include <unistd.h>

namespace tavovpn::helper::linux_side {
namespace {

// Bytes outside ASCII become a unit the command-line check turns into '?'.
std::u16string utf16Units(const std::string& text) {
    // One unit per byte, not per character: a two-byte UTF-8 letter becomes two 0xfffd units.
    std::u16string out;
    for (unsigned char c : text) {
        out.push_back(c < 0x80 ? char16_t(c) : char16_t(0xfffd));
    }
    return out;
}

} // namespace

int relayExitCode(int pkexecStatus) {
    if (pkexecStatus == 126) {
        return kExitUserCancelled;
    }
    if (pkexecStatus == 127) {
        return kExitNotAuthorised;
    }
    // runProcess answers -1 when pkexec could not be started or timed out.
    if (pkexecStatus < 0) {
        return kExitElevationFailed;
    }
    return pkexecStatus;
}

int helperMain(const std::vector<std::string>& arguments, const Paths& paths, bool root) {
    std::vector<std::u16string> units;
    for (const auto& a : arguments) {
        units.push_back(utf16Units(a));
    }
    auto line = parseCommandLine(units);
    // There is no relay pipe here: the elevated copy reads its standard input.
    if (!line || line->hasPipe) {
        return kExitBadCommandLine;
    }
    std::optional<std::string> normalised;
    // Only connect reads standard input, so the other commands never wait for it.
    if (line->command == Command::Connect) {
        auto input = readLimited(0, kMaxConfigBytes);
        if (!input) {
            return kExitConfigRefused;
        }
        normalised = validateConfig(*input);
        if (!normalised) {
            return kExitConfigRefused; // before any prompt
        }
    }

    if (root) {
        switch (line->command) {
        case Command::Connect:
            // The text is present here: a connect without a valid one has already returned.
            return connectTunnel(paths, *normalised, line->handshakeWait, line->sessionEnd);
        case Command::Disconnect:
            disconnectTunnel(paths, false);
            return kExitDone;
        case Command::Remove:
            disconnectTunnel(paths, true);
            return kExitDone;
        }
        return kExitBadCommandLine;
    }

    if (paths.exe.empty() || ::access(paths.pkexec.c_str(), X_OK) != 0) {
        return kExitElevationFailed;
    }
    std::vector<std::string> argv{paths.pkexec, paths.exe};
    // The original bytes are handed on, not the converted units.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string empty;
    // The normalised text is sent, not the raw input. The other commands send an empty text.
    // INT_MAX milliseconds, about 24 days, leaves the user time to answer the prompt.
    int status = runProcess(argv, nullptr, INT_MAX, normalised ? &*normalised : &empty, false);
    return relayExitCode(status);
}

} // namespace tavovpn::helper::linux_side
