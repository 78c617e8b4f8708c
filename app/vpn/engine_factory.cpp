/*
 * Picks the tunnel engine at compile time, so a build includes one engine header and each call
 * makes a new engine.
 */
#include "vpn/engine_factory.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include "vpn/win_engine.h"
#elif defined(Q_OS_LINUX)
#include "vpn/linux_engine.h"
#else
#include "vpn/unavailable_engine.h"
#endif

std::shared_ptr<VpnEngine> makePlatformEngine() {
#if defined(Q_OS_WIN)
    return std::make_shared<WinEngine>();
#elif defined(Q_OS_LINUX)
    return std::make_shared<LinuxEngine>();
#else
    return std::make_shared<UnavailableEngine>();
#endif
}
