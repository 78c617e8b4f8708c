// tavovpn-helper: no window, no console, no output. The exit code is the whole answer.
#include "win32/helper_win32.h"

#include "core/command_line.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tavovpn::helper;
    // DLLs loaded from now on come from the system folder only, never the helper's own folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) {
        return kExitBadCommandLine;
    }
    std::vector<std::u16string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::utf16(argv[i]));
    }
    LocalFree(argv);
    return win32::helperMain(arguments);
}
