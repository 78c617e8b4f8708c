// What the elevated helper takes from its surroundings: folders Windows reports, the
// machine-wide lock's name, the environment its children get.
#include "win32/wine_support.h"

#include "core/command_line.h"
#include "core/texts.h"

#include <aclapi.h>
#include <sddl.h>

#include <thread>

using namespace wine_test;
using namespace tavovpn::helper::win32;

namespace {

// The owner and access list of a kernel object as SDDL ("" when unreadable).
std::wstring securityOfObject(HANDLE object) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    std::wstring result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(sd);
    return result;
}

} // namespace

TEST_CASE("a folder Windows cannot report is never replaced by the root of the drive") {
    resetMachine();
    const Paths unknown = Paths::from(helperExe(), L"", L"", L"");
    CHECK_FALSE(unknown.complete());
    for (const std::wstring& path :
         {unknown.system, unknown.msiexec, unknown.powerShell, unknown.dataFolder,
          unknown.configFile, unknown.markerFile, unknown.wireguardExe, unknown.wgExe}) {
        CHECK(path.empty());
    }
    CHECK(Paths::forThisComputer().complete());

    // A program planted at the root of the current drive, and in the current folder.
    wchar_t saved[MAX_PATH];
    REQUIRE(GetCurrentDirectoryW(MAX_PATH, saved) > 0);
    REQUIRE(SetCurrentDirectoryW(L"C:\\"));
    const std::wstring planted = L"C:\\msiexec.exe";
    REQUIRE(CopyFileW((fakesFolder() + L"\\msiexec.exe").c_str(), planted.c_str(), FALSE));
    CHECK(runProcess(L"\\msiexec.exe", L"/i x", nullptr, 10000) == -1);
    CHECK(runProcess(L"msiexec.exe", L"/i x", nullptr, 10000) == -1);
    CHECK(installWireGuard(unknown) == tavovpn::helper::kExitWireGuardMissing);
    CHECK(connectTunnel(unknown, sampleNormalised(), 0, 0) == tavovpn::helper::kExitWorkFailed);
    CHECK(calls(planted).empty());
    SetCurrentDirectoryW(saved);
    DeleteFileW(planted.c_str());
    DeleteFileW((planted + L".log").c_str());
}

TEST_CASE("the machine-wide lock is open to SYSTEM and administrators only") {
    MachineLock lock(1000);
    REQUIRE(lock.state() == MachineLock::State::Held);
    HANDLE seen = OpenMutexW(READ_CONTROL, FALSE, L"Global\\TavoVPNHelper");
    REQUIRE(seen);
    const std::wstring security = securityOfObject(seen);
    CloseHandle(seen);
    CAPTURE(utf8(security));
    CHECK(security == L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)");
}

TEST_CASE("a lock someone else made first is never waited for") {
    resetMachine();
    // Made with default security and held, as any user could.
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread squatter([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Global\\TavoVPNHelper");
        SetEvent(taken);
        WaitForSingleObject(release, INFINITE);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    });
    WaitForSingleObject(taken, INFINITE);
    {
        MachineLock lock(60000);
        CHECK(lock.state() == MachineLock::State::Untrusted);
    }
    // The helper itself goes ahead at once instead of waiting out its three minutes.
    CHECK(runHelper(L"disconnect") == 0);
    SetEvent(release);
    squatter.join();
    CloseHandle(taken);
    CloseHandle(release);
}
