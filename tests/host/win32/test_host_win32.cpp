// The host's Windows pieces under Wine: the theme read from the registry, UI Automation
// notifications and the resources compiled into tavovpn.exe (this test program carries the same
// ones).
#include <catch2/catch.hpp>

#include "arguments.h"
#include "main_window.h"
#include "title_bar_theme.h"
#include "uia_notification.h"
#include "window_origin.h"

#include <windows.h>

#include <string>

using namespace tavovpn::host;

namespace {

const wchar_t* const kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Without a value the entry is deleted, which gives the state of a user who has none; that it may
// already be absent is no error. This writes to the settings of the user running the tests, so
// tests that call it finish by deleting the entry.
void setLightTheme(std::optional<DWORD> value) {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS);
    if (value) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
    } else {
        RegDeleteValueW(key, L"AppsUseLightTheme");
    }
    RegCloseKey(key);
}

// Reads the file of the running test program. The block name in the query must match the one in
// the resource, or each string comes back as "(missing)", which then shows in the failed check.
std::wstring versionString(const std::wstring& name) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    REQUIRE(size > 0);
    std::string data(size, '\0');
    REQUIRE(GetFileVersionInfoW(path, 0, size, data.data()));
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring query = L"\\StringFileInfo\\040904b0\\" + name;
    if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return L"(missing)";
    }
    // The reported length includes the terminating null: "TavoVPN" is reported as 8 and gives 7
    // characters. A length of 0 is left alone, as taking one off would wrap round.
    return std::wstring(value, length ? length - 1 : 0);
}

// A null module means the running program. The text is built from the resource's size, so binary
// data with nulls inside, such as an icon group, arrives whole. Resource memory belongs to the
// module and is not freed.
std::string resourceText(LPCWSTR type, LPCWSTR name) {
    HRSRC resource = FindResourceW(nullptr, name, type);
    REQUIRE(resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(nullptr, resource));
}

} // namespace

// Goes through the three states of the setting: 0 asks for dark, 1 for light, and a missing entry
// must give neither a reading nor a dark title bar.
TEST_CASE("the title-bar theme is read from the user's settings") {
    // A message-only window: Wine without a display gives no top-level ones.
    HWND window = CreateWindowExW(0, L"STATIC", L"TavoVPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    REQUIRE(window);
    setLightTheme(0);
    CHECK(readAppsUseLightTheme() == 0u);
    CHECK(applyTitleBarTheme(window) == true);
    setLightTheme(1);
    CHECK(applyTitleBarTheme(window) == false);
    setLightTheme(std::nullopt);
    CHECK_FALSE(readAppsUseLightTheme());
    CHECK_FALSE(applyTitleBarTheme(window));
    DestroyWindow(window);
}

// Windows passes the name of the changed setting as a pointer in lParam. The name must match in
// full, so "ImmersiveColorSetX" and a null pointer both count as some other change.
TEST_CASE("a light/dark switch re-themes the title bar at once") {
    struct Case {
        UINT message;
        const wchar_t* setting;
        bool rethemed;
    };
    // GENERATE runs the whole test case once for each row, so each row gets a window of its own.
    auto c = GENERATE(values<Case>({
        {WM_SETTINGCHANGE, L"ImmersiveColorSet", true},
        {WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, true},
        {WM_SETTINGCHANGE, L"intl", false},
        {WM_SETTINGCHANGE, L"ImmersiveColorSetX", false},
        {WM_SETTINGCHANGE, nullptr, false},
        {WM_SIZE, nullptr, false},
    }));
    CAPTURE(c.message, c.rethemed);
    HWND window = CreateWindowExW(0, L"STATIC", L"TavoVPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    REQUIRE(window);
    const auto lParam = reinterpret_cast<LPARAM>(c.setting);
    // Both settings are tried, so an answer that is fixed, rather than read from the registry,
    // fails one of the two rounds.
    for (DWORD light : {0u, 1u}) {
        setLightTheme(light);
        const MessageAnswer answer = handleWindowMessage(window, c.message, 0, lParam);
        // The toolkit follows these messages too.
        CHECK_FALSE(answer.handled);
        if (c.rethemed) {
            CHECK(answer.darkTitleBar == (light == 0));
        } else {
            // In the round with light = 0 a re-theme would answer true, so this check shows that
            // the message was left alone.
            CHECK_FALSE(answer.darkTitleBar);
        }
    }
    // Takes the entry away again, so later tests do not inherit the last value.
    setLightTheme(std::nullopt);
    DestroyWindow(window);
}

// The handler edits the structure that lParam points to. The minimum starts at 100 x 100 so that a
// change shows, and the maximum has to come back untouched. At 96 DPI logical and physical pixels
// are the same, which is why 900 and 640 can be compared directly.
TEST_CASE("the window cannot be dragged smaller than the minimum outer size") {
    HWND window = CreateWindowExW(0, L"STATIC", L"TavoVPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    REQUIRE(window);
    REQUIRE(GetDpiForWindow(window) == 96); // Wine's default; the scaling is tested natively
    MINMAXINFO info{};
    info.ptMinTrackSize = {100, 100};
    info.ptMaxTrackSize = {5000, 4000};
    const MessageAnswer answer =
        handleWindowMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    CHECK(answer.handled);
    // Zero is the answer Windows expects from a window that has handled this message.
    CHECK(answer.result == 0);
    CHECK(info.ptMinTrackSize.x == 900);
    CHECK(info.ptMinTrackSize.y == 640);
    CHECK(info.ptMaxTrackSize.x == 5000);
    CHECK(info.ptMaxTrackSize.y == 4000);
    DestroyWindow(window);
}

// The expected values follow the Windows quoting rules. In a\\"b c" the two backslashes before the
// quote become one and the quote opens quoted text, which gives the single argument a\b c; a bare
// "" is an empty argument. An argument that cannot be converted turns empty but keeps its place,
// so the ones after it do not move up.
TEST_CASE("arguments come from the UTF-16 command line as UTF-8") {
    struct Case {
        const wchar_t* commandLine;
        std::vector<std::string> arguments;
    };
    auto c = GENERATE(values<Case>({
        {L"tavovpn.exe", {"tavovpn.exe"}},
        {L"\"C:\\Program Files\\TavoVPN\\tavovpn.exe\" --service-url https://x.example/",
         {"C:\\Program Files\\TavoVPN\\tavovpn.exe", "--service-url", "https://x.example/"}},
        // Beyond the 8-bit code page: Greek, Devanagari, an emoji (a surrogate pair).
        {L"t.exe \u03a9mega \"\u0915 \u0916\" \U0001F600",
         {"t.exe", "\xce\xa9mega", "\xe0\xa4\x95 \xe0\xa4\x96", "\xf0\x9f\x98\x80"}},
        {L"t.exe a\\\\\"b c\" \"\"", {"t.exe", "a\\b c", ""}},
        // A lone surrogate is not UTF-16 text.
        {L"t.exe \xd800x ok", {"t.exe", "", "ok"}},
    }));
    CHECK(splitCommandLine(c.commandLine) == c.arguments);
}

namespace fake_screen {
// Plain functions carry no state of their own, so each case stores its screen here before the
// call.
int width, height, dpi;
int metric(int index) {
    // Any other metric gives -1, so asking for the wrong one spoils the origin and shows up in the
    // check.
    return index == SM_CXSCREEN ? width : index == SM_CYSCREEN ? height : -1;
}
int systemDpi() {
    return dpi;
}
} // namespace fake_screen

// Shows that the values read from the system end up in the right places. For the upright screen,
// (1080 - 1040) / 2 = 20 and (1920 - 800) / 2 = 560; with width and height swapped the result
// would be 440 and 140. A DPI of 0 has to count as 96: (2560 - 1040) / 2 = 760.
TEST_CASE("the primary screen origin reads the screen's width, height and DPI") {
    struct Case {
        int width, height, dpi;
        Origin origin;
    };
    auto c = GENERATE(values<Case>({
        {1920, 1080, 96, {440, 140}},
        {1920, 1080, 144, {120, 0}}, // logical 1280 x 720
        {1080, 1920, 96, {20, 560}}, // upright: width and height are not mixed up
        {2560, 1440, 0, {760, 320}}, // no screen DC: 96 DPI
        {1366, 768, 96, {163, 0}},
    }));
    fake_screen::width = c.width;
    fake_screen::height = c.height;
    fake_screen::dpi = c.dpi;
    CAPTURE(c.width, c.height, c.dpi);
    CHECK(primaryScreenWindowOrigin(SystemScreen{fake_screen::metric, fake_screen::systemDpi}) ==
          c.origin);
}

// The strings are compared exactly, so a new version number has to be entered here as well.
TEST_CASE("version resource") {
    CHECK(versionString(L"ProductName") == L"TavoVPN");
    CHECK(versionString(L"FileDescription") == L"TavoVPN");
    CHECK(versionString(L"InternalName") == L"tavovpn");
    CHECK(versionString(L"OriginalFilename") == L"tavovpn.exe");
    CHECK(versionString(L"FileVersion") == L"1.0.2+3");
    CHECK(versionString(L"ProductVersion") == L"1.0.2+3");
    CHECK(versionString(L"CompanyName") == L"Halvenor");
    CHECK(versionString(L"LegalCopyright").find(L"Halvenor") != std::wstring::npos);
}

TEST_CASE("icon group 101 holds seven sizes") {
#pragma pack(push, 2)
    // These mirror the stored layout, which is packed to 2 bytes: 6 bytes for the header and 14
    // for an entry, so seven sizes take 6 + 7 * 14 = 104. With default packing an entry would be
    // 16 bytes, and those after the first would be read from the wrong place.
    struct GroupHeader {
        WORD reserved, type, count;
    };
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bits;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    std::string group = resourceText(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    REQUIRE(group.size() >= sizeof(GroupHeader));
    auto header = reinterpret_cast<const GroupHeader*>(group.data());
    // The count and the total size are both required before the loop, which keeps it inside the
    // data.
    REQUIRE(header->count == 7);
    REQUIRE(group.size() == sizeof(GroupHeader) + 7 * sizeof(GroupEntry));
    auto entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));
    std::vector<int> sizes;
    for (int i = 0; i < 7; ++i) {
        // The width is a single byte, so 256 is stored as 0.
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        // An entry only describes a picture; the picture itself is a separate resource under this
        // number.
        CHECK(FindResourceW(nullptr, MAKEINTRESOURCEW(entries[i].id), RT_ICON));
    }
    CHECK(sizes == std::vector<int>{16, 20, 24, 32, 48, 64, 256});
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    CHECK(icon);
}

// Asks the window for its icons and measures their bitmaps, so an icon loaded at a fixed size
// fails wherever the window's DPI calls for another.
TEST_CASE("the window shows the program's icon at its DPI's sizes") {
    HWND window = CreateWindowExW(0, L"STATIC", L"TavoVPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    REQUIRE(window);
    REQUIRE(setApplicationIcon(window));
    const UINT dpi = GetDpiForWindow(window);
    struct Case {
        WPARAM which;
        int widthMetric;
    };
    for (Case c : {Case{ICON_BIG, SM_CXICON}, Case{ICON_SMALL, SM_CXSMICON}}) {
        CAPTURE(c.which);
        auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, c.which, 0));
        REQUIRE(icon);
        ICONINFO info{};
        REQUIRE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        // An icon without colour has only a mask. The mask is then twice as high but equally wide,
        // so the width can be compared in both cases.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        CHECK(bitmap.bmWidth == GetSystemMetricsForDpi(c.widthMetric, dpi));
        // GetIconInfo hands out copies of both bitmaps, which the caller has to delete. The icon
        // is not destroyed, because the window still uses it.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    DestroyWindow(window);
}

// Windows looks for a program's manifest under number 1. It is searched as plain text here, so
// even a change of quotes or spacing inside one of these parts fails the test.
TEST_CASE("manifest") {
    std::string manifest = resourceText(RT_MANIFEST, MAKEINTRESOURCEW(1));
    CHECK(manifest.find("level=\"requireAdministrator\"") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

TEST_CASE("a status is handed to UI Automation where the call exists, and never fails the host") {
    // A message-only window: the tests run without a display.
    HWND window = CreateWindowExW(0, L"STATIC", L"TavoVPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    REQUIRE(window);
    {
        // Wine may or may not have the call; whichever, the answer says so and nothing crashes.
        const UiaNotifier notifier;
        // Where the call exists, only Unavailable is ruled out for this first message, as whether
        // it gets through depends on the system. A null window and an empty text, by contrast,
        // must give Failed.
        const UiaSaid said = notifier.say(window, L"Umeunganishwa");
        CAPTURE(notifier.available(), int(said));
        if (notifier.available()) {
            CHECK(said != UiaSaid::Unavailable);
            CHECK(notifier.say(nullptr, L"x") == UiaSaid::Failed);
            CHECK(notifier.say(window, L"") == UiaSaid::Failed);
        } else {
            CHECK(said == UiaSaid::Unavailable);
        }
    }
    {
        // Only System32 is searched: a library that is not there leaves the host mute, not broken.
        const UiaNotifier missing(L"tavovpn-no-such-uia.dll");
        CHECK_FALSE(missing.available());
        CHECK(missing.say(window, L"Umeunganishwa") == UiaSaid::Unavailable);
    }
    DestroyWindow(window);
}
