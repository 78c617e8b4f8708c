#include "win32/helper_win32.h"

#include "core/command_line.h"
#include "core/texts.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace tavovpn::helper::win32 {

bool isRegularFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> findPackage(const std::wstring& packageFolder) {
    std::wstring pattern = packageFolder + L"\\" + wide(kPackagePattern);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<std::u16string> names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(utf16(data.cFileName));
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
    auto chosen = choosePackage(names);
    if (!chosen) {
        return std::nullopt;
    }
    return packageFolder + L"\\" + wide(*chosen);
}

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
    fileInfo.hFile = handle;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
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
            DWORD n = nameString(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                 nullptr, name, 256);
            trusted = n >= 2 && std::wstring_view(name) == wide(kRequiredSigner);
        }
    }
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
            ok = WriteFile(target, buffer.data(), got, &written, nullptr) && written == got;
        }
    }
    CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE) {
        CloseHandle(target);
    }
    if (!ok) {
        DeleteFileW(to.c_str());
    }
    return ok;
}

// Checks the copy and runs the installer on it while holding it open against writes and
// deletion, so the file installed is the file checked.
int installCheckedCopy(const Paths& paths, const std::wstring& copy) {
    HANDLE held = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return kExitWireGuardMissing;
    }
    int result = kExitWireGuardMissing;
    if (isSignedByWireGuard(copy, held)) {
        int code = runProcess(paths.msiexec, wide(installerArguments(utf16(copy))), nullptr,
                              kInstallerTimeoutMs);
        if (code == 0 || code == 3010) {
            result = kExitDone;
        }
    }
    CloseHandle(held);
    return result;
}

} // namespace

int installWireGuard(const Paths& paths) {
    if (isRegularFile(paths.wireguardExe) && isRegularFile(paths.wgExe)) {
        return kExitDone;
    }
    if (paths.dataFolder.empty() || paths.msiexec.empty()) {
        return kExitWireGuardMissing;
    }
    auto package = findPackage(paths.packageFolder);
    if (!package) {
        return kExitWireGuardMissing;
    }
    // The package folder may be one the user can write to: what is checked and installed is a
    // copy in the protected data folder (one per helper, as two may install at once).
    const std::wstring copy = paths.dataFolder + wide(kPackageCopyPrefix) +
                              std::to_wstring(GetCurrentProcessId()) + L".msi";
    if (!copyToNewFile(*package, copy)) {
        return kExitWireGuardMissing;
    }
    const int installed = installCheckedCopy(paths, copy);
    DeleteFileW(copy.c_str());
    if (installed != kExitDone || !isRegularFile(paths.wireguardExe)) {
        return kExitWireGuardMissing;
    }
    writeNewFile(paths.markerFile, installedMarker());
    return kExitDone;
}

} // namespace tavovpn::helper::win32
