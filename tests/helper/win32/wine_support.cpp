/*
 * Puts the Wine prefix into a known state, starts programs in it and reads back what the fakes
 * recorded. The folders are worked out once, and the other helpers derive their file names from
 * them. resetMachine ties the set-up together: it copies the fakes into place, clears the tunnel,
 * the data folder and the tasks, and deletes the fakes' records. A test therefore calls it before
 * it counts calls. Steps that must succeed use REQUIRE, so these helpers have to be called from
 * inside a running test case.
 */
#include "win32/wine_support.h"

#include "core/config.h"
#include "core/texts.h"

#include <aclapi.h>
#include <catch2/catch.hpp>
#include <sddl.h>

namespace wine_test {

// Worked out on the first call and kept for the life of the process, so a folder that changes
// later is not noticed.
const Paths& paths() {
    static const Paths p = Paths::forThisComputer();
    return p;
}

// Cuts at the last backslash and leaves it out, so C:\t\x.exe gives C:\t and callers put their own
// backslash in front of a name.
std::wstring binFolder() {
    return paths().exe.substr(0, paths().exe.find_last_of(L'\\'));
}
std::wstring helperExe() {
    return binFolder() + L"\\tavovpn-helper.exe";
}
std::wstring fakesFolder() {
    return binFolder() + L"\\fakes";
}
std::wstring packagesFolder() {
    return binFolder() + L"\\packages";
}
std::wstring schtasksExe() {
    return paths().system + L"\\schtasks.exe";
}
std::wstring wireguardFolder() {
    return paths().wireguardExe.substr(0, paths().wireguardExe.find_last_of(L'\\'));
}

// The whole input is written before the wait begins. Only standard input is set; the output
// handles stay null, so nothing the program prints is captured. A program that cannot be started
// fails the test case here instead of giving an exit code.
int run(const std::wstring& exe, const std::wstring& arguments, const std::string& input) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    REQUIRE(CreatePipe(&readEnd, &writeEnd, &sa, 65536));
    // Only the read end may be inherited. If the child held a write end too, closing ours would
    // not end its input, and a child that reads to the end would wait for itself.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readEnd;
    // The path is quoted because it may hold spaces. CreateProcessW may write into the command
    // line, so it gets a buffer of its own rather than a constant.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &si, &pi);
    // The child has its own copy by now. With ours closed, writing to a child that has already
    // ended fails instead of blocking on a full pipe.
    CloseHandle(readEnd);
    if (!started) {
        CloseHandle(writeEnd);
        FAIL("cannot start " << utf8(exe));
    }
    DWORD written = 0;
    if (!input.empty()) {
        WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    // This is what tells the child that its input is over, so it has to come before the wait, also
    // when nothing was written.
    CloseHandle(writeEnd);
    // Stays as it is when the wait runs out; the cast at the end turns 0xFFFFFFFF into -1.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 180000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

int runHelper(const std::wstring& arguments, const std::string& input) {
    return run(helperExe(), arguments, input);
}

// Sharing for writing lets it open a file that another program still has open to write. A missing
// file reads as empty, so a fake that never ran looks like one without calls.
std::string readFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    std::string text;
    if (f == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(f);
    return text;
}

// Replaces the whole file if there is one; the folder must exist. The bytes go out unchanged,
// without any conversion of line ends.
void writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    REQUIRE(f != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. A missing path is no
// error, and a failed deletion is not reported, so a caller that depends on the path being gone
// has to check.
void removeTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // Has to come before the directory case: a link to a folder can carry both attributes, and
    // walking into it would delete the contents of its target.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        removeLink(path); // the link itself, never what it points to
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                // The search also returns the folder itself and its parent; following those would
                // recurse without end or climb out of the tree.
                if (name != L"." && name != L"..") {
                    removeTree(path + L"\\" + name);
                }
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    } else {
        // DeleteFileW refuses a read-only file, so the attributes are cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// The first call only measures. The length is passed explicitly, so no terminating null is counted
// and nulls inside the text survive; empty text gives n = 0 and an empty result.
std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

namespace {

// FALSE means an existing target is overwritten, so fakes left in the prefix by an earlier run are
// replaced by the current build.
void copyFake(const wchar_t* name, const std::wstring& target) {
    std::wstring source = fakesFolder() + L"\\" + name;
    REQUIRE(CopyFileW(source.c_str(), target.c_str(), FALSE));
}

// Wine prefers its own built-in programs for names in the system folder; the fakes there must
// win.
void preferNativeFakes() {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS);
    for (const wchar_t* program : {L"powershell.exe", L"schtasks.exe", L"msiexec.exe"}) {
        // REG_SZ data is counted in bytes with its terminator: "native" is 7 characters, 14 bytes.
        // An array, unlike a pointer, makes sizeof give that number.
        const wchar_t value[] = L"native";
        RegSetValueExW(key, program, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    }
    RegCloseKey(key);
}

// The flag is set only at the very end. If a REQUIRE stops the work halfway, the next call starts
// over, which the overwriting copies allow.
void installFakes() {
    static bool done = false;
    if (done) {
        return;
    }
    preferNativeFakes();
    const Paths& p = paths();
    // The result is ignored because the folder may already exist; if it is really missing, the
    // copy that follows fails the test.
    CreateDirectoryW(wireguardFolder().c_str(), nullptr);
    copyFake(L"wireguard.exe", p.wireguardExe);
    copyFake(L"wg.exe", p.wgExe);
    copyFake(L"tunnel-service.exe", wireguardFolder() + L"\\tunnel-service.exe");
    CreateDirectoryW(p.powerShell.substr(0, p.powerShell.find_last_of(L'\\')).c_str(), nullptr);
    copyFake(L"powershell.exe", p.powerShell);
    copyFake(L"schtasks.exe", schtasksExe());
    copyFake(L"msiexec.exe", p.msiexec);
    // What the fake installer "installs".
    std::wstring payload = p.system + L"\\msiexec-payload";
    CreateDirectoryW(payload.c_str(), nullptr);
    copyFake(L"wireguard.exe", payload + L"\\wireguard.exe");
    copyFake(L"wg.exe", payload + L"\\wg.exe");
    copyFake(L"tunnel-service.exe", payload + L"\\tunnel-service.exe");
    done = true;
}

// Besides the data folder itself, removes its neighbours whose names go on with ".untrusted-" or
// "-": for C:\a\Data that includes C:\a\Data-1. The search returns bare names, so the parent
// folder is put in front again.
void removeDataFolderAndAsides() {
    const std::wstring data = paths().dataFolder;
    std::wstring parent = data.substr(0, data.find_last_of(L'\\'));
    for (const wchar_t* pattern : {L".untrusted-*", L"-*"}) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((data + pattern).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                removeTree(parent + L"\\" + found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    removeTree(data);
}

} // namespace

// The order matters. The fakes must be in place before the uninstall command runs one of them, and
// the records are deleted last, so that calls made by this clean-up do not count as calls of the
// test.
void resetMachine() {
    installFakes();
    const Paths& p = paths();
    // The fakes must be the installed WireGuard again (an install test may have removed them).
    if (!exists(p.wireguardExe) || !exists(p.wgExe)) {
        CreateDirectoryW(wireguardFolder().c_str(), nullptr);
        copyFake(L"wireguard.exe", p.wireguardExe);
        copyFake(L"wg.exe", p.wgExe);
        copyFake(L"tunnel-service.exe", wireguardFolder() + L"\\tunnel-service.exe");
    }
    // Deleted before the fake is run below, so nothing left by an earlier test can steer it.
    for (const wchar_t* control : {L"\\install-fails", L"\\never-runs", L"\\handshakes.txt",
                                   L"\\installed.conf", L"\\wg.exe.exit"}) {
        DeleteFileW((wireguardFolder() + control).c_str());
    }
    if (tavovpn::helper::win32::tunnelServiceState() != 0) {
        run(p.wireguardExe, L"/uninstalltunnelservice TavoVPN");
    }
    // Stops here when the service is still present, rather than letting the test fail later for a
    // reason that is hard to trace.
    REQUIRE(tavovpn::helper::win32::tunnelServiceState() == 0);
    removeDataFolderAndAsides();
    for (std::u16string_view task :
         {tavovpn::helper::kSessionEndTaskName, tavovpn::helper::kCleanupTaskName}) {
        tavovpn::helper::win32::removeTask(task);
        REQUIRE_FALSE(tavovpn::helper::win32::taskExists(task));
    }
    // Each record is named after the fake's full path plus a suffix, as in wg.exe.log. A new
    // suffix has to be added here too, or its file would carry over into the next test.
    for (const std::wstring& fake :
         {p.wireguardExe, p.wgExe, p.powerShell, schtasksExe(), p.msiexec}) {
        DeleteFileW((fake + L".log").c_str());
        DeleteFileW((fake + L".exit").c_str());
        DeleteFileW((fake + L".package").c_str());
        DeleteFileW((fake + L".env").c_str());
        DeleteFileW((fake + L".cwd").c_str());
        DeleteFileW((fake + L".installed").c_str());
    }
}

namespace {

// Translates only the folder and appends the last part itself: for Z:\tmp\a, Wine is asked about
// Z:\tmp and "/a" is added. The function is an extra export of Wine's kernel32, so it is looked up
// at run time. The path must contain a backslash.
std::string unixName(const std::wstring& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    REQUIRE(toUnix);
    // The last part need not exist.
    const auto slash = path.find_last_of(L'\\');
    char* folder = toUnix(path.substr(0, slash).c_str());
    REQUIRE(folder);
    std::string result = std::string(folder) + "/" + utf8(path.substr(slash + 1));
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, folder);
    return result;
}

// Runs a Unix tool through Wine and waits until `done` holds (Wine does not wait for the tool
// itself: the process it reports ends at once).
template <typename Done>
void runUnix(const wchar_t* tool, const std::string& arguments, Done done) {
    // Each byte becomes one wide character, so the arguments have to be plain ASCII.
    std::wstring commandLine =
        L"\"" + std::wstring(tool) + L"\" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    REQUIRE(CreateProcessW(tool, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &si, &pi));
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Polls up to 100 times, 50 ms apart, so about 5 seconds; the REQUIRE afterwards asks once
    // more.
    for (int i = 0; i < 100 && !done(); ++i) {
        Sleep(50);
    }
    REQUIRE(done());
}

} // namespace

void makeUnixLink(const std::wstring& target, const std::wstring& link) {
    runUnix(L"Z:\\bin\\ln", "-s \"" + unixName(target) + "\" \"" + unixName(link) + "\"",
            [&] { return exists(link); });
}

// Uses rm so that the link itself goes, whether it points to a file or a folder. With -f a link
// that is already gone is no error. Without -r a real folder is refused, and the test then fails
// when the polling runs out.
void removeLink(const std::wstring& link) {
    runUnix(L"Z:\\bin\\rm", "-f \"" + unixName(link) + "\"", [&] { return !exists(link); });
}

std::vector<std::string> environmentOf(const std::wstring& fakeExe) {
    return calls(fakeExe, L".env");
}

// "a\nb\n" gives "a" and "b" with no empty third entry, and a last line without a line end still
// counts. In that case end is npos, and substr cuts the huge length down to what is left.
std::vector<std::string> calls(const std::wstring& fakeExe, const wchar_t* suffix) {
    std::string text = readFile(fakeExe + suffix);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Differs from the normalised form on purpose: CRLF line ends, a key without spaces around "=",
// and a comment line.
std::string sampleConfig() {
    return "[Interface]\r\n"
           "PruklwlLso=wGhq4PO+eIVLpw74pbl9olSSq+bi6hDMJgXBcV5wHvp=\r\n"
           "Address = 10.8.0.2/32\r\n"
           "DNS = 1.1.1.1\r\n"
           "\r\n"
           "# Dar es Salaam\r\n"
           "[Peer]\r\n"
           "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\r\n"
           "AllowedIPs = 0.0.0.0/0, ::/0\r\n"
           "Endpoint = dar1.tavovpn.co.tz:51820\r\n";
}

// Has to change together with sampleConfig: the same values, but with LF line ends, " = "
// throughout and the comment dropped.
std::string sampleNormalised() {
    return "[Interface]\n"
           "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
           "Address = 10.8.0.2/32\n"
           "DNS = 1.1.1.1\n"
           "\n[Peer]\n"
           "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
           "AllowedIPs = 0.0.0.0/0, ::/0\n"
           "Endpoint = dar1.tavovpn.co.tz:51820\n";
}

// Finds out by trying: makes a folder with an explicit descriptor and reads it back. Only the
// beginning, the owner, is compared, so a differently written access list does not matter. The
// answer is kept, so the probe runs once per process.
bool fileSecurityIsKept() {
    static const bool kept = [] {
        const std::wstring probe = binFolder() + L"\\security-probe";
        // A probe left by an interrupted run would make CreateDirectoryW fail.
        removeTree(probe);
        PSECURITY_DESCRIPTOR sd = nullptr;
        REQUIRE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &sd, nullptr));
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        REQUIRE(CreateDirectoryW(probe.c_str(), &sa));
        LocalFree(sd);
        bool result = securityOf(probe).rfind(L"O:BA", 0) == 0;
        removeTree(probe);
        return result;
    }();
    return kept;
}

// The descriptor and its text are two separate allocations made by Windows, and each is released
// with LocalFree. The same two parts are named in both calls, so the text holds owner and access
// list only.
std::wstring securityOf(const std::wstring& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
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

} // namespace wine_test
