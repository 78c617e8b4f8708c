#pragma once

// Resource numbers shared by tavovpn.rc and the code that loads them.
#define TAVOVPN_APPLICATION_ICON 101
