#pragma once

namespace tavovpn::host {

inline constexpr int kWindowWidth = 1040; // logical pixels (1/96 inch)
inline constexpr int kWindowHeight = 760;
inline constexpr int kMinWindowWidth = 900;
inline constexpr int kMinWindowHeight = 640;

struct Origin {
    int x = 0;
    int y = 0;
    bool operator==(const Origin&) const = default;
};

// Where the main window opens, in logical pixels, for a primary screen of the given physical
// size at the given DPI: centred, 20 pixels above the middle, when the screen leaves room for
// it; at the edge otherwise.
Origin windowOrigin(int screenWidth, int screenHeight, int dpi);

// Logical pixels to physical ones at a DPI (and back), as Windows scales them.
int toPhysical(int logical, int dpi);

#ifdef _WIN32
// The origin for this computer's primary screen and system DPI.
Origin primaryScreenWindowOrigin();
#endif

} // namespace tavovpn::host
