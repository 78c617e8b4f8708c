#include "win32/helper_win32.h"

#include "core/texts.h"

namespace tavovpn::helper::win32 {

// Registration results are not looked at: a task that cannot be registered must not fail the
// connection.
void scheduleSessionEnd(const Paths& paths, int seconds) {
    runProcess(paths.powerShell,
               wide(scheduleSessionEndArguments(utf16(paths.wireguardExe),
                                                static_cast<std::uint32_t>(seconds))),
               nullptr, kTaskCommandTimeoutMs);
}

void cancelSessionEnd(const Paths& paths) {
    runProcess(paths.powerShell, wide(cancelSessionEndArguments()), nullptr, kTaskCommandTimeoutMs);
}

bool isStorePackage(const Paths& paths) {
    return isStorePackagePath(utf16(paths.exe));
}

void registerCleanupTask(const Paths& paths) {
    if (!writeNewFile(paths.cleanupScript, cleanupScript())) {
        return;
    }
    runProcess(paths.schtasks,
               wide(cleanupTaskArguments(utf16(paths.powerShell), utf16(paths.cleanupScript))),
               nullptr, kTaskCommandTimeoutMs);
}

} // namespace tavovpn::helper::win32
