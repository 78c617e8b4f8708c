#pragma once

// What the host adds to the toolkit's handling of its main window on Windows.

#ifdef _WIN32
#include <windows.h>

#include <optional>

namespace tavovpn::host {

struct MessageAnswer {
    bool handled = false; // the toolkit must not see the message; `result` is the answer
    LRESULT result = 0;
    std::optional<bool> darkTitleBar; // the title bar was themed again: dark or light
};

// Whether a message says that the user's light/dark app setting or the window colours may have
// changed.
bool isThemeChange(UINT message, LPARAM lParam);

// Sets the program's icon (group 101) on the window, for its title bar and the taskbar, at the
// sizes for the window's DPI. The toolkit looks only for a resource of another name.
bool setApplicationIcon(HWND window);

// Cloaks or uncloaks the window: a cloaked window is shown and draws, but the desktop does not
// compose it, so it can be shown before its first frame and appear with it. False when the
// desktop window manager refuses.
bool setCloaked(HWND window, bool cloaked);

// Offered every message of the main window before the toolkit handles it: a theme change themes
// the title bar again; the minimum-size query is answered with the outer minimum size.
MessageAnswer handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace tavovpn::host
#endif
