// Fuzzes the configuration check: no crash, and an accepted text's normalised form holds only
// printable ASCII, allowed settings and headers, and is accepted again unchanged.
#include "core/config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto normalised = tavovpn::helper::validateConfig(text);
    if (!normalised) {
        return 0;
    }
    for (char c : *normalised) {
        if (c != '\n' && (c < 32 || c > 126)) {
            std::abort();
        }
    }
    // Every line is a header, the blank line before a peer, or an allowed key with " = ".
    static const char* const keys[] = {"PrivateKey", "Address",   "DNS",
                                       "MTU",        "PublicKey", "PresharedKey",
                                       "AllowedIPs", "Endpoint",  "PersistentKeepalive"};
    std::string_view rest = *normalised;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            std::abort(); // the last line ends in LF too
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.empty() || line == "[Interface]" || line == "[Peer]") {
            continue;
        }
        bool known = false;
        for (const char* key : keys) {
            std::string_view k = key;
            known = known || (line.substr(0, k.size()) == k && line.substr(k.size(), 3) == " = ");
        }
        if (!known) {
            std::abort();
        }
    }
    auto again = tavovpn::helper::validateConfig(*normalised);
    if (normalised->size() <= tavovpn::helper::kMaxConfigBytes && again != normalised) {
        std::abort();
    }
    return 0;
}
