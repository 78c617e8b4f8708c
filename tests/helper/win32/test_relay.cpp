// The hand-over to an elevated copy. Wine runs every process elevated and lets "runas" start the
// copy directly, so these tests drive the relay function itself against the real helper.
#include "win32/wine_support.h"

#include "core/texts.h"
#include "u16_printing.h"

#include <aclapi.h>
#include <sddl.h>

using namespace wine_test;
using namespace tavovpn::helper::win32;

TEST_CASE("relay pipe names are fresh and well formed") {
    auto a = randomPipeName();
    auto b = randomPipeName();
    REQUIRE(a);
    REQUIRE(b);
    CHECK(*a != *b);
    CHECK(tavovpn::helper::isValidPipeName(utf16(*a)));
    CHECK(a->find_first_of(L"ABCDEF") == std::wstring::npos);
}

TEST_CASE("the relay pipe is a single protected instance") {
    auto name = randomPipeName();
    REQUIRE(name);
    HANDLE pipe = createRelayPipe(*name);
    REQUIRE(pipe != INVALID_HANDLE_VALUE);

    // First and only instance: a second one under the same name is refused.
    HANDLE second = createRelayPipe(*name);
    CHECK(second == INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) {
        CloseHandle(second);
    }

    PSECURITY_DESCRIPTOR sd = nullptr;
    REQUIRE(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &sd) == ERROR_SUCCESS);
    LPWSTR text = nullptr;
    REQUIRE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    std::wstring sddl = text;
    LocalFree(text);
    LocalFree(sd);
    CAPTURE(utf8(sddl));
    CHECK(sddl.rfind(L"D:P", 0) == 0);
    CHECK(sddl.find(L";;;SY)") != std::wstring::npos);
    CHECK(sddl.find(L";;;BA)") != std::wstring::npos);
    CHECK(sddl.find(L";;;WD)") == std::wstring::npos);
    CHECK(sddl.find(L";;;BU)") == std::wstring::npos);
    // The unelevated creator must not keep its owner's implied right to rewrite the list and
    // open the pipe to itself: an owner-rights entry replaces that right with reading only.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR full = nullptr;
    REQUIRE(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &full) == ERROR_SUCCESS);
    REQUIRE(dacl);
    bool ownerRights = false;
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        REQUIRE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        auto ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), WinCreatorOwnerRightsSid)) {
            ownerRights = true;
            CHECK((ace->Mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL | GENERIC_WRITE |
                                GENERIC_READ | FILE_READ_DATA)) == 0);
        }
    }
    LocalFree(full);
    CHECK(ownerRights);

    // A reader gets exactly what is written.
    HANDLE reader = CreateFileW(name->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    REQUIRE(reader != INVALID_HANDLE_VALUE);
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    if (!WriteFile(pipe, "hello", 5, &n, &ov)) {
        REQUIRE(GetLastError() == ERROR_IO_PENDING);
        REQUIRE(GetOverlappedResult(pipe, &ov, &n, TRUE));
    }
    CloseHandle(ov.hEvent);
    CloseHandle(pipe);
    CHECK(readLimited(reader, 16384) == std::string("hello"));
    CloseHandle(reader);
}

TEST_CASE("the elevated copy receives the configuration through the pipe") {
    resetMachine();
    CHECK(elevateAndRelay(helperExe(), {u"connect", u"0", u"0"}, sampleNormalised()) == 0);
    CHECK(tunnelServiceState() == 2);
    CHECK(readFile(paths().configFile) == sampleNormalised());
    // The copy's own refusal travels back unchanged.
    CHECK(elevateAndRelay(helperExe(), {u"connect", u"0", u"0"}, std::string("[Peer]\n")) == 3);
    CHECK(elevateAndRelay(helperExe(), {u"remove"}, std::nullopt) == 0);
    CHECK(tunnelServiceState() == 0);
    CHECK(elevateAndRelay(helperExe(), {u"bogus"}, std::nullopt) == 2);
}

TEST_CASE("a copy that ends without opening the pipe is noticed at once") {
    resetMachine();
    // An elevated "disconnect" ignores the pipe: the relay must not wait out its minute.
    ULONGLONG start = GetTickCount64();
    CHECK(elevateAndRelay(helperExe(), {u"disconnect"}, sampleNormalised()) == 0);
    CHECK(GetTickCount64() - start < 30000);
}

TEST_CASE("a copy that cannot be started gives 6") {
    CHECK(elevateAndRelay(binFolder() + L"\\missing-helper.exe", {u"disconnect"}, std::nullopt) ==
          6);
}

TEST_CASE("an elevated helper refuses bad relay pipe names with 3") {
    resetMachine();
    auto name =
        GENERATE(as<std::wstring>{}, L"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcde",
                 L"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef0",
                 L"\\\\.\\pipe\\Other-0123456789abcdef0123456789abcdef",
                 L"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef");
    // The last name is well formed but nobody created it.
    CHECK(runHelper(L"connect 0 0 --pipe " + name, sampleConfig()) == 3);
    CHECK(tunnelServiceState() == 0);
}

TEST_CASE("runProcess bounds a child that keeps its output open") {
    // cmd's "ping" waits while holding the pipe; the helper must not wait past the time-out.
    std::string output;
    ULONGLONG start = GetTickCount64();
    int code = runProcess(paths().system + L"\\cmd.exe", L"/c ping -n 30 127.0.0.1", &output, 1500);
    CHECK(code == -1);
    CHECK(GetTickCount64() - start < 10000);

    CHECK(runProcess(paths().system + L"\\cmd.exe", L"/c echo hi& exit 7", &output, 30000) == 7);
    CHECK(output.find("hi") != std::string::npos);
    CHECK(runProcess(binFolder() + L"\\missing.exe", L"", &output, 1000) == -1);
}

TEST_CASE("writeNewFile replaces a file with exactly the bytes") {
    const std::wstring file = binFolder() + L"\\write-new-file.test";
    writeFile(file, "an older and longer content");
    CHECK(writeNewFile(file, std::string("new\r\n", 5)));
    CHECK(readFile(file) == "new\r\n");
    CHECK_FALSE(writeNewFile(binFolder() + L"\\no-such-folder\\x", "x"));
    DeleteFileW(file.c_str());
}
