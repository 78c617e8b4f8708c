#include "dpapi_settings_file.h"

#include "settings_codec.h"

#include <windows.h>

#include <dpapi.h>
#include <shlobj.h>

namespace tavovpn::settings {
namespace {

// Ties the encrypted blob to this use, so another program's DPAPI blob is not taken for ours.
constexpr char kEntropy[] = "TavoVPN settings";

DATA_BLOB entropy() {
    return DATA_BLOB{sizeof kEntropy - 1, reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

[[noreturn]] void fail(const char* what) {
    throw DpapiSettingsError(std::string(what) + " (Windows error " +
                             std::to_string(GetLastError()) + ")");
}

std::wstring folderOf(const std::wstring& path) {
    auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

DpapiSettingsFile::DpapiSettingsFile(std::wstring path) : path_(std::move(path)) {}

std::wstring DpapiSettingsFile::defaultPath() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        CoTaskMemFree(folder);
        throw DpapiSettingsError("the application-data folder is unknown");
    }
    std::wstring path = std::wstring(folder) + L"\\TavoVPN\\settings.dat";
    CoTaskMemFree(folder);
    return path;
}

std::map<std::string, std::string> DpapiSettingsFile::load() const {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {}; // nothing saved yet
        }
        fail("cannot open the settings file");
    }
    std::string blob;
    char buffer[4096];
    DWORD got = 0;
    BOOL ok = TRUE;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
        blob.append(buffer, got);
    }
    CloseHandle(file);
    if (!ok) {
        fail("cannot read the settings file");
    }

    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        fail("cannot decrypt the settings file");
    }
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    auto values = decodeSettings(plain);
    SecureZeroMemory(plain.data(), plain.size());
    if (!values) {
        throw DpapiSettingsError("the settings file is damaged");
    }
    return *values;
}

void DpapiSettingsFile::save(const std::map<std::string, std::string>& values) {
    std::string plain = encodeSettings(values);
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    BOOL sealed = CryptProtectData(&in, L"TavoVPN settings", &extra, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(plain.data(), plain.size());
    if (!sealed) {
        fail("cannot encrypt the settings");
    }
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);

    std::wstring folder = folderOf(path_);
    if (!folder.empty()) {
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr); // an existing folder is fine
    }
    // Write the new file beside the old one and swap it in: the old settings stay whole until
    // the new ones are complete on disk.
    const std::wstring temporary = path_ + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot create the settings file");
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, blob.data(), static_cast<DWORD>(blob.size()), &written, nullptr) &&
              written == blob.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        fail("cannot write the settings file");
    }
    if (!MoveFileExW(temporary.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
        fail("cannot replace the settings file");
    }
}

std::optional<std::string> DpapiSettingsFile::read(const std::string& key) const {
    auto values = load();
    auto it = values.find(key);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DpapiSettingsFile::write(const std::string& key, const std::string& value) {
    auto values = load();
    values[key] = value;
    save(values);
}

void DpapiSettingsFile::remove(const std::string& key) {
    auto values = load();
    if (values.erase(key) > 0) {
        save(values);
    }
}

} // namespace tavovpn::settings
