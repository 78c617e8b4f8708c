/*
 * Loads the UI Automation library at run time, looks up two functions in it and uses them to raise
 * a notification event for a window. The lookups in the constructor decide what later calls can
 * do: unless both succeeded, they end as unavailable. The library stays loaded as long as the
 * object, because the function pointers lead into it.
 */
#include "uia_notification.h"

#ifdef _WIN32
namespace tavovpn::host {

namespace {
// UIAutomationCoreApi.h's values, kept here so older SDK headers do not matter.
constexpr int kNotificationKindOther = 4;
constexpr int kProcessingImportantMostRecent = 1;
constexpr int kProcessingMostRecent = 3;

template <typename Fn> Fn resolve(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
} // namespace

UiaNotifier::UiaNotifier(const wchar_t* library) {
    m_module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_module)
        return;
    m_raise = resolve<RaiseFn>(m_module, "UiaRaiseNotificationEvent");
    m_hostProvider = resolve<HostProviderFn>(m_module, "UiaHostProviderFromHwnd");
}

UiaNotifier::~UiaNotifier() {
    if (m_module)
        FreeLibrary(m_module);
}

UiaSaid UiaNotifier::say(HWND window, const std::wstring& text, bool important) const {
    if (!available())
        return UiaSaid::Unavailable;
    if (!window || text.empty())
        return UiaSaid::Failed;
    IUnknown* provider = nullptr;
    // A success code without a provider counts as a failure too, since the event is raised on that
    // object.
    if (FAILED(m_hostProvider(window, &provider)) || !provider)
        return UiaSaid::Failed;
    BSTR display = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    BSTR activity = SysAllocString(L"TavoVPN.status");
    // If either string could not be allocated, the event is not raised. SysFreeString accepts
    // null, so the clean-up below serves both outcomes.
    const HRESULT hr = display && activity ? m_raise(provider, kNotificationKindOther,
                                                     important ? kProcessingImportantMostRecent
                                                               : kProcessingMostRecent,
                                                     display, activity)
                                           : E_OUTOFMEMORY;
    SysFreeString(display);
    SysFreeString(activity);
    provider->Release();
    return SUCCEEDED(hr) ? UiaSaid::Raised : UiaSaid::Failed;
}

} // namespace tavovpn::host
#endif
