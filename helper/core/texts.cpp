#include "core/texts.h"

namespace tavovpn::helper {

std::u16string pipeNameFromBytes(const std::uint8_t (&bytes)[16]) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string name(kPipePrefix);
    for (std::uint8_t b : bytes) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 0x0f]);
    }
    return name;
}

bool isValidPipeName(std::u16string_view name) {
    if (name.size() != kPipePrefix.size() + 32 ||
        name.substr(0, kPipePrefix.size()) != kPipePrefix) {
        return false;
    }
    for (char16_t c : name.substr(kPipePrefix.size())) {
        bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

std::u16string relayParameters(const std::vector<std::u16string>& arguments,
                               std::u16string_view pipeName) {
    std::u16string text;
    for (const auto& a : arguments) {
        text += u'"';
        text += a;
        text += u"\" ";
    }
    if (!pipeName.empty()) {
        text += u"--pipe ";
        text += pipeName;
    }
    return text;
}

std::u16string powerShellQuote(std::u16string_view value) {
    std::u16string out = u"'";
    for (char16_t c : value) {
        out.push_back(c);
        if (c == u'\'') {
            out.push_back(u'\'');
        }
    }
    out.push_back(u'\'');
    return out;
}

namespace {

std::u16string decimal(std::uint32_t n) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

constexpr std::u16string_view kPowerShellPrefix = u"-NoProfile -NonInteractive -Command \"";

} // namespace

std::u16string scheduleSessionEndArguments(std::u16string_view wireguardExe,
                                           std::uint32_t seconds) {
    std::u16string text(kPowerShellPrefix);
    text += u"$a = New-ScheduledTaskAction -Execute ";
    text += powerShellQuote(wireguardExe);
    text += u" -Argument '/uninstalltunnelservice TavoVPN'; $t = New-ScheduledTaskTrigger -Once "
            u"-At (Get-Date).AddSeconds(";
    text += decimal(seconds);
    text += u"); Register-ScheduledTask -TaskName ";
    text += powerShellQuote(kSessionEndTaskName);
    text += u" -Action $a -Trigger $t -User 'SYSTEM' -RunLevel Highest -Force | Out-Null\"";
    return text;
}

std::u16string cancelSessionEndArguments() {
    std::u16string text(kPowerShellPrefix);
    text += u"Unregister-ScheduledTask -TaskName ";
    text += powerShellQuote(kSessionEndTaskName);
    text += u" -Confirm:$false -ErrorAction SilentlyContinue\"";
    return text;
}

std::u16string cleanupTaskArguments(std::u16string_view powerShellExe,
                                    std::u16string_view scriptPath) {
    std::u16string text = u"/Create /F /TN \"";
    text += kCleanupTaskName;
    text += u"\" /SC MINUTE /MO 30 /RU SYSTEM /RL HIGHEST /TR \"\\\"";
    text += powerShellExe;
    text +=
        u"\\\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -File \\\"";
    text += scriptPath;
    text += u"\\\"\"";
    return text;
}

const std::string& cleanupScript() {
    static const std::string script = [] {
        static const char* const lines[] = {
            "# TavoVPN clean-up (Microsoft Store package): runs every 30 minutes as SYSTEM and "
            "does nothing while TavoVPN is",
            "# installed. Once it has been uninstalled it removes the tunnel, TavoVPN's files, "
            "WireGuard if TavoVPN installed",
            "# it and no other WireGuard tunnel exists, and this task.",
            "$ErrorActionPreference = 'SilentlyContinue'",
            "if (Get-AppxPackage -AllUsers -Name 'Halvenor.TavoVPN') { exit 0 }",
            "$wg = Join-Path $env:ProgramFiles 'WireGuard\\wireguard.exe'",
            "if (Get-Service -Name 'WireGuardTunnel$TavoVPN') { & $wg /uninstalltunnelservice "
            "TavoVPN; Start-Sleep -Seconds 5 }",
            "Unregister-ScheduledTask -TaskName 'TavoVPN free session end' -Confirm:$false",
            "$data = Join-Path $env:ProgramData 'TavoVPN'",
            "if (Test-Path (Join-Path $data 'installed-wireguard')) {",
            "  $tunnels = @(Get-Service -Name 'WireGuardTunnel$*') + @(Get-ChildItem (Join-Path "
            "$env:ProgramFiles 'WireGuard\\Data\\Configurations') -Filter '*.dpapi')",
            "  if ($tunnels.Count -eq 0) {",
            "    $p = Get-ItemProperty "
            "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*' | Where-Object "
            "{ $_.DisplayName -eq 'WireGuard' } | Select-Object -First 1",
            "    if ($p) { Start-Process -FilePath (Join-Path $env:SystemRoot "
            "'System32\\msiexec.exe') -ArgumentList \"/x $($p.PSChildName) /qn /norestart\" "
            "-Wait }",
            "  }",
            "}",
            "Remove-Item -LiteralPath $data -Recurse -Force",
            "Unregister-ScheduledTask -TaskName 'TavoVPN cleanup' -Confirm:$false",
        };
        std::string s;
        for (const char* line : lines) {
            s += line;
            s += "\r\n";
        }
        return s;
    }();
    return script;
}

const std::string& installedMarker() {
    static const std::string marker = "WireGuard for Windows was installed by TavoVPN\r\n";
    return marker;
}

std::u16string installerArguments(std::u16string_view packagePath) {
    std::u16string text = u"/i \"";
    text += packagePath;
    text += u"\" /qn /norestart DO_NOT_LAUNCH=1";
    return text;
}

std::u16string installTunnelArguments(std::u16string_view configPath) {
    std::u16string text = u"/installtunnelservice \"";
    text += configPath;
    text += u"\"";
    return text;
}

std::u16string asciiLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return out;
}

bool isStorePackagePath(std::u16string_view exePath) {
    return asciiLower(exePath).find(kStoreFolderMarker) != std::u16string::npos;
}

bool matchesPackagePattern(std::u16string_view name) {
    constexpr std::u16string_view prefix = u"wireguard-amd64-";
    constexpr std::u16string_view suffix = u".msi";
    std::u16string lower = asciiLower(name);
    return lower.size() >= prefix.size() + suffix.size() &&
           lower.compare(0, prefix.size(), prefix) == 0 &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::u16string> choosePackage(const std::vector<std::u16string>& names) {
    std::optional<std::u16string> best;
    for (const auto& name : names) {
        if (matchesPackagePattern(name) && (!best || name > *best)) {
            best = name;
        }
    }
    return best;
}

bool hasHandshakeInOutput(std::string_view output) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] != '\t') {
            continue;
        }
        // Any non-zero digit in the run makes the number positive, however long it is.
        for (std::size_t j = i + 1; j < output.size() && output[j] >= '0' && output[j] <= '9';
             ++j) {
            if (output[j] != '0') {
                return true;
            }
        }
    }
    return false;
}

} // namespace tavovpn::helper
