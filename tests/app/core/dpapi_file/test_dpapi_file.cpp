// The DPAPI settings file under Wine: kept between instances, encrypted on disk, replaced
// atomically.
#include <catch2/catch.hpp>

#include "dpapi_settings_file.h"

#include <windows.h>

using namespace tavovpn::settings;

namespace {

std::string readAll(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    std::string text;
    if (f == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(f);
    return text;
}

void writeAll(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    REQUIRE(f != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

// A fresh settings file in the real per-user place.
struct FreshFile {
    std::wstring path = DpapiSettingsFile::defaultPath();
    FreshFile() {
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".new").c_str());
    }
    ~FreshFile() {
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".new").c_str());
    }
};

} // namespace

TEST_CASE("settings are kept in the user's application-data folder") {
    FreshFile fresh;
    CHECK(fresh.path.find(L"\\TavoVPN\\settings.dat") != std::wstring::npos);

    DpapiSettingsFile store(fresh.path);
    CHECK_FALSE(store.read("theme")); // no file yet
    store.write("theme", "dark");
    store.write("token", "secret-token-8f3a");
    store.write("jina", "Asha \xe2\x9c\x93");
    store.write("theme", "light");

    DpapiSettingsFile again(fresh.path);
    CHECK(again.read("theme") == std::string("light"));
    CHECK(again.read("token") == std::string("secret-token-8f3a"));
    CHECK(again.read("jina") == std::string("Asha \xe2\x9c\x93"));
    again.remove("token");
    again.remove("never-written");
    CHECK_FALSE(store.read("token"));
    CHECK(store.read("theme") == std::string("light"));

    // Nothing is on disk in the clear.
    std::string disk = readAll(fresh.path);
    CHECK_FALSE(disk.empty());
    CHECK(disk.find("light") == std::string::npos);
    CHECK(disk.find("theme") == std::string::npos);
}

TEST_CASE("a save interrupted before the swap leaves the old settings") {
    FreshFile fresh;
    DpapiSettingsFile store(fresh.path);
    store.write("language", "sw");
    // What a crash mid-write leaves behind: a partial new file beside the old one.
    writeAll(fresh.path + L".new", "partial");
    CHECK(store.read("language") == std::string("sw"));
    store.write("language", "en");
    CHECK(DpapiSettingsFile(fresh.path).read("language") == std::string("en"));
    CHECK(GetFileAttributesW((fresh.path + L".new").c_str()) == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("a damaged or foreign file is an error, not empty settings") {
    FreshFile fresh;
    DpapiSettingsFile store(fresh.path);
    store.write("theme", "dark");
    std::string blob = readAll(fresh.path);
    writeAll(fresh.path, blob.substr(0, blob.size() - 8));
    CHECK_THROWS_AS(store.read("theme"), DpapiSettingsError);
    CHECK_THROWS_AS(store.write("theme", "light"), DpapiSettingsError);

    writeAll(fresh.path, "plain text settings");
    CHECK_THROWS_AS(store.read("theme"), DpapiSettingsError);
}

TEST_CASE("an unwritable place is an error") {
    DpapiSettingsFile store(L"C:\\TavoVPN-settings-test\\file-as-folder\\settings.dat");
    CreateDirectoryW(L"C:\\TavoVPN-settings-test", nullptr);
    writeAll(L"C:\\TavoVPN-settings-test\\file-as-folder", "x");
    CHECK_THROWS_AS(store.write("theme", "dark"), DpapiSettingsError);
    DeleteFileW(L"C:\\TavoVPN-settings-test\\file-as-folder");
    RemoveDirectoryW(L"C:\\TavoVPN-settings-test");
}
