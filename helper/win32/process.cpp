/*
 * Supplies the groundwork the rest of the helper runs on: the folders Windows reports, child
 * processes, random hex digits, new files, the elevation check, the machine-wide lock and the
 * reading of the configuration. Paths::forThisComputer asks Windows for the folders and hands them
 * to Paths::from, which only joins strings. runProcess builds the child's environment afresh on
 * each call, and that includes the folder last given to setChildTempFolder, so the folder has to
 * be set before the children that should see it are started. Both readers of the configuration end
 * in readLimited with the same limit.
 */
#include "win32/helper_win32.h"

#include "core/config.h"
#include "core/texts.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>

namespace tavovpn::helper::win32 {

// Copies unit by unit, which loses nothing because wchar_t is 16 bits wide on Windows; surrogate
// pairs pass through unchanged, and so do unpaired surrogates.
std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
std::u16string utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

namespace {

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        result = path;
    }
    // Needed after a failure as well; path starts as null, which CoTaskMemFree accepts.
    CoTaskMemFree(path);
    return result; // empty when Windows cannot report it
}

std::wstring moduleFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // GetModuleFileNameW returns the full buffer size when it had to cut the name, so only a
        // smaller count means a whole path. Otherwise the buffer doubles and the call is repeated:
        // 260, 520, 1040 characters and so on.
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring windowsDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    // The system-wide Windows folder; GetWindowsDirectoryW could return a per-user one in a
    // terminal session.
    UINT n = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    // When the buffer is too small the call returns the size it needs, which is above MAX_PATH, so
    // the upper bound rejects a buffer that was never filled.
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring systemDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// Closes its handle at the end of the scope. Null and INVALID_HANDLE_VALUE both count as "nothing
// to close", since Win32 calls differ in which one they return on failure. Copying is disabled
// because two owners would close the same handle twice.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        // Clearing the handle lets runProcess reset the write end early without the destructor
        // closing it a second time.
        h = nullptr;
    }
};

} // namespace

Paths Paths::forThisComputer() {
    return from(moduleFileName(), systemDirectory(), knownFolder(FOLDERID_ProgramData),
                knownFolder(FOLDERID_ProgramFiles));
}

Paths Paths::from(const std::wstring& exe, const std::wstring& system,
                  const std::wstring& programData, const std::wstring& programFiles) {
    // A folder Windows could not report leaves its paths empty: the work that needs them fails
    // instead of looking at the root of the current drive.
    auto under = [](const std::wstring& folder, std::u16string_view tail) {
        return wide(underFolder(utf16(folder), tail));
    };
    Paths p;
    p.exe = exe;
    p.system = under(system, u"");
    p.dataFolder = under(programData, kDataFolderName);
    // The file names are appended without under(), so the empty case has to be caught again here;
    // otherwise the bare file name would become the path.
    if (!p.dataFolder.empty()) {
        p.configFile = p.dataFolder + wide(kConfigFileName);
        p.markerFile = p.dataFolder + wide(kMarkerFileName);
    }
    const std::wstring wireguardFolder = under(programFiles, kWireGuardFolderName);
    if (!wireguardFolder.empty()) {
        p.wireguardExe = wireguardFolder + wide(kWireGuardExeName);
        p.wgExe = wireguardFolder + wide(kWgExeName);
    }
    const auto slash = exe.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        // The cut is made before the backslash, so the appended name has to bring its own:
        // "C:\a\helper.exe" leaves "C:\a". Without a backslash in exe the package folder stays
        // empty.
        p.packageFolder = exe.substr(0, slash) + wide(kPackageFolderName);
    }
    if (!p.system.empty()) {
        p.msiexec = p.system + wide(kMsiexecName);
        p.powerShell = p.system + wide(kPowerShellName);
    }
    return p;
}

// Three tests are enough for most paths because the others are filled in together with them:
// msiexec and powerShell with system, the configuration and marker files with dataFolder, wgExe
// with wireguardExe. exe and packageFolder are not covered.
bool Paths::complete() const {
    return !system.empty() && !dataFolder.empty() && !wireguardExe.empty();
}

namespace {

// Holds the one process-wide value behind setChildTempFolder. It is empty until set and has no
// lock of its own.
std::wstring& childTempFolder() {
    static std::wstring folder;
    return folder;
}

std::wstring childEnvironment() {
    // From what Windows reports, never from the caller's environment.
    return wide(tavovpn::helper::childEnvironment(
        utf16(windowsDirectory()), utf16(systemDirectory()),
        utf16(knownFolder(FOLDERID_ProgramData)), utf16(knownFolder(FOLDERID_ProgramFiles)),
        utf16(childTempFolder())));
}

} // namespace

void setChildTempFolder(const std::wstring& folder) {
    childTempFolder() = folder;
}

int runProcess(const std::wstring& program, const std::wstring& arguments, std::string* output,
               DWORD timeoutMs) {
    // Only programs named by their full path: never the search path, the current folder or the
    // root of the current drive.
    const std::wstring environment = childEnvironment();
    // The caller's current folder may be one the user can write to.
    const std::wstring currentFolder = systemDirectory();
    if (!isFullLocalPath(utf16(program)) || environment.empty() || currentFolder.empty()) {
        return -1;
    }
    // The wait for the exit gets only what the reading left over: with 5000 ms and a start at tick
    // 100000 the deadline is 105000, so output that ends at 103000 leaves 2000 ms. The 64-bit tick
    // count avoids the 49.7-day wrap of the 32-bit one.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // The quotes keep a path with spaces together as the child's first argument. Windows does not
    // search this text for the program, because the path is also passed separately; it must be a
    // writable buffer, as CreateProcessW may change it.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;

    Handle readEnd, writeEnd;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    std::unique_ptr<char[]> attributeBuffer;
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    if (output) {
        // TRUE makes both ends inheritable. The write end has to stay so to be allowed in the
        // handle list; the read end loses the flag just below.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &sa, 0)) {
            return -1;
        }
        readEnd.h = r;
        writeEnd.h = w;
        if (!SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0)) {
            return -1;
        }
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdOutput = writeEnd.h;
        si.StartupInfo.hStdError = writeEnd.h;
        // Only the write end goes to the child, never the helper's own standard input (which
        // carries the configuration) or any other inheritable handle.
        SIZE_T size = 0;
        // This first call is expected to fail; it is made only to learn the size of the list.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeBuffer = std::make_unique<char[]>(size);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.get());
        // The list keeps a pointer to writeEnd.h, not a copy of the handle, so writeEnd must stay
        // in place and open until the process has been created.
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
            !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &writeEnd.h,
                                       sizeof(HANDLE), nullptr, nullptr)) {
            return -1;
        }
        si.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION pi{};
    // Handles are inherited only when output is captured, and then the handle list narrows them to
    // the write end.
    BOOL started = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, output ? TRUE : FALSE, flags,
        const_cast<wchar_t*>(environment.data()), currentFolder.c_str(), &si.StartupInfo, &pi);
    if (si.lpAttributeList) {
        DeleteProcThreadAttributeList(si.lpAttributeList);
    }
    if (!started) {
        return -1;
    }
    Handle process(pi.hProcess);
    CloseHandle(pi.hThread);

    auto timedOut = [&] {
        TerminateProcess(process.h, 1);
        return -1;
    };

    if (output) {
        // Our copy of the write end must go, or the pipe never ends.
        writeEnd.reset();
        output->clear();
        // The read is bounded by the same deadline as the wait: a child that hangs with its
        // output open must not hang the helper.
        char buffer[4096];
        for (;;) {
            DWORD available = 0;
            // Peeking returns at once, whereas ReadFile on an empty pipe would block for as long
            // as the child stays silent. The call fails once the write ends are closed and the
            // data is used up, which is the normal way out.
            if (!PeekNamedPipe(readEnd.h, nullptr, 0, nullptr, &available, nullptr)) {
                break; // the pipe has ended (or failed, which ends it too)
            }
            if (available > 0) {
                DWORD got = 0;
                DWORD want = std::min<DWORD>(available, sizeof buffer);
                if (!ReadFile(readEnd.h, buffer, want, &got, nullptr) || got == 0) {
                    break;
                }
                // The size is tested before appending, so the text can end up to one piece over
                // the mark: 65535 + 4096 = 69631 bytes at most. Later output is still read and
                // dropped, because a full pipe would block the child.
                if (output->size() < 65536) {
                    output->append(buffer, got);
                }
                continue;
            }
            if (GetTickCount64() >= deadline) {
                return timedOut();
            }
            Sleep(10);
        }
    }

    ULONGLONG now = GetTickCount64();
    // The comparison comes first because the unsigned subtraction would wrap to a huge wait once
    // the deadline has passed. A wait of 0 still succeeds when the process has already ended.
    DWORD remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(process.h, remaining) != WAIT_OBJECT_0) {
        return timedOut();
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.h, &code)) {
        return -1;
    }
    // A child that exits with 0xFFFFFFFF also comes out as -1, the value used for failures here.
    return static_cast<int>(code);
}

bool writeNewFile(const std::wstring& path, std::string_view bytes) {
    // The result can be ignored: if anything still stands at the path, CREATE_NEW fails and the
    // function returns false instead of writing into it.
    DeleteFileW(path.c_str());
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure too. The incomplete file is then left in place.
    return WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::optional<std::wstring> randomHex() {
    using GenRandom = NTSTATUS(WINAPI*)(void*, PUCHAR, ULONG, ULONG);
    const auto genRandom = systemFunction<GenRandom>(L"bcrypt.dll", "BCryptGenRandom");
    std::uint8_t bytes[16];
    constexpr ULONG kSystemPreferredRng = 0x00000002;
    // Without an algorithm handle BCryptGenRandom needs the flag for the system's preferred
    // generator. A negative NTSTATUS means failure.
    if (!genRandom || genRandom(nullptr, bytes, sizeof bytes, kSystemPreferredRng) < 0) {
        return std::nullopt;
    }
    return wide(hexOf(bytes));
}

FARPROC systemFunction(const wchar_t* dll, const char* name) {
    // The module is never freed, so the returned function pointer stays valid; repeated calls only
    // raise its reference count.
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr;
}

// A failed query answers false, which sends helperMain down the path with the elevation prompt.
bool isElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    Handle guard(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

namespace {

// Made by SYSTEM or an administrator: no one else can own an object as either.
bool ownedByAdministrators(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    // owner points into sd, so it has to be examined before sd is freed.
    const bool trusted = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                   IsWellKnownSid(owner, WinLocalSystemSid));
    LocalFree(sd);
    return trusted;
}

} // namespace

// The early returns leave state_ at NotCreated, its initial value; the constructor reports nothing
// else, so callers have to look at state() or owned().
MachineLock::MachineLock(DWORD timeoutMs) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(kLockSddl).c_str(),
                                                              SDDL_REVISION_1, &sd, nullptr)) {
        return;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // READ_CONTROL is what lets ownedByAdministrators read the owner. When the name already
    // exists, the existing mutex is opened and the descriptor in sa has no effect on it.
    mutex_ = CreateMutexExW(&sa, wide(kMutexName).c_str(), 0,
                            SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL);
    // Has to be read before LocalFree can overwrite it: an existing mutex is reported through the
    // error code although the call succeeds.
    const DWORD error = GetLastError();
    LocalFree(sd);
    if (!mutex_) {
        return;
    }
    // A name that existed before may have been taken by anyone: a user's lock would let that
    // user stall every change.
    if (error == ERROR_ALREADY_EXISTS && !ownedByAdministrators(mutex_)) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        state_ = State::Untrusted;
        return;
    }
    const DWORD r = WaitForSingleObject(mutex_, timeoutMs);
    // WAIT_ABANDONED means that the previous owner ended without releasing the lock; ownership has
    // passed to this thread all the same. A failed wait is reported as TimedOut as well.
    state_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? State::Held : State::TimedOut;
}

MachineLock::~MachineLock() {
    release();
}

// May be called more than once, and the destructor calls it again. A mutex belongs to a thread, so
// a held lock has to be released on the thread that constructed it.
void MachineLock::release() {
    if (state_ == State::Held) {
        ReleaseMutex(mutex_);
        state_ = State::NotCreated;
    }
    if (mutex_) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }
}

std::optional<std::string> readLimited(HANDLE handle, std::size_t limit) {
    std::string text;
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return text; // end of input; a read error ends it too
        }
        // Exactly limit bytes are accepted: with a limit of 4096 a full first piece passes, and
        // one more byte makes 4097 and gives nullopt. An oversized text is thus refused whole,
        // never cut short.
        if (text.size() + got > limit) {
            return std::nullopt;
        }
        text.append(buffer, got);
    }
}

std::optional<std::string> readStandardInput() {
    return readLimited(GetStdHandle(STD_INPUT_HANDLE), kMaxConfigBytes);
}

std::optional<std::string> readRelayPipe(const std::u16string& pipeName) {
    // Checked before the open, since CreateFileW would just as well open an ordinary file under
    // the given name.
    if (!isValidPipeName(pipeName)) {
        return std::nullopt;
    }
    // Identification only: the pipe's creator must not be able to act as this process.
    Handle pipe(CreateFileW(wide(pipeName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe.h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return readLimited(pipe.h, kMaxConfigBytes);
}

} // namespace tavovpn::helper::win32
