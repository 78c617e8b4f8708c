#include <catch2/catch.hpp>

#include "settings_codec.h"

using namespace tavovpn::settings;

TEST_CASE("settings survive encoding") {
    std::map<std::string, std::string> values{
        {"theme", "dark"},
        {"language", "sw"},
        {"empty", ""},
        {"tunnels", std::string("{\"a\":1}\0\n\xff", 11)},
        {"jina", "Habari za asubuhi \xe2\x9c\x93"},
    };
    CHECK(decodeSettings(encodeSettings(values)) == values);
    CHECK(decodeSettings(encodeSettings({})) == std::map<std::string, std::string>{});
}

TEST_CASE("damaged settings are refused, never half read") {
    const std::string good = encodeSettings({{"token", "abc"}, {"theme", "dark"}});
    CHECK_FALSE(decodeSettings(""));
    CHECK_FALSE(decodeSettings("not settings"));
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        CAPTURE(cut);
        CHECK_FALSE(decodeSettings(good.substr(0, cut)));
    }
    CHECK_FALSE(decodeSettings(good + "x"));

    // A length that points past the end.
    std::string huge = good;
    huge[huge.size() - 4 - 3] = '\x7f';
    CHECK_FALSE(decodeSettings(huge));
}
