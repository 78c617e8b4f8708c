/*
 * Turns a UTF-16 command line into UTF-8 arguments: Windows splits it, then each piece is
 * converted on its own, so a piece that fails to convert still keeps its position in the list.
 */
#include "arguments.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

namespace tavovpn::host {

namespace {

std::string utf8(const wchar_t* text) {
    const int length = lstrlenW(text);
    if (length == 0) {
        return {};
    }
    // The first call only measures. Passing the length without the terminator keeps the null out
    // of the count, so the string holds exactly the converted bytes.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

} // namespace

std::vector<std::string> splitCommandLine(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(commandLine, &count);
    std::vector<std::string> arguments;
    if (!list) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8(list[i]));
    }
    // The list and its texts are one allocation, so a single call releases both.
    LocalFree(list);
    return arguments;
}

std::vector<std::string> programArguments() {
    return splitCommandLine(GetCommandLineW());
}

} // namespace tavovpn::host
#endif
