#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavovpn::helper {

// Fixed names shared with the client, WireGuard for Windows and the clean-up script.
inline constexpr std::u16string_view kTunnelName = u"TavoVPN";
inline constexpr std::u16string_view kTunnelServiceName = u"WireGuardTunnel$TavoVPN";
inline constexpr std::u16string_view kMutexName = u"Global\\TavoVPNHelper";
inline constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\TavoVPN-";
// The owner-rights entry takes away the implied right of the pipe's (unelevated) owner to
// change the access list.
inline constexpr std::u16string_view kPipeSddl = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;RC;;;OW)";
// Owned by Administrators, open to SYSTEM and Administrators only.
inline constexpr std::u16string_view kLockSddl = u"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
inline constexpr std::u16string_view kDataFolderSddl = u"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
inline constexpr std::u16string_view kDataFolderName = u"\\TavoVPN";
inline constexpr std::u16string_view kConfigFileName = u"\\TavoVPN.conf";
inline constexpr std::u16string_view kMarkerFileName = u"\\installed-wireguard";
// The children's temporary folder, inside the data folder.
inline constexpr std::u16string_view kTempFolderName = u"\\temp";
inline constexpr std::u16string_view kWireGuardFolderName = u"\\WireGuard";
inline constexpr std::u16string_view kWireGuardExeName = u"\\wireguard.exe";
inline constexpr std::u16string_view kWgExeName = u"\\wg.exe";
inline constexpr std::u16string_view kPackageFolderName = u"\\wireguard";
inline constexpr std::u16string_view kPackageCopyPrefix = u"\\installing-wireguard-";
inline constexpr std::u16string_view kPackagePattern = u"wireguard-amd64-*.msi";
inline constexpr std::u16string_view kRequiredSigner = u"WireGuard LLC";
// Older signed releases are never installed.
inline constexpr std::u16string_view kMinimumWireGuardVersion = u"0.5.3";
// Packages looked at in the package folder, at most (each is copied and checked).
inline constexpr std::size_t kMaxPackageCandidates = 8;
inline constexpr std::u16string_view kMsiexecName = u"\\msiexec.exe";
inline constexpr std::u16string_view kPowerShellName = u"\\WindowsPowerShell\\v1.0\\powershell.exe";
inline constexpr std::u16string_view kSessionEndTaskName = u"TavoVPN free session end";
inline constexpr std::u16string_view kCleanupTaskName = u"TavoVPN cleanup";
inline constexpr std::u16string_view kStoreFolderMarker = u"\\windowsapps\\";
inline constexpr std::u16string_view kUntrustedSuffix = u".untrusted-";

inline constexpr std::u16string_view kUninstallTunnelArguments = u"/uninstalltunnelservice TavoVPN";
inline constexpr std::u16string_view kHandshakeArguments = u"show TavoVPN latest-handshakes";

inline constexpr std::uint32_t kInstallerTimeoutMs = 300000;
inline constexpr std::uint32_t kTunnelCommandTimeoutMs = 120000;
inline constexpr std::uint32_t kHandshakeTimeoutMs = 10000;
inline constexpr std::uint32_t kLockTimeoutMs = 180000;
inline constexpr std::uint32_t kPipeConnectTimeoutMs = 60000;

// The 16 bytes as 32 lower-case hexadecimal digits.
std::u16string hexOf(const std::uint8_t (&bytes)[16]);
// "\\.\pipe\TavoVPN-" and the 16 bytes as 32 lower-case hexadecimal digits.
std::u16string pipeNameFromBytes(const std::uint8_t (&bytes)[16]);
// The prefix exactly, then exactly 32 hexadecimal digits of either case.
bool isValidPipeName(std::u16string_view name);

// Parameter text for the elevated copy: each argument quoted and followed by a blank, then the
// pipe option when a pipe name is given.
std::u16string relayParameters(const std::vector<std::u16string>& arguments,
                               std::u16string_view pipeName);

// The scheduled tasks, registered through the Task Scheduler's own interface as task XML: no
// PowerShell or task tool runs in the helper. Both run as SYSTEM with the highest rights.
// `start` is a taskTime. The session-end task runs wireguard.exe once to remove the tunnel.
std::u16string sessionEndTaskXml(std::u16string_view wireguardExe, std::u16string_view start);
// The clean-up task runs PowerShell every 30 minutes with the clean-up script carried in its
// own arguments (an encoded command), so there is no script file anyone could replace.
std::u16string cleanupTaskXml(std::u16string_view powerShellExe, std::u16string_view start);
std::u16string cleanupTaskArguments();
// "YYYY-MM-DDTHH:MM:SS+00:00" of a UTC time.
std::u16string taskTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second);
std::u16string xmlEscape(std::u16string_view text);
std::string base64(std::string_view bytes);

// The environment every child of the helper gets instead of the caller's: the system's folders
// and search path only, and `temp` as TEMP and TMP. Empty when a folder is not a full local path.
// Without `temp` (empty) the two are left out, and Windows gives the child its own folder, which
// only administrators can write to.
std::u16string childEnvironment(std::u16string_view windows, std::u16string_view system,
                                std::u16string_view programData, std::u16string_view programFiles,
                                std::u16string_view temp);

// The clean-up script, ASCII with CR LF ends.
const std::string& cleanupScript();
// The marker file content, 48 bytes.
const std::string& installedMarker();

std::u16string installerArguments(std::u16string_view packagePath);
std::u16string installTunnelArguments(std::u16string_view configPath);

// True when the helper's own path lies in a store package folder.
bool isStorePackagePath(std::u16string_view exePath);

// The package names a folder search may return include names that only match through their
// short form; this keeps names whose long form matches "wireguard-amd64-*.msi" (case-insensitive,
// as the file system compares).
bool matchesPackagePattern(std::u16string_view name);
// The matching names, at most kMaxPackageCandidates of them. Which one is installed is decided by
// the version inside each checked package, never by its name.
std::vector<std::u16string> packageCandidates(const std::vector<std::u16string>& names);

// A version as installers write it: one to four numbers of ASCII digits, each at most 65535,
// separated by single dots; missing numbers count as 0. Compares number by number.
using Version = std::array<std::uint32_t, 4>;
std::optional<Version> parseVersion(std::u16string_view text);

// True when any number right after a tab in the latest-handshakes output is above 0.
bool hasHandshakeInOutput(std::string_view output);

// A full local path: a drive letter, ":" and "\". Nothing else names a place the helper may
// run a program from or keep its files in; a path such as "\msiexec.exe" is relative to the
// current drive, whose root any user may write to.
bool isFullLocalPath(std::u16string_view path);
// `folder` followed by `tail`; empty when `folder` is not a full local path (Windows could not
// report it), so nothing is ever looked for at the root of the current drive.
std::u16string underFolder(std::u16string_view folder, std::u16string_view tail);

// Lower-cases ASCII letters only.
std::u16string asciiLower(std::u16string_view text);

} // namespace tavovpn::helper
