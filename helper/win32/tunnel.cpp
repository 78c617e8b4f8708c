#include "win32/helper_win32.h"

#include "core/command_line.h"
#include "core/texts.h"

#include <aclapi.h>
#include <sddl.h>

namespace tavovpn::helper::win32 {
namespace {

struct LocalSd {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ~LocalSd() { LocalFree(sd); }
};

bool ownerIsTrusted(HANDLE folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    bool trusted = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                             IsWellKnownSid(owner, WinLocalSystemSid));
    LocalFree(sd);
    return trusted;
}

// Applies the protected access list to a folder that exists, is a real folder and is owned by
// Administrators or LocalSystem. The checks and the change go through one handle opened without
// following links, so the object checked is the object changed.
std::optional<bool> protectExistingFolder(const std::wstring& path, PACL dacl) {
    HANDLE folder =
        CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    std::optional<bool> result;
    if (GetFileInformationByHandle(folder, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && ownerIsTrusted(folder)) {
        result = SetSecurityInfo(folder, SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }
    CloseHandle(folder);
    return result;
}

} // namespace

bool prepareDataFolder(const std::wstring& dataFolder) {
    LocalSd security;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide(kDataFolderSddl).c_str(), SDDL_REVISION_1, &security.sd, nullptr)) {
        return false;
    }
    if (GetFileAttributesW(dataFolder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(security.sd, &present, &dacl, &defaulted);
        if (auto applied = protectExistingFolder(dataFolder, dacl)) {
            return *applied;
        }
        // Anything else under that name (a file, a link, a folder of someone else) was not made
        // by us: keep it, but out of the way.
        std::wstring aside =
            dataFolder + wide(kUntrustedSuffix) + std::to_wstring(GetTickCount64());
        if (!MoveFileExW(dataFolder.c_str(), aside.c_str(), 0)) {
            return false;
        }
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, security.sd, FALSE};
    return CreateDirectoryW(dataFolder.c_str(), &sa) != 0;
}

int tunnelServiceState() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        return 0;
    }
    int state = 0;
    SC_HANDLE service =
        OpenServiceW(manager, wide(kTunnelServiceName).c_str(), SERVICE_QUERY_STATUS);
    if (service) {
        SERVICE_STATUS status{};
        state = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING
                    ? 2
                    : 1;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

void removeTunnelService(const Paths& paths) {
    if (tunnelServiceState() == 0) {
        return;
    }
    runProcess(paths.wireguardExe, wide(kUninstallTunnelArguments), nullptr,
               kTunnelCommandTimeoutMs);
    for (int i = 0; i < 30; ++i) {
        if (tunnelServiceState() == 0) {
            return;
        }
        Sleep(500);
    }
}

bool hasHandshake(const Paths& paths) {
    std::string output;
    return runProcess(paths.wgExe, wide(kHandshakeArguments), &output, kHandshakeTimeoutMs) == 0 &&
           hasHandshakeInOutput(output);
}

int connectTunnel(const Paths& paths, const std::string& text, int wait, int end) {
    if (!prepareDataFolder(paths.dataFolder)) {
        return kExitWorkFailed;
    }
    if (int installed = installWireGuard(paths); installed != kExitDone) {
        return installed;
    }
    {
        MachineLock lock;
        // A running tunnel is always replaced, never changed in place.
        removeTunnelService(paths);
        if (!writeNewFile(paths.configFile, text)) {
            return kExitWorkFailed;
        }
        if (runProcess(paths.wireguardExe, wide(installTunnelArguments(utf16(paths.configFile))),
                       nullptr, kTunnelCommandTimeoutMs) != 0) {
            return kExitWorkFailed;
        }
        bool running = false;
        for (int i = 0; i <= 30 && !running; ++i) {
            if (i > 0) {
                Sleep(500);
            }
            running = tunnelServiceState() == 2;
        }
        if (!running) {
            removeTunnelService(paths);
            return kExitWorkFailed;
        }
        if (end > 0) {
            scheduleSessionEnd(paths, end);
        } else {
            cancelSessionEnd(paths);
        }
        if (isStorePackage(paths)) {
            registerCleanupTask(paths);
        }
    }

    if (wait == 0) {
        return kExitDone;
    }
    // The wait runs outside the lock so a "disconnect" can still take the tunnel down.
    for (int i = 0; i < 2 * wait; ++i) {
        if (tunnelServiceState() != 2) {
            return kExitNoHandshake;
        }
        if (hasHandshake(paths)) {
            return kExitDone;
        }
        Sleep(500);
    }
    MachineLock lock;
    removeTunnelService(paths);
    cancelSessionEnd(paths);
    return kExitNoHandshake;
}

void disconnectTunnel(const Paths& paths, bool deleteConfig) {
    MachineLock lock;
    removeTunnelService(paths);
    cancelSessionEnd(paths);
    if (deleteConfig) {
        DeleteFileW(paths.configFile.c_str());
    }
}

} // namespace tavovpn::helper::win32
