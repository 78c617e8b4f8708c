// Stands in for powershell.exe, schtasks.exe and msiexec.exe: records its command line. As
// msiexec.exe asked to install ("/i"), it notes in "msiexec.exe.package" whether the package it
// was given could still be changed ("writable") or not ("held"), keeps a copy of it as
// "msiexec.exe.installed", records its environment and current folder, then copies the WireGuard
// programs from its payload folder into the program-files folder, as the real package would.
#include "fake_common.h"

#include <shlobj.h>

int main() {
    fake::recordCommandLine();
    std::wstring name = fake::ownPath();
    name = name.substr(name.find_last_of(L'\\') + 1);
    std::wstring commandLine = GetCommandLineW();
    if (_wcsicmp(name.c_str(), L"msiexec.exe") == 0 &&
        commandLine.find(L" /i ") != std::wstring::npos) {
        const auto open = commandLine.find(L" /i \"") + 5;
        const std::wstring package = commandLine.substr(open, commandLine.find(L'"', open) - open);
        HANDLE change = CreateFileW(package.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        const bool writable = change != INVALID_HANDLE_VALUE;
        CopyFileW(package.c_str(), (fake::ownPath() + L".installed").c_str(), FALSE);
        fake::recordEnvironment();
        if (writable) {
            CloseHandle(change);
        }
        HANDLE note = CreateFileW((fake::ownPath() + L".package").c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(note, writable ? "writable" : "held", writable ? 8 : 4, &written, nullptr);
        CloseHandle(note);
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
