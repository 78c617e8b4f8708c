#include "win32/helper_win32.h"

#include "core/command_line.h"
#include "core/texts.h"
#include "core/tunnel.h"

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

namespace {

// The tunnel sequence's steps with WireGuard for Windows and the Task Scheduler.
class WindowsTunnel final : public TunnelPlatform {
public:
    explicit WindowsTunnel(const Paths& paths) : paths_(paths) {}

    bool prepareDataFolder() override { return win32::prepareDataFolder(paths_.dataFolder); }
    int ensureWireGuard() override { return installWireGuard(paths_); }
    void lock() override { lock_.emplace(); }
    void unlock() override { lock_.reset(); }
    void removeTunnel() override { removeTunnelService(paths_); }
    bool writeConfig(const std::string& text) override {
        return writeNewFile(paths_.configFile, text);
    }
    bool startTunnel() override {
        return runProcess(paths_.wireguardExe,
                          wide(installTunnelArguments(utf16(paths_.configFile))), nullptr,
                          kTunnelCommandTimeoutMs) == 0;
    }
    int tunnelState() override { return tunnelServiceState(); }
    bool hasHandshake() override { return win32::hasHandshake(paths_); }
    void scheduleSessionEnd(int seconds) override { win32::scheduleSessionEnd(paths_, seconds); }
    void cancelSessionEnd() override { win32::cancelSessionEnd(paths_); }
    void tunnelRunning() override {
        if (isStorePackage(paths_)) {
            registerCleanupTask(paths_);
        }
    }
    void deleteConfig() override { DeleteFileW(paths_.configFile.c_str()); }
    void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

private:
    const Paths& paths_;
    std::optional<MachineLock> lock_;
};

} // namespace

int connectTunnel(const Paths& paths, const std::string& text, int wait, int end) {
    WindowsTunnel platform(paths);
    return helper::connectTunnel(platform, text, wait, end);
}

void disconnectTunnel(const Paths& paths, bool deleteConfig) {
    WindowsTunnel platform(paths);
    helper::disconnectTunnel(platform, deleteConfig);
}

} // namespace tavovpn::helper::win32
