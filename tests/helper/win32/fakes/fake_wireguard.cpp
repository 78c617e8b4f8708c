// Stands in for WireGuard's wireguard.exe: "/installtunnelservice <file>" registers and starts a
// real service "WireGuardTunnel$TavoVPN" (the fake tunnel service beside this program) and keeps
// a copy of the configuration it was given; "/uninstalltunnelservice TavoVPN" stops and deletes
// it. Control files beside the program change its behaviour for a test.
#include "fake_common.h"

#include <shellapi.h>

namespace {

const wchar_t* const kService = L"WireGuardTunnel$TavoVPN";

int install(const std::wstring& configFile) {
    if (fake::exists(fake::ownFolder() + L"\\install-fails")) {
        return 1;
    }
    CopyFileW(configFile.c_str(), (fake::ownFolder() + L"\\installed.conf").c_str(), FALSE);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return 2;
    }
    std::wstring binary = L"\"" + fake::ownFolder() + L"\\tunnel-service.exe\"";
    SC_HANDLE service =
        CreateServiceW(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    if (!service) {
        CloseServiceHandle(manager);
        return 3;
    }
    // "never-runs": the service is installed but does not start.
    if (!fake::exists(fake::ownFolder() + L"\\never-runs")) {
        StartServiceW(service, 0, nullptr);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}

int uninstall() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return 2;
    }
    SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_ALL_ACCESS);
    if (service) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        for (int i = 0; i < 50; ++i) {
            if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) {
                break;
            }
            Sleep(100);
        }
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return 0;
}

} // namespace

int main() {
    fake::recordCommandLine();
    fake::recordEnvironment();
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    int code = 99;
    if (count == 3 && std::wstring(argv[1]) == L"/installtunnelservice") {
        code = install(argv[2]);
    } else if (count == 3 && std::wstring(argv[1]) == L"/uninstalltunnelservice" &&
               std::wstring(argv[2]) == L"TavoVPN") {
        code = uninstall();
    }
    LocalFree(argv);
    return code;
}
