#pragma once

#include "core/safe_store.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class TavoVpnApi;

// The local settings: theme, language, auto-connect and this installation's device id.
// The language lives in the service client, which sends it with every call.
class Preferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Preferences belong to the app state")
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)

public:
    Preferences(SafeStore& store, TavoVpnApi& api, QObject* parent = nullptr);

    // Reads the stored settings; a device id is made and stored on first use.
    QCoro::Task<> load();

    // Keeps the device id in the plain settings file `path` instead of the secure store: it is
    // no secret, and it must outlive the run where the secure store keeps nothing (each new id
    // is one more device of the account). Set before load().
    void keepDeviceIdIn(QString path) { m_deviceIdFile = std::move(path); }

    QString themeMode() const { return m_themeMode; }
    QString language() const;
    bool autoConnect() const { return m_autoConnect; }
    QString deviceId() const { return m_deviceId; }

    // The setters never fail: a store that cannot save keeps the value for this run.
    QCoro::Task<> setTheme(QString mode);
    QCoro::Task<> setLanguage(QString code);
    QCoro::Task<> setAutoConnect(bool on);

    Q_INVOKABLE QCoro::QmlTask qmlSetTheme(const QString& mode) { return setTheme(mode); }
    Q_INVOKABLE QCoro::QmlTask qmlSetAutoConnect(bool on) { return setAutoConnect(on); }

signals:
    void themeModeChanged();
    void languageChanged();
    void autoConnectChanged();
    void deviceIdChanged();

private:
    QCoro::Task<QString> deviceIdFromFile();

    SafeStore& m_store;
    TavoVpnApi& m_api;
    QString m_themeMode = QStringLiteral("system");
    bool m_autoConnect = false;
    QString m_deviceId;
    QString m_deviceIdFile;
};

// Keeps the engine's translated texts in the preferred language.
void followLanguage(QQmlEngine* engine, Preferences* preferences);
