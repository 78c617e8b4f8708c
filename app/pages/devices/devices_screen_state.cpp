#include "devices_screen_state.h"

#include "api/json.h"
#include "connection/engine_texts.h"
#include "ui/formatters.h"
#include "vpn/engine.h"

#include <QHash>
#include <QJsonArray>
#include <QVariantMap>

void DevicesScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_languageListener);
    m_app = app;
    m_guard.setApp(app);
    if (app)
        m_languageListener = QObject::connect(app->preferences(), &Preferences::languageChanged,
                                              this, &DevicesScreenState::rebuild);
    emit appChanged();
    rebuild();
    if (app)
        loadFromView();
}

void DevicesScreenState::setWindow(QObject* window) {
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

QString DevicesScreenState::icon(const QString& platform) {
    static const QHash<QString, QString> icons{
        {QStringLiteral("android"), QStringLiteral("phone_android")},
        {QStringLiteral("ios"), QStringLiteral("phone_iphone")},
        {QStringLiteral("windows"), QStringLiteral("laptop")},
        {QStringLiteral("linux"), QStringLiteral("laptop")},
        {QStringLiteral("macos"), QStringLiteral("laptop")},
        {QStringLiteral("router"), QStringLiteral("router")},
        {QStringLiteral("tv"), QStringLiteral("tv")},
        {QStringLiteral("chrome"), QStringLiteral("web")},
    };
    return icons.value(platform, QStringLiteral("devices_other"));
}

QString DevicesScreenState::summaryText(const QJsonObject& answer, const Translate& t) {
    const qint64 count = answer.value(QLatin1String("devices")).toArray().size();
    const qint64 limit = json::integer(answer.value(QLatin1String("device_limit"))).value_or(0);
    if (limit != 0)
        return fillPlaceholders(t(QStringLiteral("{0} / {1} devices on your plan")),
                                {QString::number(count), QString::number(limit)});
    return countText(count, t(QStringLiteral("{0} device · no limit on your plan")),
                     t(QStringLiteral("{0} devices · no limit on your plan")));
}

QVariantMap DevicesScreenState::row(const QJsonObject& device, const Translate& t) {
    const QString name = json::text(device.value(QLatin1String("name")));
    const bool thisDevice = json::isTrue(device.value(QLatin1String("this_device")));
    const bool overLimit = json::isTrue(device.value(QLatin1String("over_limit")));
    QStringList parts;
    const QString os = json::text(device.value(QLatin1String("os_detail")));
    if (!os.isEmpty())
        parts << os;
    if (overLimit)
        parts << t(QStringLiteral("Over the plan limit: cannot connect"));
    const QString lastUsed = json::text(device.value(QLatin1String("last_used_at")));
    if (!lastUsed.isEmpty())
        parts << t(QStringLiteral("Last used")) + QLatin1Char(' ') +
                     lastUsed.section(QLatin1Char(' '), 0, 0);
    QVariantMap row;
    row.insert(QStringLiteral("id"), device.value(QLatin1String("id")).toVariant());
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("title"), thisDevice ? name + QStringLiteral(" (") +
                                                         t(QStringLiteral("this computer")) +
                                                         QLatin1Char(')')
                                                   : name);
    row.insert(QStringLiteral("subtitle"), parts.join(QStringLiteral(" · ")));
    row.insert(QStringLiteral("icon"), icon(json::text(device.value(QLatin1String("platform")))));
    row.insert(QStringLiteral("overLimit"), overLimit);
    row.insert(QStringLiteral("thisDevice"), thisDevice);
    return row;
}

void DevicesScreenState::rebuild() {
    m_devices.clear();
    m_summary.clear();
    if (m_answer) {
        const Translate translate = [this](const QString& text) { return t(text); };
        for (const QJsonValue& device : m_answer->value(QLatin1String("devices")).toArray())
            if (device.isObject())
                m_devices << row(device.toObject(), translate);
        m_summary = summaryText(*m_answer, translate);
    }
    emit changed();
}

QCoro::Task<> DevicesScreenState::load() {
    QPointer<DevicesScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    const int load = ++m_loads;
    m_error.clear();
    emit changed();
    const QJsonObject body = json::action(QStringLiteral("list"));
    std::optional<QJsonObject> answer;
    QString error;
    try {
        answer = co_await app->call(QStringLiteral("devices"), body);
    } catch (const ApiException& e) {
        error = e.message;
    }
    if (!self || load != self->m_loads)
        co_return;
    if (answer)
        m_answer = std::move(answer);
    else
        m_error = error;
    rebuild();
}

QString DevicesScreenState::nameProblem(const QString& name, const Translate& t) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return t(QStringLiteral("Enter a name for the device."));
    if (trimmed.size() > kNameMax)
        return fillPlaceholders(t(QStringLiteral("The name is too long (at most {0} characters).")),
                                {QString::number(kNameMax)});
    return {};
}

QCoro::Task<> DevicesScreenState::rename(QVariantMap device) {
    QPointer<DevicesScreenState> self(this);
    if (!m_app)
        co_return;
    // Ask first, then tell the view: an answer given at once is kept.
    auto asked = m_rename.ask();
    emit renameRequested(device.value(QStringLiteral("name")).toString());
    const std::optional<QVariant> answer = co_await asked;
    QPointer<AppState> app = self ? self->m_app : nullptr;
    if (!self || !app || !answer)
        co_return;
    const QString name = answer->toString().trimmed();
    if (name.isEmpty())
        co_return;
    QJsonObject body = json::action(QStringLiteral("rename"));
    body.insert(QStringLiteral("device_id"),
                QJsonValue::fromVariant(device.value(QStringLiteral("id"))));
    body.insert(QStringLiteral("name"), name);
    try {
        co_await app->call(QStringLiteral("devices"), body);
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
        co_return;
    }
    if (self)
        co_await self->load();
}

QCoro::Task<> DevicesScreenState::remove(QVariantMap device) {
    QPointer<DevicesScreenState> self(this);
    if (!m_app)
        co_return;
    const bool thisDevice = device.value(QStringLiteral("thisDevice")).toBool();
    const QString text =
        thisDevice ? t(QStringLiteral("This is this computer: removing it signs TavoVPN out here."))
                   : t(QStringLiteral("It is disconnected and its app is signed out."));
    auto asked = m_remove.ask();
    emit removeRequested(device.value(QStringLiteral("name")).toString(), text);
    const std::optional<QVariant> confirmed = co_await asked;
    QPointer<AppState> app = self ? self->m_app : nullptr;
    if (!self || !app || !confirmed || !confirmed->toBool())
        co_return;
    const QJsonValue id = QJsonValue::fromVariant(device.value(QStringLiteral("id")));
    // Made outside the co_await: GCC 12 can destroy a temporary of a co_await twice.
    std::function<QCoro::Task<QJsonObject>(std::optional<QString>)> action =
        [app, id](std::optional<QString> pin) -> QCoro::Task<QJsonObject> {
        if (!app)
            co_return QJsonObject();
        QJsonObject body = json::action(QStringLiteral("remove"));
        body.insert(QStringLiteral("device_id"), id);
        if (pin)
            body.insert(QStringLiteral("parental_pin"), *pin);
        co_return co_await app->call(QStringLiteral("devices"), body);
    };
    try {
        const std::optional<QJsonObject> answer =
            co_await m_guard.withParentalPin<QJsonObject>(std::move(action));
        if (!self || !answer)
            co_return;
        if (json::isTrue(answer->value(QLatin1String("signed_out")))) {
            // This device's sign-in is gone on the service: sign out here, no PIN asked.
            if (!app)
                co_return;
            co_await app->signOut();
            if (self && self->m_window)
                QMetaObject::invokeMethod(self->m_window, "closePages");
            co_return;
        }
        co_await self->load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    } catch (const EngineError& e) {
        if (self)
            emit self->toast(engine_texts::failure(
                                 self->t(QStringLiteral("Could not sign out on this computer")), e,
                                 [self](const QString& text) { return self->t(text); }),
                             true);
    }
}
