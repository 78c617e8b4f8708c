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

// Opens `path` when it is a real folder (no reparse point) owned by Administrators or
// LocalSystem, without following links. The handle does not share deletion: while it is open the
// folder cannot be renamed or replaced, so paths through it reach the folder that was checked.
HANDLE openCheckedFolder(const std::wstring& path, DWORD access) {
    // Asked by name as well: not every system reports a link through a handle opened on it.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE folder = CreateFileW(path.c_str(), access | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(folder, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && ownerIsTrusted(folder)) {
        return folder;
    }
    CloseHandle(folder);
    return INVALID_HANDLE_VALUE;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whatever stands under a name we did not make is kept, but out of the way.
bool moveAside(const std::wstring& path) {
    const std::wstring aside = path + wide(kUntrustedSuffix) + std::to_wstring(GetTickCount64());
    return MoveFileExW(path.c_str(), aside.c_str(), 0) != 0;
}

// The children's temporary folder inside the checked data folder (which the caller holds open):
// created with the data folder's access list, or one that is there already and a real folder.
bool preparePrivateTemp(const std::wstring& dataFolder, PSECURITY_DESCRIPTOR sd) {
    const std::wstring temp = dataFolder + wide(kTempFolderName);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    if (!CreateDirectoryW(temp.c_str(), &sa)) {
        HANDLE existing = openCheckedFolder(temp, 0);
        if (existing == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(existing);
    }
    setChildTempFolder(temp);
    return true;
}

// A new data folder under a name no one can have taken first.
std::optional<std::wstring> createFallbackFolder(const std::wstring& dataFolder,
                                                 PSECURITY_DESCRIPTOR sd) {
    const auto hex = randomHex();
    if (!hex) {
        return std::nullopt;
    }
    const std::wstring folder = dataFolder + L"-" + *hex;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    if (!CreateDirectoryW(folder.c_str(), &sa)) {
        return std::nullopt;
    }
    return folder;
}

// The folders an earlier run may have had to use instead of the data folder.
std::vector<std::wstring> fallbackFolders(const std::wstring& dataFolder) {
    std::vector<std::wstring> folders;
    const std::wstring parent = dataFolder.substr(0, dataFolder.find_last_of(L'\\') + 1);
    const std::wstring name = dataFolder.substr(parent.size()) + L"-";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dataFolder + L"-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return folders;
    }
    do {
        const std::wstring entry = found.cFileName;
        if (entry.size() == name.size() + 32 &&
            _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0 &&
            entry.find_first_not_of(L"0123456789abcdef", name.size()) == std::wstring::npos) {
            folders.push_back(parent + entry);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return folders;
}

// Deletes `path` itself: a link is deleted, never what it points to.
void deleteNotFollowing(const std::wstring& path) {
    HANDLE file = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(file);
}

// Deletes the configuration in `folder` when that is a checked folder; false when it is not.
bool deleteConfigIn(const std::wstring& folder) {
    HANDLE held = openCheckedFolder(folder, 0);
    if (held == INVALID_HANDLE_VALUE) {
        return false;
    }
    deleteNotFollowing(folder + wide(kConfigFileName));
    CloseHandle(held);
    return true;
}

} // namespace

std::optional<std::wstring> prepareDataFolder(const std::wstring& dataFolder) {
    LocalSd security;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide(kDataFolderSddl).c_str(), SDDL_REVISION_1, &security.sd, nullptr)) {
        return std::nullopt;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(security.sd, &present, &dacl, &defaulted);

    // An existing folder of ours gets the exact access list again, through the handle that was
    // checked.
    HANDLE held = openCheckedFolder(dataFolder, WRITE_DAC);
    if (held != INVALID_HANDLE_VALUE) {
        const bool ok =
            SetSecurityInfo(held, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS &&
            preparePrivateTemp(dataFolder, security.sd);
        CloseHandle(held);
        return ok ? std::optional(dataFolder) : std::nullopt;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, security.sd, FALSE};
    if (!exists(dataFolder) || moveAside(dataFolder)) {
        if (!CreateDirectoryW(dataFolder.c_str(), &sa)) {
            return std::nullopt;
        }
        if (!preparePrivateTemp(dataFolder, security.sd)) {
            return std::nullopt;
        }
        return dataFolder;
    }
    // What stands there cannot even be moved (someone holds it open without sharing deletion):
    // a fresh folder under a new name serves instead, rather than failing every connection.
    auto fallback = createFallbackFolder(dataFolder, security.sd);
    if (!fallback || !preparePrivateTemp(*fallback, security.sd)) {
        return std::nullopt;
    }
    return fallback;
}

bool useCheckedTemp(const std::wstring& dataFolder) {
    HANDLE held = openCheckedFolder(dataFolder, 0);
    if (held == INVALID_HANDLE_VALUE) {
        return false;
    }
    HANDLE temp = openCheckedFolder(dataFolder + wide(kTempFolderName), 0);
    if (temp != INVALID_HANDLE_VALUE) {
        setChildTempFolder(dataFolder + wide(kTempFolderName));
        CloseHandle(temp);
    }
    CloseHandle(held);
    return temp != INVALID_HANDLE_VALUE;
}

void removeConfig(const std::wstring& dataFolder) {
    // Only through a checked folder: the folder may have been made by a user before we ever
    // made it, as a link to anywhere. A real folder of someone else's is moved aside, as for
    // "connect"; a link or a file is left as it is, as nothing of ours can be behind it.
    if (!deleteConfigIn(dataFolder)) {
        const DWORD attributes = GetFileAttributesW(dataFolder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            moveAside(dataFolder);
        }
    }
    for (const std::wstring& folder : fallbackFolders(dataFolder)) {
        deleteConfigIn(folder);
    }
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

    bool prepareDataFolder() override {
        auto folder = win32::prepareDataFolder(paths_.dataFolder);
        if (!folder) {
            return false;
        }
        paths_.dataFolder = *folder;
        paths_.configFile = *folder + wide(kConfigFileName);
        paths_.markerFile = *folder + wide(kMarkerFileName);
        return true;
    }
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
    void deleteConfig() override { removeConfig(paths_.dataFolder); }
    void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

private:
    Paths paths_;
    std::optional<MachineLock> lock_;
};

} // namespace

int connectTunnel(const Paths& paths, const std::string& text, int wait, int end) {
    WindowsTunnel platform(paths);
    return helper::connectTunnel(platform, text, wait, end);
}

void disconnectTunnel(const Paths& paths, bool deleteConfig) {
    useCheckedTemp(paths.dataFolder);
    WindowsTunnel platform(paths);
    helper::disconnectTunnel(platform, deleteConfig);
}

} // namespace tavovpn::helper::win32
