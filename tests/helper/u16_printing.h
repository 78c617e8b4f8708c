#pragma once

#include <catch2/catch.hpp>

#include <string>

// Readable failure messages for UTF-16 texts: ASCII as is, everything else as \uXXXX.
namespace Catch {
template <> struct StringMaker<std::u16string> {
    static std::string convert(const std::u16string& s) {
        std::string out = "u\"";
        for (char16_t c : s) {
            if (c >= 32 && c < 127) {
                out.push_back(static_cast<char>(c));
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            }
        }
        return out + "\"";
    }
};
} // namespace Catch
