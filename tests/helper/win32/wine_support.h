#pragma once

// Shared set-up of the Wine tests: where the programs are, running the helper, the fakes and
// the files they leave.

#include "win32/helper_win32.h"

#include <catch2/catch.hpp>

#include <string>
#include <vector>

namespace wine_test {

using tavovpn::helper::win32::Paths;

const Paths& paths();           // of this computer (the Wine prefix)
std::wstring binFolder();       // the folder of the test program and the helper
std::wstring helperExe();       // the built helper
std::wstring fakesFolder();     // the built fakes
std::wstring packagesFolder();  // the signed and unsigned test packages
std::wstring wireguardFolder(); // program files + "\WireGuard"
std::wstring schtasksExe();     // a fake that must never run

// Starts `exe` with `arguments` (the text after the quoted program path), writes `input` to its
// standard input and closes it; returns the exit code (or -1 when it does not end in 3 minutes).
int run(const std::wstring& exe, const std::wstring& arguments, const std::string& input = {});
int runHelper(const std::wstring& arguments, const std::string& input = {});

std::string readFile(const std::wstring& path);
void writeFile(const std::wstring& path, const std::string& bytes);
bool exists(const std::wstring& path);
void removeTree(const std::wstring& path);
std::string utf8(const std::wstring& text);

// Puts the fakes in place (once) and brings the prefix back to "WireGuard installed, no tunnel,
// no data folder, empty logs, no control files".
void resetMachine();

// Makes `link` a Unix symbolic link to `target` (Wine shows it as a reparse point, as Windows
// shows a junction); the link's folder must exist and `link` must not.
void makeUnixLink(const std::wstring& target, const std::wstring& link);
// Deletes a link made so (only the link).
void removeLink(const std::wstring& link);

// The environment a fake last ran with, one "name=value" a line.
std::vector<std::string> environmentOf(const std::wstring& fakeExe);

// The command lines a fake recorded since the last reset, one per call.
std::vector<std::string> calls(const std::wstring& fakeExe, const wchar_t* suffix = L".log");

// A valid configuration and its normalised form.
std::string sampleConfig();
std::string sampleNormalised();

// Whether this system keeps the security descriptors given to new files and folders. Plain Wine
// does not (it derives owner and access from the Unix owner and mode); Windows does.
bool fileSecurityIsKept();

// The SDDL text of a file system object's owner and access list ("" when unreadable).
std::wstring securityOf(const std::wstring& path);

} // namespace wine_test
