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

bool isSignedByWireGuard(const std::wstring& file) {
    static GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;

    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    bool trusted = false;
    if (status == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain >= 1 && signer->pasCertChain &&
            signer->pasCertChain[0].pCert) {
            wchar_t name[256];
            DWORD n = CertGetNameStringW(signer->pasCertChain[0].pCert,
                                         CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
            trusted = n >= 2 && std::wstring_view(name) == wide(kRequiredSigner);
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

int installWireGuard(const Paths& paths) {
    if (isRegularFile(paths.wireguardExe) && isRegularFile(paths.wgExe)) {
        return kExitDone;
    }
    auto package = findPackage(paths.packageFolder);
    if (!package || !isSignedByWireGuard(*package)) {
        return kExitWireGuardMissing;
    }
    int code = runProcess(paths.msiexec, wide(installerArguments(utf16(*package))), nullptr,
                          kInstallerTimeoutMs);
    if (code != 0 && code != 3010) {
        return kExitWireGuardMissing;
    }
    if (!isRegularFile(paths.wireguardExe)) {
        return kExitWireGuardMissing;
    }
    writeNewFile(paths.markerFile, installedMarker());
    return kExitDone;
}

} // namespace tavovpn::helper::win32
