#include "settings_codec.h"

#include <cstdint>

namespace tavovpn::settings {
namespace {

constexpr std::string_view kMagic = "TavoVPN settings 1\n";

void putLength(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    }
}

bool takeText(std::string_view& in, std::string& out) {
    if (in.size() < 4) {
        return false;
    }
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    in.remove_prefix(4);
    if (n > in.size()) {
        return false;
    }
    out.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

} // namespace

std::string encodeSettings(const std::map<std::string, std::string>& values) {
    std::string out(kMagic);
    putLength(out, values.size());
    for (const auto& [key, value] : values) {
        putLength(out, key.size());
        out += key;
        putLength(out, value.size());
        out += value;
    }
    return out;
}

std::optional<std::map<std::string, std::string>> decodeSettings(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    bytes.remove_prefix(kMagic.size());
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i) {
        count |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    bytes.remove_prefix(4);
    std::map<std::string, std::string> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!takeText(bytes, key) || !takeText(bytes, value) || values.count(key)) {
            return std::nullopt;
        }
        values.emplace(std::move(key), std::move(value));
    }
    if (!bytes.empty()) {
        return std::nullopt;
    }
    return values;
}

} // namespace tavovpn::settings
