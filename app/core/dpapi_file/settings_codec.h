#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavovpn::settings {

// The plain form of the settings file before encryption: a magic, then each key and value as a
// 32-bit little-endian length and its UTF-8 bytes. Decoding is strict: anything left over or
// missing refuses the whole text.
std::string encodeSettings(const std::map<std::string, std::string>& values);
std::optional<std::map<std::string, std::string>> decodeSettings(std::string_view bytes);

} // namespace tavovpn::settings
