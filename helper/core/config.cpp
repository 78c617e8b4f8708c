/*
 * Rebuilds a tunnel configuration from an allow list instead of editing the text it was given.
 * validateConfig walks the lines, remembers the current section and asks settingAllowed, which
 * picks the character or range check for the key. Lines that pass are written out again in one
 * fixed form, and a single refused line refuses the whole text.
 */
#include "core/config.h"

#include "core/command_line.h"

#include <algorithm>

namespace tavovpn::helper {
namespace {

constexpr std::size_t kMaxValueLength = 512;

// Counts '\r' as blank, so lines ending in CRLF work. A line of blanks only becomes empty.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Pred> bool allOf(std::string_view s, Pred pred) {
    for (char c : s) {
        if (!pred(c)) {
            return false;
        }
    }
    return true;
}

bool isKey(std::string_view v) {
    // A 32-byte key in Base64: ten full groups give 40 characters, and the last two bytes give
    // three more and one '=', 44 in all.
    if (v.size() != 44 || v[43] != '=') {
        return false;
    }
    return allOf(v.substr(0, 43),
                 [](char c) { return isLetter(c) || isDigit(c) || c == '+' || c == '/'; });
}

bool isAddressList(std::string_view v) {
    return allOf(v, [](char c) {
        return isHexDigit(c) || c == '.' || c == ':' || c == '/' || c == ',' || c == ' ';
    });
}

bool isDnsList(std::string_view v) {
    // Each value ends up as a program argument: one that starts like an option is refused.
    for (std::size_t at = 0; at <= v.size();) {
        const std::size_t comma = std::min(v.find(',', at), v.size());
        const std::size_t first = v.find_first_not_of(' ', at);
        // For a blank entry, first is at or past the comma, or npos, so the comparison also keeps
        // v[first] within the text.
        if (first < comma && v[first] == '-') {
            return false;
        }
        at = comma + 1;
    }
    // A hyphen inside a name, as in "dns-1", is still allowed.
    return allOf(v, [](char c) {
        return isLetter(c) || isDigit(c) || c == '.' || c == ':' || c == '-' || c == ',' ||
               c == ' ';
    });
}

bool isEndpoint(std::string_view v) {
    // The brackets let an IPv6 address with a port through, such as "[::1]:51820".
    return v.find(':') != std::string_view::npos && allOf(v, [](char c) {
               return isLetter(c) || isDigit(c) || c == '.' || c == ':' || c == '-' || c == '[' ||
                      c == ']';
           });
}

bool isNumberIn(std::string_view v, int low, int high) {
    // Signs, blanks and more than six digits are refused here, so "+1280" fails although 1280 is
    // in range.
    auto n = parseSmallNumber(v);
    return n && *n >= low && *n <= high;
}

enum class Section { None, Interface, Peer };

bool settingAllowed(Section section, std::string_view key, std::string_view value) {
    if (section == Section::Interface) {
        if (key == "PrivateKey") {
            return isKey(value);
        }
        if (key == "Address") {
            return isAddressList(value);
        }
        if (key == "DNS") {
            return isDnsList(value);
        }
        if (key == "MTU") {
            return isNumberIn(value, 576, 9000);
        }
        return false;
    }
    // validateConfig refuses settings before the first header, so whatever is not Interface is a
    // peer here.
    if (key == "PublicKey" || key == "PresharedKey") {
        return isKey(value);
    }
    if (key == "AllowedIPs") {
        return isAddressList(value);
    }
    if (key == "Endpoint") {
        return isEndpoint(value);
    }
    if (key == "PersistentKeepalive") {
        return isNumberIn(value, 0, 65535);
    }
    return false;
}

} // namespace

std::optional<std::string> validateConfig(std::string_view text) {
    if (text.empty() || text.size() > kMaxConfigBytes) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size());
    Section section = Section::None;
    bool seenInterface = false;
    bool hasPrivateKey = false;
    int peers = 0;
    bool lastPeerHasPublicKey = false;

    std::size_t start = 0;
    // With "<=", a text ending in '\n' gets one more, empty line, which is skipped. A last line
    // without '\n' sets start to size + 1 and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;

        // Comment lines are dropped from the result. A '#' later in a line belongs to the value,
        // where no check accepts it.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line == "[Interface]") {
            if (seenInterface) {
                return std::nullopt;
            }
            seenInterface = true;
            section = Section::Interface;
            out += "[Interface]\n";
            continue;
        }
        if (line == "[Peer]") {
            // Each new header closes the peer before it, which must have had its public key by
            // then. The last peer has no header after it and is checked after the loop.
            if (!seenInterface || peers == kMaxPeers || (peers > 0 && !lastPeerHasPublicKey)) {
                return std::nullopt;
            }
            ++peers;
            lastPeerHasPublicKey = false;
            section = Section::Peer;
            out += "\n[Peer]\n";
            continue;
        }
        // Splits at the first '=', so the '=' that ends a Base64 key stays in the value.
        std::size_t eq = line.find('=');
        if (section == Section::None || eq == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (value.empty() || value.size() > kMaxValueLength ||
            !settingAllowed(section, key, value)) {
            return std::nullopt;
        }
        if (key == "PrivateKey") {
            hasPrivateKey = true;
        } else if (key == "PublicKey") {
            lastPeerHasPublicKey = true;
        }
        // Built from the trimmed parts: "MTU=1420\r" comes out as "MTU = 1420".
        out.append(key).append(" = ").append(value).append("\n");
    }

    if (!seenInterface || peers == 0 || !hasPrivateKey || !lastPeerHasPublicKey) {
        return std::nullopt;
    }
    return out;
}

} // namespace tavovpn::helper
