# Cross build of the whole Windows client against the Qt, QCoro and libsodium that
# scripts/windows/sdk builds (TAVOVPN_WINDOWS_SDK, by default the script's cache folder).
# Unlike the Qt-free build, programs link the MinGW runtime as DLLs, as the Qt DLLs beside them
# do; the helper links statically on its own.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "")

if(DEFINED ENV{TAVOVPN_WINDOWS_SDK})
    set(TAVOVPN_WINDOWS_SDK "$ENV{TAVOVPN_WINDOWS_SDK}")
else()
    set(TAVOVPN_WINDOWS_SDK "$ENV{HOME}/.cache/tavovpn/windows-sdk/6.4.2")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${TAVOVPN_WINDOWS_SDK}")
list(APPEND CMAKE_PREFIX_PATH "${TAVOVPN_WINDOWS_SDK}")

# Qt's build tools (moc, rcc, qmlcachegen, lrelease, the shader tool) are the system's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# libsodium's pkg-config file is in the SDK, and only there.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVOVPN_WINDOWS_SDK}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
