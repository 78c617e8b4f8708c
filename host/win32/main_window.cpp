#include "main_window.h"

#ifdef _WIN32
#include "resource_ids.h"
#include "title_bar_theme.h"
#include "window_origin.h"

#include <cwchar>
#include <dwmapi.h>

namespace tavovpn::host {

bool isThemeChange(UINT message, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        return true;
    }
    // Switching apps between light and dark broadcasts this setting name.
    const auto* setting = reinterpret_cast<const wchar_t*>(lParam);
    return message == WM_SETTINGCHANGE && setting &&
           std::wcscmp(setting, L"ImmersiveColorSet") == 0;
}

bool setApplicationIcon(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    const auto load = [dpi](int widthMetric, int heightMetric) {
        // Not shared: DPI-specific sizes are not the standard ones. They live as long as the
        // program, whose one main window shows them.
        return static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TAVOVPN_APPLICATION_ICON),
                       IMAGE_ICON, GetSystemMetricsForDpi(widthMetric, dpi),
                       GetSystemMetricsForDpi(heightMetric, dpi), LR_DEFAULTCOLOR));
    };
    HICON bigIcon = load(SM_CXICON, SM_CYICON);
    HICON smallIcon = load(SM_CXSMICON, SM_CYSMICON);
    if (bigIcon) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    }
    if (smallIcon) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
    return bigIcon && smallIcon;
}

bool setCloaked(HWND window, bool cloaked) {
    constexpr DWORD kCloak = 13; // DWMWA_CLOAK
    const BOOL value = cloaked ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, kCloak, &value, sizeof value));
}

MessageAnswer handleWindowMessage(HWND window, UINT message, WPARAM, LPARAM lParam) {
    MessageAnswer answer;
    if (isThemeChange(message, lParam)) {
        // The toolkit follows these too, so they stay unhandled.
        answer.darkTitleBar = applyTitleBarTheme(window);
    } else if (message == WM_GETMINMAXINFO) {
        // The smallest outer size, frame included, at the DPI of the monitor the window is on.
        int dpi = static_cast<int>(GetDpiForWindow(window));
        if (dpi <= 0) {
            dpi = 96;
        }
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = toPhysical(kMinWindowWidth, dpi);
        info->ptMinTrackSize.y = toPhysical(kMinWindowHeight, dpi);
        answer.handled = true;
        answer.result = 0;
    }
    return answer;
}

} // namespace tavovpn::host
#endif
