/*
 * Registers, deletes and looks up tasks in the root folder of the Task Scheduler. Each operation
 * goes through withTaskFolder, which sets up COM, connects, runs the given work and takes
 * everything down again, so no connection is kept between calls. Registration passes a task XML
 * built elsewhere, with times made by timeFromNow, and runs the task as SYSTEM.
 */
#include "win32/helper_win32.h"

#include "core/texts.h"

#include <oleauto.h>
#include <taskschd.h>

namespace tavovpn::helper::win32 {
namespace {

struct Bstr {
    BSTR b;
    // Built from pointer and length, so the view needs no terminating null.
    explicit Bstr(std::u16string_view text)
        : b(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                              static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

template <typename T> struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) {
            p->Release();
        }
    }
    T** out() { return &p; }
};

// Runs `work` with the root folder of the Task Scheduler; does nothing when it cannot be had.
template <typename F> void withTaskFolder(F work) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // This inner block ends before CoUninitialize, so the interfaces are released while COM is
        // still up.
        Com<ITaskService> service;
        Com<ITaskFolder> root;
        VARIANT none;
        VariantInit(&none);
        Bstr rootName(u"\\");
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskService,
                                       reinterpret_cast<void**>(service.out()))) &&
            SUCCEEDED(service.p->Connect(none, none, none, none)) &&
            SUCCEEDED(service.p->GetFolder(rootName.b, root.out()))) {
            work(root.p);
        }
    }
    // Only a successful initialisation may be balanced, and S_FALSE for an already initialised
    // thread is one. After a failure, such as a thread in another apartment mode, the work is
    // still tried.
    if (SUCCEEDED(init)) {
        CoUninitialize();
    }
}

void registerTask(std::u16string_view name, const std::u16string& xml) {
    withTaskFolder([&](ITaskFolder* root) {
        Bstr taskName(name), text(xml), system(u"SYSTEM");
        VARIANT user, none;
        VariantInit(&none);
        VariantInit(&user);
        user.vt = VT_BSTR;
        // Borrowed from system, which frees it. Calling VariantClear on user would free the string
        // twice.
        user.bstrVal = system.b;
        Com<IRegisteredTask> task;
        // TASK_CREATE_OR_UPDATE replaces a task of the same name, so registering again needs no
        // removal first.
        root->RegisterTask(taskName.b, text.b, TASK_CREATE_OR_UPDATE, user, none,
                           TASK_LOGON_SERVICE_ACCOUNT, none, task.out());
    });
}

} // namespace

void removeTask(std::u16string_view name) {
    withTaskFolder([&](ITaskFolder* root) {
        Bstr taskName(name);
        root->DeleteTask(taskName.b, 0);
    });
}

namespace {

// The UTC time `seconds` from now, as the task XML wants it.
std::u16string timeFromNow(int seconds) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts in steps of 100 ns, 10,000,000 to the second: 90 seconds add 900,000,000.
    // Adding to the 64-bit QuadPart carries from the low half into the high one.
    t.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
    FILETIME then{t.LowPart, t.HighPart};
    SYSTEMTIME st{};
    FileTimeToSystemTime(&then, &st);
    return taskTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

} // namespace

void scheduleSessionEnd(const Paths& paths, int seconds) {
    registerTask(kSessionEndTaskName,
                 sessionEndTaskXml(utf16(paths.wireguardExe), timeFromNow(seconds)));
}

void cancelSessionEnd(const Paths&) {
    removeTask(kSessionEndTaskName);
}

bool isStorePackage(const Paths& paths) {
    return isStorePackagePath(utf16(paths.exe));
}

void registerCleanupTask(const Paths& paths) {
    registerTask(kCleanupTaskName, cleanupTaskXml(utf16(paths.powerShell), timeFromNow(0)));
}

bool taskExists(std::u16string_view name) {
    // Stays false when the Task Scheduler cannot be reached, so false does not prove that the task
    // is absent.
    bool found = false;
    withTaskFolder([&](ITaskFolder* root) {
        Bstr taskName(name);
        Com<IRegisteredTask> task;
        found = SUCCEEDED(root->GetTask(taskName.b, task.out())) && task.p;
    });
    return found;
}

} // namespace tavovpn::helper::win32
