#pragma once

namespace tavovpn::host {

// The main window's outer size (frame and title bar included) when it opens, and the smallest
// outer size it can be dragged to, in logical pixels (1/96 inch). The content is smaller by the
// frame.
inline constexpr int kWindowWidth = 1040;
inline constexpr int kWindowHeight = 760;
inline constexpr int kMinWindowWidth = 900;
inline constexpr int kMinWindowHeight = 640;

struct Origin {
    int x = 0;
    int y = 0;
    bool operator==(const Origin&) const = default;
};

// Where the main window opens on a primary screen of the given logical size: centred, 20 pixels
// above the middle, when the screen leaves room for it; at the edge otherwise.
Origin windowOrigin(int logicalScreenWidth, int logicalScreenHeight);

// The same for a primary screen of the given physical size at the given DPI.
Origin windowOrigin(int screenWidth, int screenHeight, int dpi);

struct ScreenMetrics {
    int width = 0; // physical pixels
    int height = 0;
    int dpi = 96;
    bool operator==(const ScreenMetrics&) const = default;
};

// Logical pixels to physical ones at a DPI, as Windows scales them.
int toPhysical(int logical, int dpi);

#ifdef _WIN32
// Where the primary screen's size and the system DPI come from: the system itself unless a
// test stands in for it. `systemDpi` answers 0 when it cannot tell.
struct SystemScreen {
    int (*metric)(int index);
    int (*systemDpi)();
    static SystemScreen real();
};

ScreenMetrics primaryScreen(const SystemScreen& system = SystemScreen::real());
// The origin for this computer's primary screen and system DPI.
Origin primaryScreenWindowOrigin(const SystemScreen& system = SystemScreen::real());
#endif

} // namespace tavovpn::host
