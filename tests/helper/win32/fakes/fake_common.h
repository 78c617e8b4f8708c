#pragma once

// Shared by the fake Windows programs the Wine tests put in place of the real ones.

#include <windows.h>

#include <string>

namespace fake {

inline std::wstring ownPath() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

inline std::wstring ownFolder() {
    std::wstring path = ownPath();
    return path.substr(0, path.find_last_of(L'\\'));
}

inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string readFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    std::string text;
    if (f == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(f);
    return text;
}

inline std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// Appends this run's exact command line, as UTF-8 and one line, to "<own path>.log".
inline void recordCommandLine() {
    std::string line = utf8(GetCommandLineW()) + "\n";
    HANDLE f = CreateFileW((ownPath() + L".log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                           nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(f);
    }
}

// Writes this run's environment, one "name=value" a line, to "<own path>.env", and its current
// folder to "<own path>.cwd".
inline void recordEnvironment() {
    wchar_t current[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    const std::string folder = utf8(std::wstring(current, n < MAX_PATH ? n : 0));
    HANDLE cwd = CreateFileW((ownPath() + L".cwd").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (cwd != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(cwd, folder.data(), static_cast<DWORD>(folder.size()), &written, nullptr);
        CloseHandle(cwd);
    }
    std::string text;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        text += utf8(entry) + "\n";
    }
    FreeEnvironmentStringsW(block);
    HANDLE f = CreateFileW((ownPath() + L".env").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(f);
    }
}

// The exit code the test asked for in "<own path>.exit", else `fallback`.
inline int requestedExitCode(int fallback) {
    std::string text = readFile(ownPath() + L".exit");
    return text.empty() ? fallback : std::atoi(text.c_str());
}

} // namespace fake
