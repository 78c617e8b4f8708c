#include <QtGlobal>

#ifdef Q_OS_WIN

#include "core/platform_store.h"
#include "dpapi_settings_file.h"

#include <type_traits>

namespace {

// The DPAPI-encrypted settings file in the user's application-data folder. The file work is
// small and local, so it runs in place on the UI thread.
class WindowsStore : public PlatformStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto value = guarded([&] { return file().read(key.toStdString()); });
        if (!value)
            co_return std::nullopt;
        co_return QString::fromStdString(*value);
    }

    QCoro::Task<> write(QString key, QString value) override {
        guarded([&] {
            file().write(key.toStdString(), value.toStdString());
            return 0;
        });
        co_return;
    }

    QCoro::Task<> remove(QString key) override {
        guarded([&] {
            file().remove(key.toStdString());
            return 0;
        });
        co_return;
    }

private:
    tavovpn::settings::DpapiSettingsFile& file() {
        if (!m_file)
            m_file.emplace(tavovpn::settings::DpapiSettingsFile::defaultPath());
        return *m_file;
    }

    // The return type is spelt out: the coroutines above call this before its body is seen.
    template <typename F> static std::invoke_result_t<F> guarded(F&& f) {
        try {
            return f();
        } catch (const tavovpn::settings::DpapiSettingsError& e) {
            throw PlatformStoreError(e.what());
        }
    }

    std::optional<tavovpn::settings::DpapiSettingsFile> m_file;
};

} // namespace

std::unique_ptr<PlatformStore> makeWindowsPlatformStore() {
    return std::make_unique<WindowsStore>();
}

#endif // Q_OS_WIN
