/*
 * Finds out whether WireGuard for Windows is installed and, if it is not, installs it from a
 * package folder whose contents are not relied on. Package names flow from the folder search into
 * private copies in the data folder, where each copy is held open while its signer and then its
 * version are checked. The newest copy that passes goes to the Windows installer, still held, and
 * is deleted afterwards. Version and signature calls into system DLLs are looked up at run time,
 * and a lookup that fails counts as a failed check.
 */
#include "win32/helper_win32.h"

#include "core/command_line.h"
#include "core/texts.h"

#include <msiquery.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <utility>

namespace tavovpn::helper::win32 {

// False for a missing path as well as for a folder, so callers need no separate existence test.
bool isRegularFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing folder or no match gives an empty list, which installWireGuard ends up reporting as
// WireGuard missing. packageCandidates decides which of the matching names are returned and in
// what order, and that order settles ties between equal versions.
std::vector<std::wstring> findPackages(const std::wstring& packageFolder) {
    std::vector<std::wstring> packages;
    std::wstring pattern = packageFolder + L"\\" + wide(kPackagePattern);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return packages;
    }
    std::vector<std::u16string> names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(utf16(data.cFileName));
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const auto& name : packageCandidates(names)) {
        packages.push_back(packageFolder + L"\\" + wide(name));
    }
    return packages;
}

// Reads ProductVersion from the package's own Property table, so the file name plays no part. A
// failure at any step gives nullopt, and checkCopy then rejects the package.
std::optional<Version> packageVersion(const std::wstring& package) {
    using OpenDatabase = UINT(WINAPI*)(LPCWSTR, LPCWSTR, MSIHANDLE*);
    using OpenView = UINT(WINAPI*)(MSIHANDLE, LPCWSTR, MSIHANDLE*);
    using Execute = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE);
    using Fetch = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE*);
    using GetString = UINT(WINAPI*)(MSIHANDLE, UINT, LPWSTR, DWORD*);
    using Close = UINT(WINAPI*)(MSIHANDLE);
    const auto openDatabase = systemFunction<OpenDatabase>(L"msi.dll", "MsiOpenDatabaseW");
    const auto openView = systemFunction<OpenView>(L"msi.dll", "MsiDatabaseOpenViewW");
    const auto execute = systemFunction<Execute>(L"msi.dll", "MsiViewExecute");
    const auto fetch = systemFunction<Fetch>(L"msi.dll", "MsiViewFetch");
    const auto getString = systemFunction<GetString>(L"msi.dll", "MsiRecordGetStringW");
    const auto close = systemFunction<Close>(L"msi.dll", "MsiCloseHandle");
    if (!openDatabase || !openView || !execute || !fetch || !getString || !close) {
        return std::nullopt;
    }
    std::optional<Version> version;
    MSIHANDLE database = 0, view = 0, record = 0;
    if (openDatabase(package.c_str(), nullptr /* read-only */, &database) == ERROR_SUCCESS &&
        openView(database, L"SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'",
                 &view) == ERROR_SUCCESS &&
        execute(view, 0) == ERROR_SUCCESS && fetch(view, &record) == ERROR_SUCCESS) {
        wchar_t text[32];
        // On input the size counts the terminator, on success it does not: "0.5.3" sets it to 5,
        // so the view covers exactly the text. A value that does not fit the buffer makes the call
        // fail and leaves the version empty.
        DWORD size = 32;
        if (getString(record, 1, text, &size) == ERROR_SUCCESS) {
            version = parseVersion(utf16(std::wstring_view(text, size)));
        }
    }
    // Reached from success and from every failed step alike. Handles never opened are still 0 and
    // are skipped; the others close from the innermost outwards.
    for (MSIHANDLE handle : {record, view, database}) {
        if (handle) {
            close(handle);
        }
    }
    return version;
}

std::optional<Version> installedWireGuardVersion(const Paths& paths) {
    if (!isRegularFile(paths.wireguardExe)) {
        return std::nullopt;
    }
    // The version resource read as data: nothing of the program runs, and no further DLL is needed.
    HMODULE image = LoadLibraryExW(paths.wireguardExe.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) {
        return std::nullopt;
    }
    std::optional<Version> version;
    HRSRC resource =
        FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    const auto* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    // Without a version resource the size is 0 and the data pointer null, so the loop below reads
    // nothing and the result stays empty.
    const DWORD size = resource ? SizeofResource(image, resource) : 0;
    // The fixed part follows the "VS_VERSION_INFO" header, aligned to 4 bytes.
    for (DWORD at = 0; data && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        // Copied out before the signature is looked at, so the scan never reads the raw bytes
        // through a struct pointer. The loop condition keeps the whole structure inside the
        // resource.
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, data + at, sizeof fixed);
        if (fixed.dwSignature == 0xFEEF04BD) {
            // Each 32-bit half packs two numbers: 0x00000005 and 0x00030000 give 0, 5, 3, 0. The
            // product version is taken, not the file version, to compare like with like against a
            // package's ProductVersion.
            version = Version{HIWORD(fixed.dwProductVersionMS), LOWORD(fixed.dwProductVersionMS),
                              HIWORD(fixed.dwProductVersionLS), LOWORD(fixed.dwProductVersionLS)};
            break;
        }
    }
    FreeLibrary(image);
    return version;
}

// Two conditions must hold: Windows accepts the signature, and the signing certificate's display
// name equals kRequiredSigner exactly. A valid signature by anyone else is refused.
bool isSignedByWireGuard(const std::wstring& file, HANDLE handle) {
    using VerifyTrust = LONG(WINAPI*)(HWND, GUID*, LPVOID);
    using ProvData = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
    using ProvSigner = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
    using NameString = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);
    const auto verifyTrust = systemFunction<VerifyTrust>(L"wintrust.dll", "WinVerifyTrust");
    const auto provData =
        systemFunction<ProvData>(L"wintrust.dll", "WTHelperProvDataFromStateData");
    const auto provSigner =
        systemFunction<ProvSigner>(L"wintrust.dll", "WTHelperGetProvSignerFromChain");
    const auto nameString = systemFunction<NameString>(L"crypt32.dll", "CertGetNameStringW");
    if (!verifyTrust || !provData || !provSigner || !nameString) {
        return false;
    }

    static GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    // Passing the open handle ties the verification to the file the caller holds, rather than to
    // whatever the path names at that moment.
    fileInfo.hFile = handle;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // Keeps the provider state alive after the call, as the signer is looked up in it below. It
    // has to be released by a second call with the close action.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;

    LONG status = verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    bool trusted = false;
    if (status == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = provData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? provSigner(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain >= 1 && signer->pasCertChain &&
            signer->pasCertChain[0].pCert) {
            wchar_t name[256];
            // The returned length includes the terminator, so 1 means an empty name and 2 is the
            // shortest real one.
            DWORD n = nameString(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                 nullptr, name, 256);
            trusted = n >= 2 && std::wstring_view(name) == wide(kRequiredSigner);
        }
    }
    // Runs after a failed verification too. The signer and certificate pointers belong to this
    // state, so the name must be compared before it is closed.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

namespace {

// Copies `from` to a new file `to` (which must not exist yet) through handles.
bool copyToNewFile(const std::wstring& from, const std::wstring& to) {
    HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return false;
    }
    // CREATE_NEW fails when the name is taken, so a leftover copy is removed first. The result can
    // be ignored: if something remains there, the next call fails and so does the copy.
    DeleteFileW(to.c_str());
    HANDLE target = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = target != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(65536);
    while (ok) {
        DWORD got = 0, written = 0;
        if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            // A short write counts as a failure, so a truncated copy is never reported as done.
            ok = WriteFile(target, buffer.data(), got, &written, nullptr) && written == got;
        }
    }
    CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE) {
        CloseHandle(target);
    }
    // Only after the handles are closed, because the target was opened without any sharing and
    // could not be deleted before.
    if (!ok) {
        DeleteFileW(to.c_str());
    }
    return ok;
}

// A package copy that passed the signature check, held open against writes and deletion so the
// file installed is the file checked.
struct CheckedCopy {
    std::wstring path;
    HANDLE held = INVALID_HANDLE_VALUE;
    Version version{};

    CheckedCopy() = default;
    CheckedCopy(const CheckedCopy&) = delete;
    CheckedCopy& operator=(const CheckedCopy&) = delete;
    ~CheckedCopy() { discard(); }
    // The handle must close before the delete, since it does not share deletion. Calling this
    // again does nothing, so an explicit discard and the destructor can both run.
    void discard() {
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
        if (!path.empty()) {
            DeleteFileW(path.c_str());
            path.clear();
        }
    }
    // Deletes the copy held so far, then moves the other's file and handle over. The other is left
    // empty, so its destructor does not delete the file that now belongs here.
    void take(CheckedCopy& other) {
        discard();
        path = std::move(other.path);
        other.path.clear();
        held = std::exchange(other.held, INVALID_HANDLE_VALUE);
        version = other.version;
    }
};

// Copies `package` to `copy`, holds the copy and checks its signature and version. The version is
// read from the held copy, never from the package folder.
bool checkCopy(const std::wstring& package, const std::wstring& copyPath, CheckedCopy& copy) {
    if (!copyToNewFile(package, copyPath)) {
        return false;
    }
    // Set before the checks, so that when one fails the owner's destructor deletes the rejected
    // copy.
    copy.path = copyPath;
    copy.held = CreateFileW(copyPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (copy.held == INVALID_HANDLE_VALUE || !isSignedByWireGuard(copyPath, copy.held)) {
        return false;
    }
    // Comes after the signature check, so the installer database is only opened once the signer is
    // accepted.
    auto version = packageVersion(copyPath);
    if (!version) {
        return false;
    }
    copy.version = *version;
    return true;
}

} // namespace

int installWireGuard(const Paths& paths) {
    // With both programs present nothing is installed, whatever their version. The version
    // comparison further down therefore matters when wireguard.exe is there but wg.exe is not.
    if (isRegularFile(paths.wireguardExe) && isRegularFile(paths.wgExe)) {
        return kExitDone;
    }
    if (paths.dataFolder.empty() || paths.msiexec.empty()) {
        return kExitWireGuardMissing;
    }
    // The package folder may be one the user can write to, and any signed release may be put
    // there under any name: each candidate is copied into the protected data folder and checked
    // there, and the newest checked version wins (copies are per helper, as two may install at
    // once).
    CheckedCopy best;
    int index = 0;
    for (const std::wstring& package : findPackages(paths.packageFolder)) {
        CheckedCopy candidate;
        // The index rises for rejected packages too, so a candidate never reuses the name of the
        // copy held in best. Process 4120 makes names ending in 4120-0.msi, 4120-1.msi and so on.
        const std::wstring copyPath = paths.dataFolder + wide(kPackageCopyPrefix) +
                                      std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(index++) + L".msi";
        // Strictly newer is required, so of two equal versions the first one found stays.
        if (checkCopy(package, copyPath, candidate) &&
            (best.path.empty() || candidate.version > best.version)) {
            best.take(candidate);
        }
    }
    // Never an old release, and never over the same or a newer one.
    const auto installed = installedWireGuardVersion(paths);
    // The empty path is tested first because best.version means nothing until a copy was taken.
    // kMinimumWireGuardVersion has to be text that parseVersion accepts, as its result is used
    // without a test.
    if (best.path.empty() || best.version < *parseVersion(kMinimumWireGuardVersion) ||
        (installed && *installed >= best.version)) {
        return kExitWireGuardMissing;
    }
    const int code = runProcess(paths.msiexec, wide(installerArguments(utf16(best.path))), nullptr,
                                kInstallerTimeoutMs);
    // Not before the installer has returned: until then the open handle keeps the package from
    // being changed.
    best.discard();
    // Exit codes 0 and 3010 both count as success, but only if wireguard.exe is now really there.
    if ((code != 0 && code != 3010) || !isRegularFile(paths.wireguardExe)) {
        return kExitWireGuardMissing;
    }
    // Written only after an installation made here, not when WireGuard was found already present.
    // A failed write does not change the result.
    writeNewFile(paths.markerFile, installedMarker());
    return kExitDone;
}

} // namespace tavovpn::helper::win32
