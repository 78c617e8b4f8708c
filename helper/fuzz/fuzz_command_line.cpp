// Fuzzes the command-line parser with arbitrary UTF-16 arguments (NUL-separated units): no
// crash, and whatever it accepts is within bounds and parses the same again from its own
// argument list.
#include "core/command_line.h"
#include "core/texts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tavovpn::helper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> arguments(1);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t unit;
        std::memcpy(&unit, data + i, 2);
        if (unit == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(unit);
        }
    }
    auto line = parseCommandLine(arguments);
    isValidPipeName(arguments.back());
    if (!line) {
        return 0;
    }
    if (line->handshakeWait < 0 || line->handshakeWait > kMaxHandshakeWait ||
        line->sessionEnd < 0 || line->sessionEnd > kMaxSessionEnd) {
        std::abort();
    }
    auto again = parseCommandLine(line->arguments);
    if (!again || again->command != line->command || again->handshakeWait != line->handshakeWait ||
        again->sessionEnd != line->sessionEnd || again->hasPipe) {
        std::abort();
    }
    relayParameters(line->arguments, line->pipeName);
    return 0;
}
