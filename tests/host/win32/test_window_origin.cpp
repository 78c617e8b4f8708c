/*
 * Checks the arithmetic for the window's position, its scaling and the title bar's colour without
 * creating a window.
 */
#include <catch2/catch.hpp>

#include "title_bar_theme.h"
#include "window_origin.h"

using namespace tavovpn::host;

TEST_CASE("window origin") {
    struct Case {
        int width, height, dpi;
        Origin origin;
    };
    // Screens go in as physical pixels and origins come out as logical ones, so 2880 x 1620 at 144
    // DPI and 3840 x 2160 at 192 DPI both count as 1920 x 1080: (1920 - 1040) / 2 = 440 and (1080
    // - 800) / 2 = 140. Screens up to 820 high get 0 instead of the centred value.
    auto c = GENERATE(values<Case>({
        {1920, 1080, 96, {440, 140}},
        {1920, 1080, 144, {120, 0}}, // logical 1280 x 720
        {2880, 1620, 144, {440, 140}},
        {3840, 2160, 192, {440, 140}},
        {1366, 768, 96, {163, 0}},
        {1280, 820, 96, {120, 0}}, // 820 high: at the top edge
        {1280, 821, 96, {120, 10}},
        {1280, 822, 96, {120, 11}},
        {1040, 900, 96, {0, 50}}, // exactly as wide as the window
        {1041, 900, 96, {0, 50}}, // (1041 - 1040) / 2 rounds to 0
        {1043, 900, 96, {1, 50}},
        {800, 600, 96, {0, 0}},
        {1920, 1080, 120, {248, 32}}, // logical 1536 x 864
    }));
    CAPTURE(c.width, c.height, c.dpi);
    CHECK(windowOrigin(c.width, c.height, c.dpi) == c.origin);
}

TEST_CASE("logical pixels scale with the DPI") {
    CHECK(toPhysical(1040, 96) == 1040);
    CHECK(toPhysical(1040, 144) == 1560);
    CHECK(toPhysical(760, 144) == 1140);
    CHECK(toPhysical(900, 120) == 1125);
}

TEST_CASE("title bar follows AppsUseLightTheme") {
    CHECK(darkTitleBar(0u) == true);
    CHECK(darkTitleBar(1u) == false);
    CHECK(darkTitleBar(2u) == false);
    CHECK_FALSE(darkTitleBar(std::nullopt));
}
