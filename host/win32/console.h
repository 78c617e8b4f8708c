#pragma once

#ifdef _WIN32
namespace tavovpn::host {

// The program is a window program, so Windows gives it no console. Started from one (a command
// prompt, a script), it writes to that console; with none and a debugger attached, to a new one.
// An output the parent redirected (a file, a pipe) stays where it goes. Returns whether the
// program now has a console.
bool attachParentConsole();

} // namespace tavovpn::host
#endif
