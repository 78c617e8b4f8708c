/*
 * Builds and checks the strings the helper exchanges with Windows and WireGuard: pipe names,
 * program arguments, task XML, an environment block and a PowerShell script. The functions work on
 * their arguments and constants alone and make no system calls. For the clean-up task,
 * cleanupScript is encoded through base64 into cleanupTaskArguments, and taskXml then escapes and
 * wraps the result; the session-end task shares that wrapper. Functions that build on folders
 * return an empty string when isFullLocalPath refuses one, so callers must test for that.
 */
#include "core/texts.h"

namespace tavovpn::helper {

std::u16string hexOf(const std::uint8_t (&bytes)[16]) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string text;
    for (std::uint8_t b : bytes) {
        // The high half goes first and both halves are written, so byte 0x0f gives "0f" and
        // sixteen bytes always give 32 digits.
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0f]);
    }
    return text;
}

std::u16string pipeNameFromBytes(const std::uint8_t (&bytes)[16]) {
    return std::u16string(kPipePrefix) + hexOf(bytes);
}

bool isValidPipeName(std::u16string_view name) {
    // The exact length leaves no room for trailing text, and testing it first keeps the substr
    // calls in range. With only hex digits after the prefix, that part holds no blank or quote,
    // which matters because relayParameters appends the name unquoted.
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
    // Quotes inside an argument are not escaped. The lists parseCommandLine accepts hold only
    // fixed words and digits, so they contain none. For connect, 20 and 3600 the text is "connect"
    // "20" "3600" with each word in quotes.
    for (const auto& a : arguments) {
        text += u'"';
        text += a;
        text += u"\" ";
    }
    // The option has to come last, because parseCommandLine looks for it only in the final two
    // arguments.
    if (!pipeName.empty()) {
        text += u"--pipe ";
        text += pipeName;
    }
    return text;
}

namespace {

std::u16string digits(unsigned n, std::size_t width) {
    std::u16string out;
    // Runs at least once, so 0 gives "0" and not an empty text. The width is a minimum: 7 at width
    // 2 becomes "07", while a longer number keeps all its digits.
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    while (out.size() < width) {
        out.insert(out.begin(), u'0');
    }
    return out;
}

// The task XML both tasks share: one trigger, SYSTEM with the highest rights, one program.
std::u16string taskXml(std::u16string_view trigger, std::u16string_view command,
                       std::u16string_view arguments) {
    std::u16string xml =
        u"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        u"<Triggers>";
    // The trigger is markup and goes in as it is, so callers must escape the values inside it. The
    // command and arguments are plain text and are escaped below.
    xml += trigger;
    // The SID names the SYSTEM account whatever the display language, which the account's name
    // does not.
    xml += u"</Triggers><Principals><Principal id=\"Author\"><UserId>S-1-5-18</UserId>"
           u"<RunLevel>HighestAvailable</RunLevel></Principal></Principals>"
           u"<Actions Context=\"Author\"><Exec><Command>";
    xml += xmlEscape(command);
    xml += u"</Command><Arguments>";
    xml += xmlEscape(arguments);
    xml += u"</Arguments></Exec></Actions></Task>";
    return xml;
}

} // namespace

std::u16string xmlEscape(std::u16string_view text) {
    std::u16string out;
    // One pass over the input means the ampersand of a replacement is never escaped a second time.
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 rather than size() - 2, which would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the unsigned casts, a byte of 0x80 or more could be sign-extended and overwrite
        // the bits of its neighbours.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left, padded with zero bits to a full group. The single byte 'A' (0x41)
    // gives index 16 twice and then two pads, "QQ=="; two bytes need one pad.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::u16string taskTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
    // The offset is fixed at zero, so the parts must already be in UTC. Each is padded but not
    // range-checked: hour 9 and minute 5 become "09:05".
    return digits(year, 4) + u'-' + digits(month, 2) + u'-' + digits(day, 2) + u'T' +
           digits(hour, 2) + u':' + digits(minute, 2) + u':' + digits(second, 2) + u"+00:00";
}

std::u16string sessionEndTaskXml(std::u16string_view wireguardExe, std::u16string_view start) {
    // A start without a repetition makes the task fire once.
    std::u16string trigger = u"<TimeTrigger><StartBoundary>";
    trigger += xmlEscape(start);
    trigger += u"</StartBoundary></TimeTrigger>";
    return taskXml(trigger, wireguardExe, kUninstallTunnelArguments);
}

std::u16string cleanupTaskArguments() {
    // PowerShell takes an encoded command as Base64 of its UTF-16LE text.
    std::string utf16le;
    for (char c : cleanupScript()) {
        // A zero high byte is correct UTF-16LE only for ASCII, so the script must stay pure ASCII.
        // Its first character '#' becomes the bytes 23 00.
        utf16le += c;
        utf16le += '\0';
    }
    std::u16string text = u"-NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle "
                          u"Hidden -EncodedCommand ";
    for (char c : base64(utf16le)) {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

std::u16string cleanupTaskXml(std::u16string_view powerShellExe, std::u16string_view start) {
    // The repetition names an interval of 30 minutes and no duration, so it goes on without end
    // until the script itself removes the task.
    std::u16string trigger = u"<TimeTrigger><Repetition><Interval>PT30M</Interval></Repetition>"
                             u"<StartBoundary>";
    trigger += xmlEscape(start);
    trigger += u"</StartBoundary></TimeTrigger>";
    return taskXml(trigger, powerShellExe, cleanupTaskArguments());
}

std::u16string childEnvironment(std::u16string_view windows, std::u16string_view system,
                                std::u16string_view programData, std::u16string_view programFiles,
                                std::u16string_view temp) {
    // One refused folder refuses the whole block. An empty result is unmistakable, as a valid
    // block holds at least its entries and terminators. Only temp may be left out.
    if (!isFullLocalPath(windows) || !isFullLocalPath(system) || !isFullLocalPath(programData) ||
        !isFullLocalPath(programFiles) || (!temp.empty() && !isFullLocalPath(temp))) {
        return {};
    }
    // Values come from these folders and fixed text, not from the caller's own environment.
    // SystemDrive is the first two characters, "C:" from "C:\Windows", which the check above has
    // shown to be a letter and a colon.
    const std::u16string win(windows), sys(system), data(programData), files(programFiles);
    // Sorted by name, as Windows expects of an environment block.
    const std::u16string entries[] = {
        u"ALLUSERSPROFILE=" + data,
        u"ComSpec=" + sys + u"\\cmd.exe",
        u"OS=Windows_NT",
        u"Path=" + sys + u';' + win + u';' + sys + u"\\Wbem",
        u"PATHEXT=.COM;.EXE;.BAT;.CMD",
        u"ProgramData=" + data,
        u"ProgramFiles=" + files,
        u"SystemDrive=" + win.substr(0, 2),
        u"SystemRoot=" + win,
        u"TEMP=" + std::u16string(temp),
        u"TMP=" + std::u16string(temp),
        u"windir=" + win,
    };
    std::u16string block;
    for (const auto& entry : entries) {
        // Without a temp folder both variables are left out rather than set to nothing; dropping
        // entries does not disturb the sorted order.
        if (temp.empty() && (entry.rfind(u"TEMP=", 0) == 0 || entry.rfind(u"TMP=", 0) == 0)) {
            continue;
        }
        block += entry;
        block.push_back(u'\0');
    }
    // A second NUL in a row ends the block. Because of the NULs inside, its length must come from
    // size(), not from a search for the first NUL.
    block.push_back(u'\0');
    return block;
}

// The order of the script's steps matters. The tunnel goes first, so that its own service is not
// counted among the tunnels that keep WireGuard installed. The marker file is looked for while the
// folder still exists, and msiexec is waited for before the folder is deleted. Errors are
// silenced, so a failed step does not stop the later ones. The string is built on first use and
// the reference stays valid afterwards.
const std::string& cleanupScript() {
    static const std::string script = [] {
        // Each comma ends one script line, and neighbouring literals without a comma are joined. A
        // comma lost after a '#' line would make the next command part of that comment.
        static const char* const lines[] = {
            "# TavoVPN clean-up (Microsoft Store package): runs every 30 minutes as SYSTEM and "
            "does nothing while TavoVPN is",
            "# installed. Once it has been uninstalled it removes the tunnel, WireGuard if TavoVPN "
            "installed it and no other",
            "# WireGuard tunnel exists, this task, and then TavoVPN's files.",
            "$ErrorActionPreference = 'SilentlyContinue'",
            "if (Get-AppxPackage -AllUsers -Name 'Halvenor.TavoVPN') { exit 0 }",
            "$wg = Join-Path $env:ProgramFiles 'WireGuard\\wireguard.exe'",
            "if (Get-Service -Name 'WireGuardTunnel$TavoVPN') { & $wg /uninstalltunnelservice "
            "TavoVPN; Start-Sleep -Seconds 5 }",
            "Unregister-ScheduledTask -TaskName 'TavoVPN free session end' -Confirm:$false",
            "$data = Join-Path $env:ProgramData 'TavoVPN'",
            "# Only a real folder owned by Administrators or SYSTEM is TavoVPN's: any user may "
            "create one under that name.",
            "$item = Get-Item -LiteralPath $data -Force",
            "$ours = $item -and $item.PSIsContainer -and -not ($item.Attributes -band "
            "[IO.FileAttributes]::ReparsePoint) -and ((Get-Acl -LiteralPath "
            "$data).GetOwner([Security.Principal.SecurityIdentifier]).Value -in 'S-1-5-32-544', "
            "'S-1-5-18')",
            "if ($ours -and (Test-Path -LiteralPath (Join-Path $data 'installed-wireguard'))) {",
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
            "# The task goes before the folder: a task left behind must never find a folder a user "
            "made.",
            "Unregister-ScheduledTask -TaskName 'TavoVPN cleanup' -Confirm:$false",
            "if ($ours) { Remove-Item -LiteralPath $data -Recurse -Force }",
        };
        std::string s;
        for (const char* line : lines) {
            s += line;
            // The line breaks are needed for meaning too: a PowerShell comment runs to the end of
            // its line, so without them the opening '#' would silence the whole script.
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
    // The quotes keep a path with blanks in one piece. With /qn the installer shows no window, so
    // nothing waits for an answer from a user.
    std::u16string text = u"/i \"";
    text += packagePath;
    text += u"\" /qn /norestart DO_NOT_LAUNCH=1";
    return text;
}

std::u16string installTunnelArguments(std::u16string_view configPath) {
    // WireGuard names the tunnel after the file, so only a file called TavoVPN.conf gives the
    // service WireGuardTunnel$TavoVPN that the clean-up script looks for.
    std::u16string text = u"/installtunnelservice \"";
    text += configPath;
    text += u"\"";
    return text;
}

bool isFullLocalPath(std::u16string_view path) {
    // "C:\" is the shortest path accepted. "C:file" is refused because it depends on the drive's
    // current folder, and network paths such as "\\server\share" have no drive letter. Only these
    // first three characters are examined.
    if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') {
        return false;
    }
    const char16_t d = path[0];
    return (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
}

std::u16string underFolder(std::u16string_view folder, std::u16string_view tail) {
    if (!isFullLocalPath(folder)) {
        return {};
    }
    std::u16string path(folder);
    // Nothing is inserted between the two, so the tail has to bring its own leading backslash.
    path += tail;
    return path;
}

std::u16string asciiLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // Only A to Z change, independent of the locale, and the length stays the same.
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return out;
}

bool isStorePackagePath(std::u16string_view exePath) {
    // The path is lowered but the marker is not, so the marker's letters must be written in lower
    // case.
    return asciiLower(exePath).find(kStoreFolderMarker) != std::u16string::npos;
}

bool matchesPackagePattern(std::u16string_view name) {
    constexpr std::u16string_view prefix = u"wireguard-amd64-";
    constexpr std::u16string_view suffix = u".msi";
    std::u16string lower = asciiLower(name);
    // The length test keeps the subtraction below from wrapping and stops prefix and suffix from
    // overlapping. The shortest match is 16 + 4 = 20 characters.
    return lower.size() >= prefix.size() + suffix.size() &&
           lower.compare(0, prefix.size(), prefix) == 0 &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::u16string> packageCandidates(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> found;
    for (const auto& name : names) {
        // Names keep the order they came in, so once the limit is reached the later matches are
        // the ones left out.
        if (found.size() < kMaxPackageCandidates && matchesPackagePattern(name)) {
            found.push_back(name);
        }
    }
    return found;
}

std::optional<Version> parseVersion(std::u16string_view text) {
    // Fields the text does not give stay zero.
    Version version{};
    std::size_t field = 0, digits = 0;
    for (char16_t c : text) {
        if (c == u'.') {
            // No digits before a dot means a leading dot or two in a row. The increment comes
            // before the comparison, so a dot too many is refused before field can index past the
            // end.
            if (digits == 0 || ++field == version.size()) {
                return std::nullopt;
            }
            digits = 0;
        } else if (c >= u'0' && c <= u'9' && digits < 5) {
            // At most five digits reach this, so the value peaks at 99999 and cannot overflow
            // before the limit is tested: 65535 passes, 65536 does not.
            version[field] = version[field] * 10 + static_cast<std::uint32_t>(c - u'0');
            ++digits;
            if (version[field] > 65535) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    // Catches an empty text and one that ends in a dot.
    if (digits == 0) {
        return std::nullopt;
    }
    return version;
}

bool hasHandshakeInOutput(std::string_view output) {
    // A number counts only directly after a tab, and one positive number is enough: a tab and "0"
    // is no handshake, a tab and "10" is. Every tab is tried, so the output must hold nothing but
    // handshake times after its tabs; a full dump would match on its ports or byte counts.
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
