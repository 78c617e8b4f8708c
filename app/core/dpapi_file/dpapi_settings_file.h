#pragma once

// The client's settings on Windows: key-value strings in one file in the user's application-data
// folder, encrypted with the user's data protection key (CryptProtectData), replaced atomically
// so that a crash while saving leaves the previous settings intact.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavovpn::settings {

class DpapiSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DpapiSettingsFile {
public:
    explicit DpapiSettingsFile(std::wstring path);

    // "%APPDATA%\TavoVPN\settings.dat" of the current user.
    static std::wstring defaultPath();

    // Keys and values are UTF-8. Every operation reads the file afresh; each may throw
    // DpapiSettingsError (file unreadable, not decryptable, not writable).
    std::optional<std::string> read(const std::string& key) const;
    void write(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    const std::wstring& path() const { return path_; }

private:
    std::map<std::string, std::string> load() const;
    void save(const std::map<std::string, std::string>& values);

    std::wstring path_;
};

} // namespace tavovpn::settings
