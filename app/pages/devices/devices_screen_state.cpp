/*
 * Lists the devices of the plan and lets the user rename or remove one through the "devices"
 * endpoint. load() stores the service's answer in m_answer, and rebuild() derives the rows and the
 * summary from it, so a new language needs no request. rename() and remove() first ask the user
 * through a prompt, then call the service and load the list again instead of editing it in place.
 * Removing this computer ends in a sign-out and closed pages instead of a reload.
 */
#include "devices_screen_state.h"

#include "api/json.h"
#include "connection/engine_texts.h"
#include "ui/formatters.h"
#include "vpn/engine.h"

#include <QHash>

void DevicesScreenState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { rebuild(); }))
        return;
    // The guard makes the removal request that may need the parental PIN, so it has to follow the
    // same app.
    m_guard.setApp(app);
    emit appChanged();
    rebuild();
    if (app)
        loadFromView();
}

void DevicesScreenState::setWindow(QObject* window) {
    if (m_window == window)
        return;
    // Needed only after this computer was removed, when remove() asks it to close the pages.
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
    // The match is exact, case included; a platform not in the table gets the general icon.
    return icons.value(platform, QStringLiteral("devices_other"));
}

QVariantList DevicesScreenState::deviceList() const {
    QVariantList list;
    list.reserve(m_devices.size());
    for (const DeviceRow& row : m_devices)
        list.append(QVariant::fromValue(row));
    return list;
}

QString DevicesScreenState::summaryText(const DevicesAnswer& answer, const Translate& t) {
    const qint64 count = answer.count;
    const qint64 limit = answer.limit;
    // A limit of 0 means no limit. A count of 2 with a limit of 5 gives "2 / 5 devices on your
    // plan"; a count of 1 with a limit of 0 gives "1 device · no limit on your plan".
    if (limit != 0)
        return fillPlaceholders(t(QStringLiteral("{0} / {1} devices on your plan")),
                                {QString::number(count), QString::number(limit)});
    return countText(count, t(QStringLiteral("{0} device · no limit on your plan")),
                     t(QStringLiteral("{0} devices · no limit on your plan")));
}

DeviceRow DevicesScreenState::row(const Device& device, const Translate& t) {
    QStringList parts;
    if (!device.osDetail.isEmpty())
        parts << device.osDetail;
    if (device.overLimit)
        parts << t(QStringLiteral("Over the plan limit: cannot connect"));
    // Keeps only what stands before the first space, so "Monday 10:30" becomes "Monday"; a text
    // without a space is kept whole.
    if (!device.lastUsedAt.isEmpty())
        parts << t(QStringLiteral("Last used")) + QLatin1Char(' ') +
                     device.lastUsedAt.section(QLatin1Char(' '), 0, 0);
    DeviceRow row;
    row.id = device.id;
    // The plain name is kept beside the title because the rename and remove questions use it
    // without the mark for this computer.
    row.name = device.name;
    row.title = device.thisDevice ? device.name + QStringLiteral(" (") +
                                        t(QStringLiteral("this computer")) + QLatin1Char(')')
                                  : device.name;
    // Joining a list puts the dot only between parts that exist; a device with none gets an empty
    // subtitle.
    row.subtitle = parts.join(QStringLiteral(" · "));
    row.icon = icon(device.platform);
    row.overLimit = device.overLimit;
    row.thisDevice = device.thisDevice;
    return row;
}

// Starts from empty each time, so it may run as often as needed; without an answer it leaves no
// rows and no summary.
void DevicesScreenState::rebuild() {
    m_devices.clear();
    m_summary.clear();
    if (m_answer) {
        const Translate translate = [this](const QString& text) { return t(text); };
        for (const Device& device : m_answer->devices)
            m_devices << row(device, translate);
        m_summary = summaryText(*m_answer, translate);
    }
    emit changed();
}

QCoro::Task<> DevicesScreenState::load() {
    if (!m_app)
        co_return;
    // The old error goes as soon as a new try starts, while the rows stay until an answer replaces
    // them.
    m_error.clear();
    emit changed();
    const QJsonObject body = json::action(QStringLiteral("list"));
    const auto result = co_await m_loads.run(this, m_app->call(QStringLiteral("devices"), body));
    // Empty when a newer load has overtaken this one, whose answer is then dropped.
    if (!result)
        co_return;
    if (result->ok())
        m_answer = DevicesAnswer::read(*result->value);
    else
        m_error = result->message();
    rebuild();
}

// Returns an empty string when the name will do. The length is measured after trimming, as
// rename() sends it, and exactly kNameMax characters still pass.
QString DevicesScreenState::nameProblem(const QString& name, const Translate& t) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return t(QStringLiteral("Enter a name for the device."));
    if (trimmed.size() > kNameMax)
        return fillPlaceholders(t(QStringLiteral("The name is too long (at most {0} characters).")),
                                {QString::number(kNameMax)});
    return {};
}

// The row is taken by value: the list may be rebuilt while the question is open, which would leave
// a reference dangling.
QCoro::Task<> DevicesScreenState::rename(DeviceRow device) {
    QPointer<DevicesScreenState> self(this);
    if (!m_app)
        co_return;
    // Ask first, then tell the view: an answer given at once is kept.
    auto asked = m_rename.ask();
    emit renameRequested(device.name);
    const std::optional<QVariant> answer = co_await asked;
    // Read again after the wait, since the page may be gone or hold another app by now.
    QPointer<AppState> app = self ? self->m_app.get() : nullptr;
    if (!self || !app || !answer)
        co_return;
    const QString name = answer->toString().trimmed();
    if (name.isEmpty())
        co_return;
    QJsonObject body = json::action(QStringLiteral("rename"));
    body.insert(QStringLiteral("device_id"), QJsonValue::fromVariant(device.id));
    body.insert(QStringLiteral("name"), name);
    try {
        co_await app->call(QStringLiteral("devices"), body);
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
        // Nothing was renamed, so the list is not loaded again.
        co_return;
    }
    if (self)
        co_await self->load();
}

QCoro::Task<> DevicesScreenState::remove(DeviceRow device) {
    QPointer<DevicesScreenState> self(this);
    if (!m_app)
        co_return;
    const QString text =
        device.thisDevice
            ? t(QStringLiteral("This is this computer: removing it signs TavoVPN out here."))
            : t(QStringLiteral("It is disconnected and its app is signed out."));
    // Asked before the signal, as in rename(), so that a handler answering at once finds the
    // question open.
    auto asked = m_remove.ask();
    emit removeRequested(device.name, text);
    const std::optional<QVariant> confirmed = co_await asked;
    QPointer<AppState> app = self ? self->m_app.get() : nullptr;
    // Dismissing the question gives no value and declining gives false; only an explicit true goes
    // on.
    if (!self || !app || !confirmed || !confirmed->toBool())
        co_return;
    // The action holds copies of the id and the app pointer and nothing of the page. A coroutine
    // lambda's captures live in the function object, so that object has to outlast any task it
    // starts.
    const QJsonValue id = QJsonValue::fromVariant(device.id);
    // Made outside the co_await: GCC 12 can destroy a temporary of a co_await twice.
    std::function<QCoro::Task<DeviceRemoval>(std::optional<QString>)> action =
        [app, id](std::optional<QString> pin) -> QCoro::Task<DeviceRemoval> {
        if (!app)
            co_return DeviceRemoval();
        QJsonObject body = json::action(QStringLiteral("remove"));
        body.insert(QStringLiteral("device_id"), id);
        // The field is left out altogether when no PIN is given, so the same action serves both
        // cases.
        if (pin)
            body.insert(QStringLiteral("parental_pin"), *pin);
        const QJsonObject reply = co_await app->call(QStringLiteral("devices"), body);
        co_return DeviceRemoval::read(reply);
    };
    try {
        const std::optional<DeviceRemoval> answer =
            co_await m_guard.withParentalPin<DeviceRemoval>(std::move(action));
        // No answer means the guarded request was not carried through; the list stays as it is.
        if (!self || !answer)
            co_return;
        if (answer->signedOut) {
            // This device's sign-in is gone on the service: sign out here, no PIN asked.
            if (!app)
                co_return;
            co_await app->signOut();
            // The pages close only after signOut() has returned; if it throws, they stay open. The
            // method is looked up by name at run time, so renaming closePages in the window breaks
            // this without a build error.
            if (self && self->m_window)
                QMetaObject::invokeMethod(self->m_window, "closePages");
            co_return;
        }
        co_await self->load();
    } catch (const ApiException& e) {
        if (self)
            emit self->toast(e.message, true);
    } catch (const EngineError& e) {
        // Reported as a failed sign-out on this computer, which is a separate matter from the
        // service refusing the removal.
        if (self)
            emit self->toast(engine_texts::failure(
                                 self->t(QStringLiteral("Could not sign out on this computer")), e,
                                 [self](const QString& text) { return self->t(text); }),
                             true);
    }
}
