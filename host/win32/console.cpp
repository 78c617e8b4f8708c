#include "console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <io.h>

namespace tavovpn::host {
namespace {

// Whether a C stream already writes somewhere: a window program's streams are closed unless
// the parent handed it files or pipes.
bool writesSomewhere(FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2 && handle != 0;
}

void toConsole(FILE* stream) {
    if (!writesSomewhere(stream)) {
        FILE* reopened = nullptr;
        freopen_s(&reopened, "CONOUT$", "w", stream);
    }
}

} // namespace

bool attachParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole()) {
            return false;
        }
    }
    toConsole(stdout);
    toConsole(stderr);
    return true;
}

} // namespace tavovpn::host
#endif
