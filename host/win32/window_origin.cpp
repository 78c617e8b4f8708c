/*
 * Computes where the window opens in logical pixels: a physical screen size is first scaled down
 * by its DPI, then the window is placed on the result. The system's figures come in through a pair
 * of function pointers, so the arithmetic does not depend on the real screen.
 */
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
    // The 60 spare pixels keep the lifted window below the top edge: a height of 821 gives 61 / 2
    // - 20 = 10, while 820 gives 0.
    origin.y = height > kWindowHeight + 60 ? (height - kWindowHeight) / 2 - 20 : 0;
    return origin;
}

Origin windowOrigin(int screenWidth, int screenHeight, int dpi) {
    if (dpi <= 0) {
        dpi = 96;
    }
    // Multiplying before dividing keeps the rounding loss under one pixel: 2560 by 1440 at 144 DPI
    // becomes 1706 by 960, and the origin is 333, 80.
    return windowOrigin(screenWidth * 96 / dpi, screenHeight * 96 / dpi);
}

int toPhysical(int logical, int dpi) {
    return logical * dpi / 96;
}

#ifdef _WIN32
namespace {

int systemMetric(int index) {
    return GetSystemMetrics(index);
}

int screenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return 0;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

SystemScreen SystemScreen::real() {
    return SystemScreen{systemMetric, screenDpi};
}

ScreenMetrics primaryScreen(const SystemScreen& system) {
    ScreenMetrics metrics;
    metrics.width = system.metric(SM_CXSCREEN);
    metrics.height = system.metric(SM_CYSCREEN);
    const int dpi = system.systemDpi();
    metrics.dpi = dpi > 0 ? dpi : 96;
    return metrics;
}

Origin primaryScreenWindowOrigin(const SystemScreen& system) {
    const ScreenMetrics screen = primaryScreen(system);
    return windowOrigin(screen.width, screen.height, screen.dpi);
}
#endif

} // namespace tavovpn::host
