#pragma once

#include "vpn/engine.h"

#include <memory>

// The tunnel engine of the computer this build runs on.
std::shared_ptr<VpnEngine> makePlatformEngine();
