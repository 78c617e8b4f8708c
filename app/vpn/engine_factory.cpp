#include "vpn/engine_factory.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "vpn/win_engine.h"
#else
#include "vpn/unavailable_engine.h"
#endif

std::shared_ptr<VpnEngine> makePlatformEngine() {
#ifdef Q_OS_WIN
    return std::make_shared<WinEngine>();
#else
    return std::make_shared<UnavailableEngine>();
#endif
}
