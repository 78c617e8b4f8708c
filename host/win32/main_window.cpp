#include "main_window.h"

#ifdef _WIN32
#include "title_bar_theme.h"

#include <cwchar>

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

MessageAnswer handleWindowMessage(HWND window, UINT message, WPARAM, LPARAM lParam) {
    MessageAnswer answer;
    if (isThemeChange(message, lParam)) {
        // The toolkit follows these too, so they stay unhandled.
        answer.darkTitleBar = applyTitleBarTheme(window);
    }
    return answer;
}

} // namespace tavovpn::host
#endif
