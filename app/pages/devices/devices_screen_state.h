#pragma once

#include "answers/devices.h"
#include "core/log.h"
#include "device_row.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/parental_guard.h"
#include "ui/prompt.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The account's devices: the list with the plan's limit, renaming and removing. The list
// loads when the app is set; a reload keeps the list held, and its error only shows while
// there is none.
class DevicesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // Asks for the parent's PIN before a removal.
    Q_PROPERTY(ParentalGuard* guard READ guard CONSTANT)
    // The window whose pushed pages close when this device was removed (`closePages()`).
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)
    // A list is held: it shows; otherwise the status area does.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The last load's error, while no list is held.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // One `DeviceRow` a device, in the service's order.
    Q_PROPERTY(QVariantList devices READ deviceList NOTIFY changed)
    // The longest name the service keeps; the rename field stops there.
    Q_PROPERTY(int nameMax READ nameMax CONSTANT)

public:
    using Translate = std::function<QString(const QString&)>;

    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    ParentalGuard* guard() { return &m_guard; }
    QObject* window() const { return m_window; }
    void setWindow(QObject* window);

    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_answer ? QString() : m_error; }
    QString summary() const { return m_summary; }
    const QList<DeviceRow>& devices() const { return m_devices; }
    QVariantList deviceList() const;

    // The platform's icon (a ligature of the icon font).
    static QString icon(const QString& platform);
    // "2 / 3 devices on your plan", or "2 devices · no limit on your plan" without a limit.
    static QString summaryText(const DevicesAnswer& answer, const Translate& t);
    static constexpr int kNameMax = 60;
    int nameMax() const { return kNameMax; }
    // What is wrong with `name` as a new device name (blank, or too long once trimmed), in
    // the current language; empty when it can be saved. The rename dialog stays open with
    // it, so nothing typed is lost.
    static QString nameProblem(const QString& name, const Translate& t);
    Q_INVOKABLE QString renameProblem(const QString& name) const {
        return nameProblem(name, [this](const QString& text) { return t(text); });
    }
    // The row the view draws for one device of the answer.
    static DeviceRow row(const Device& device, const Translate& t);

    QCoro::Task<> load();
    // `device` is a row of `devices`.
    QCoro::Task<> rename(DeviceRow device);
    QCoro::Task<> remove(DeviceRow device);

    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "devices"); }
    Q_INVOKABLE void renameFromView(const QVariant& device) {
        startDetached(rename(device.value<DeviceRow>()), lcApp, "rename device");
    }
    Q_INVOKABLE void removeFromView(const QVariant& device) {
        startDetached(remove(device.value<DeviceRow>()), lcApp, "remove device");
    }
    // The answers to `renameRequested` (the field's text) and `removeRequested`; any other
    // way of closing those dialogs is a cancel.
    Q_INVOKABLE void answerRename(const QString& name) { m_rename.answer(QVariant(name)); }
    Q_INVOKABLE void cancelRename() { m_rename.answer(std::nullopt); }
    Q_INVOKABLE void answerRemove(bool yes) { m_remove.answer(QVariant(yes)); }

signals:
    void appChanged();
    void windowChanged();
    void changed();
    void toast(const QString& text, bool error);
    void renameRequested(const QString& name);
    void removeRequested(const QString& name, const QString& text);

private:
    void rebuild();
    QString t(const QString& text) const { return m_app.t(text); }

    PageApp m_app;
    QPointer<QObject> m_window;
    ParentalGuard m_guard;
    Prompt m_rename;
    Prompt m_remove;
    std::optional<DevicesAnswer> m_answer;
    QString m_error;
    LatestCall m_loads;
    QString m_summary;
    QList<DeviceRow> m_devices;
};
