/*
 * Reads the user's light or dark app setting from the registry, turns it into a decision and hands
 * that to the desktop window manager. An unreadable setting travels through as an empty optional,
 * so the window keeps the title bar it has.
 */
#include "title_bar_theme.h"

#ifdef _WIN32
#include <dwmapi.h>
#endif

namespace tavovpn::host {

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) {
        return std::nullopt;
    }
    return *appsUseLightTheme == 0;
}

#ifdef _WIN32
std::optional<std::uint32_t> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes a value that is not a DWORD fail, so four bytes of room are enough.
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> applyTitleBarTheme(HWND window) {
    auto dark = darkTitleBar(readAppsUseLightTheme());
    if (dark) {
        constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
        BOOL value = *dark ? TRUE : FALSE;
        DwmSetWindowAttribute(window, kImmersiveDarkMode, &value, sizeof value);
    }
    return dark;
}
#endif

} // namespace tavovpn::host
