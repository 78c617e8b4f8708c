#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavovpn::helper {

inline constexpr std::size_t kMaxConfigBytes = 16384;
inline constexpr int kMaxPeers = 8;

// Checks the tunnel configuration text and returns its normalised form, or nullopt when the
// text is refused. Only the settings the client writes are allowed, so nothing in the text can
// make WireGuard run commands or listen on the machine.
std::optional<std::string> validateConfig(std::string_view text);

} // namespace tavovpn::helper
