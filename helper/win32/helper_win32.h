#pragma once

// The helper's Win32 side. Everything here runs in the (usually elevated) helper process; the
// functions are declared in one header so the Wine tests can drive them one by one.

#include "core/texts.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavovpn::helper::win32 {

std::wstring wide(std::u16string_view text);
std::u16string utf16(std::wstring_view text);

// Where the helper finds and keeps things on this computer.
struct Paths {
    std::wstring exe;        // the running module
    std::wstring system;     // GetSystemDirectoryW
    std::wstring dataFolder; // program data + "\TavoVPN"
    std::wstring configFile;
    std::wstring markerFile;
    std::wstring wireguardExe; // program files + "\WireGuard\wireguard.exe"
    std::wstring wgExe;
    std::wstring packageFolder; // beside the helper: "\wireguard"
    std::wstring msiexec;
    std::wstring powerShell; // what the clean-up task runs

    static Paths forThisComputer();
    // From the running module and the folders Windows reported (empty when it could not).
    static Paths from(const std::wstring& exe, const std::wstring& system,
                      const std::wstring& programData, const std::wstring& programFiles);
    // True when every folder the elevated work needs is known.
    bool complete() const;
};

// Starts `program` (a full local path, else -1 at once) with `"program" arguments`, no window,
// the system folder as its current folder, and the system's environment only (childEnvironment)
// with the private temporary folder, never the caller's. With `output`, standard
// output and standard error are captured (at most about 64 KiB kept). Reading and waiting together
// are bounded by `timeoutMs`; on time-out the process is terminated and -1 returned. -1 also when
// the process or the pipe cannot be created.
int runProcess(const std::wstring& program, const std::wstring& arguments, std::string* output,
               DWORD timeoutMs);

// The folder children get as TEMP and TMP from now on: a folder only SYSTEM and administrators
// can write to. Until one is set, children get neither variable (Windows then hands them its own
// folder, which only administrators can write to).
void setChildTempFolder(const std::wstring& folder);

// 16 random bytes as 32 hexadecimal digits; nullopt when none could be had.
std::optional<std::wstring> randomHex();

// Replaces `path` with a new file holding exactly `bytes`.
bool writeNewFile(const std::wstring& path, std::string_view bytes);

bool isElevated();

// A function of a DLL in the system folder, loaded on first use from there and nowhere else
// (bcrypt, wintrust and crypt32 are not among Windows' known DLLs: loaded the usual way they
// would come from the helper's own folder first). nullptr when it cannot be had.
FARPROC systemFunction(const wchar_t* dll, const char* name);
template <typename F> F systemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(systemFunction(dll, name)));
}

// The machine-wide lock that serialises tunnel changes. Only SYSTEM and administrators may open
// it; one that exists under its name but was made by anyone else is never waited for. A lock
// that cannot be had (not created, someone else's, or not free within its bound) does not stop
// the change.
class MachineLock {
public:
    enum class State { Held, NotCreated, Untrusted, TimedOut };
    explicit MachineLock(DWORD timeoutMs = kLockTimeoutMs);
    ~MachineLock();
    void release();
    bool owned() const { return state_ == State::Held; }
    State state() const { return state_; }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
    State state_ = State::NotCreated;
};

// Reads a handle to its end in 4096-byte pieces. nullopt when more than `limit` bytes arrive.
std::optional<std::string> readLimited(HANDLE handle, std::size_t limit);
// The configuration from standard input (missing input is empty input).
std::optional<std::string> readStandardInput();
// The configuration from the relay pipe; nullopt when the name is invalid, the pipe cannot be
// opened, or the text is too long.
std::optional<std::string> readRelayPipe(const std::u16string& pipeName);

// The relay pipe: first and only instance, outbound, overlapped, local clients only, open to
// LocalSystem and Administrators. INVALID_HANDLE_VALUE on failure.
HANDLE createRelayPipe(const std::wstring& name);
// A fresh random pipe name; nullopt when no random bytes could be had.
std::optional<std::wstring> randomPipeName();
// Runs `exePath` elevated with the arguments and hands over `text` through a private pipe;
// returns the elevated copy's exit code or one of 1223, 5, 6.
int elevateAndRelay(const std::wstring& exePath, const std::vector<std::u16string>& arguments,
                    const std::optional<std::string>& text);

// WireGuard for Windows installation.
bool isRegularFile(const std::wstring& path);
// The candidate packages in the package folder (names only: nothing about them is trusted yet).
std::vector<std::wstring> findPackages(const std::wstring& packageFolder);
// The ProductVersion of an installer package, read through msi.dll from the system folder.
std::optional<Version> packageVersion(const std::wstring& package);
// The product version of the installed wireguard.exe; nullopt when there is none or it has none.
std::optional<Version> installedWireGuardVersion(const Paths& paths);
// Checks `file`, through `handle` when one is given (the file then cannot change between the
// check and its use while the handle denies writes).
bool isSignedByWireGuard(const std::wstring& file, HANDLE handle = nullptr);
// Installs WireGuard when wireguard.exe or wg.exe is missing: the newest package that is signed
// by WireGuard, at least kMinimumWireGuardVersion and newer than an installed wireguard.exe.
int installWireGuard(const Paths& paths);

// Tunnel work.
// Makes the data folder ours (an existing one is used only when it is a real folder owned by
// Administrators or SYSTEM; anything else is moved aside) with the children's private temporary
// folder in it, and returns it. When what stands there cannot be moved aside, a new folder
// "<data folder>-<32 hex digits>" is used instead. nullopt when neither can be had.
std::optional<std::wstring> prepareDataFolder(const std::wstring& dataFolder);
// The checked data folder's temporary folder for the children from now on; false when the data
// folder or its temporary folder does not pass the check.
bool useCheckedTemp(const std::wstring& dataFolder);
// Deletes the configuration (never what a link there points to) from the data folder when that
// passes the check, else moves a real folder standing there aside and leaves a link or a file
// alone; and deletes it from earlier new-name folders that pass the check.
void removeConfig(const std::wstring& dataFolder);
int tunnelServiceState();
void removeTunnelService(const Paths& paths);
bool hasHandshake(const Paths& paths);
int connectTunnel(const Paths& paths, const std::string& text, int wait, int end);
void disconnectTunnel(const Paths& paths, bool deleteConfig);

// Scheduled tasks, through the Task Scheduler's COM interface. Results are not looked at.
void scheduleSessionEnd(const Paths& paths, int seconds);
void cancelSessionEnd(const Paths& paths);
void registerCleanupTask(const Paths& paths);
void removeTask(std::u16string_view name);
// True when the Task Scheduler holds a task of that name.
bool taskExists(std::u16string_view name);
bool isStorePackage(const Paths& paths);

// The whole program: arguments without the program name; returns the exit code.
int helperMain(const std::vector<std::u16string>& arguments);

} // namespace tavovpn::helper::win32
