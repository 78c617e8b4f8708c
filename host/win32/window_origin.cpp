#include "window_origin.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavovpn::host {

Origin windowOrigin(int logicalScreenWidth, int logicalScreenHeight) {
    const int width = logicalScreenWidth;
    const int height = logicalScreenHeight;
    Origin origin;
    origin.x = width > kWindowWidth ? (width - kWindowWidth) / 2 : 0;
    origin.y = height > kWindowHeight + 60 ? (height - kWindowHeight) / 2 - 20 : 0;
    return origin;
}

Origin windowOrigin(int screenWidth, int screenHeight, int dpi) {
    if (dpi <= 0) {
        dpi = 96;
    }
    return windowOrigin(screenWidth * 96 / dpi, screenHeight * 96 / dpi);
}

int toPhysical(int logical, int dpi) {
    return logical * dpi / 96;
}

#ifdef _WIN32
Origin primaryScreenWindowOrigin() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return windowOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), dpi);
}
#endif

} // namespace tavovpn::host
