#pragma once

// Says a text through UI Automation: Narrator and NVDA speak a notification event raised on the
// window. Qt 6.4 raises none of its own, so the host raises one for each status change and toast.

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <oleauto.h>
#include <unknwn.h>

#include <string>

namespace tavovpn::host {

enum class UiaSaid {
    Raised,      // handed to UI Automation
    Unavailable, // this Windows has no such call (before Windows 10 1709): nothing is said
    Failed,      // the call refused it
};

// Resolves the calls once, from System32 only, so a copy beside the program is never loaded and
// a Windows without them still starts.
class UiaNotifier {
public:
    explicit UiaNotifier(const wchar_t* library = L"uiautomationcore.dll");
    ~UiaNotifier();
    UiaNotifier(const UiaNotifier&) = delete;
    UiaNotifier& operator=(const UiaNotifier&) = delete;

    bool available() const { return m_raise && m_hostProvider; }
    // `important` texts (errors) interrupt what is being said; others replace only an earlier
    // text of the program that has not been spoken yet.
    UiaSaid say(HWND window, const std::wstring& text, bool important = false) const;

private:
    using RaiseFn = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
    using HostProviderFn = HRESULT(WINAPI*)(HWND, IUnknown**);
    HMODULE m_module = nullptr;
    RaiseFn m_raise = nullptr;
    HostProviderFn m_hostProvider = nullptr;
};

} // namespace tavovpn::host
#endif
