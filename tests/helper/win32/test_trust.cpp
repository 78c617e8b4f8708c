// What the elevated helper takes from its surroundings: folders Windows reports.
#include "win32/wine_support.h"

#include "core/command_line.h"
#include "core/texts.h"

using namespace wine_test;
using namespace tavovpn::helper::win32;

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
