#pragma once

#include <cstdint>
#include <optional>

namespace tavovpn::host {

// Whether the title bar should be dark, from the user's "AppsUseLightTheme" value: dark for 0,
// light for any other value, no change when the value cannot be read.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

#ifdef _WIN32
} // namespace tavovpn::host

#include <windows.h>

namespace tavovpn::host {

// "AppsUseLightTheme" under the current user's Personalize key, when it can be read.
std::optional<std::uint32_t> readAppsUseLightTheme();

// Applies the theme to the window's title bar (desktop window manager attribute 20); returns
// whether it asked for dark, or nothing when the setting could not be read and nothing changed.
std::optional<bool> applyTitleBarTheme(HWND window);
#endif

} // namespace tavovpn::host
