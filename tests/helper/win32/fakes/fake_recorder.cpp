// Stands in for powershell.exe, schtasks.exe and msiexec.exe: records its command line. As
// msiexec.exe asked to install ("/i"), it copies the WireGuard programs from its payload folder
// into the program-files folder, as the real package would.
#include "fake_common.h"

#include <shlobj.h>

int main() {
    fake::recordCommandLine();
    std::wstring name = fake::ownPath();
    name = name.substr(name.find_last_of(L'\\') + 1);
    std::wstring commandLine = GetCommandLineW();
    if (_wcsicmp(name.c_str(), L"msiexec.exe") == 0 &&
        commandLine.find(L" /i ") != std::wstring::npos) {
        std::wstring payload = fake::ownFolder() + L"\\msiexec-payload";
        PWSTR programFiles = nullptr;
        SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programFiles);
        std::wstring target = std::wstring(programFiles) + L"\\WireGuard";
        CoTaskMemFree(programFiles);
        CreateDirectoryW(target.c_str(), nullptr);
        for (const wchar_t* file : {L"\\wireguard.exe", L"\\wg.exe", L"\\tunnel-service.exe"}) {
            CopyFileW((payload + file).c_str(), (target + file).c_str(), FALSE);
        }
    }
    return fake::requestedExitCode(0);
}
