#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

namespace tavovpn::host {

// A command line split by the Windows rules, the program name first, each argument converted
// from UTF-16 to UTF-8; one that is not valid UTF-16 becomes empty.
std::vector<std::string> splitCommandLine(const wchar_t* commandLine);

// This program's arguments, from its UTF-16 command line: the 8-bit ones lose every character
// outside the system code page.
std::vector<std::string> programArguments();

} // namespace tavovpn::host
#endif
