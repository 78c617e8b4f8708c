#include "settings/preferences.h"

#include "api/api.h"
#include "core/i18n.h"
#include "core/log.h"
#include "settings/store_keys.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <sodium.h>

namespace {

QString newDeviceId() {
    unsigned char bytes[16];
    if (sodium_init() < 0)
        QRandomGenerator::system()->generate(std::begin(bytes), std::end(bytes));
    else
        randombytes_buf(bytes, sizeof bytes);
    QString id;
    for (unsigned char b : bytes)
        id += QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0'));
    return id;
}

QString normalTheme(const QString& mode) {
    if (mode == QLatin1String("light") || mode == QLatin1String("dark"))
        return mode;
    return QStringLiteral("system");
}

} // namespace

Preferences::Preferences(SafeStore& store, TavoVpnApi& api, QObject* parent)
    : QObject(parent), m_store(store), m_api(api) {}

QString Preferences::language() const {
    return m_api.language;
}

QCoro::Task<> Preferences::load() {
    const QString language = (co_await m_store.read(keys::language)).value_or(QStringLiteral("sw"));
    if (language != m_api.language) {
        m_api.language = language;
        emit languageChanged();
    }
    const QString theme = (co_await m_store.read(keys::theme)).value_or(QStringLiteral("system"));
    if (theme != m_themeMode) {
        m_themeMode = theme;
        emit themeModeChanged();
    }
    const bool autoConnect = (co_await m_store.read(keys::autoConnect)) == QStringLiteral("1");
    if (autoConnect != m_autoConnect) {
        m_autoConnect = autoConnect;
        emit autoConnectChanged();
    }
    // A device id lives for the installation; one that cannot be stored lives for this run.
    if (!m_deviceIdFile.isEmpty()) {
        m_deviceId = co_await deviceIdFromFile();
    } else if (auto id = co_await m_store.read(keys::deviceId)) {
        m_deviceId = *id;
    } else {
        m_deviceId = newDeviceId();
        co_await m_store.write(keys::deviceId, m_deviceId);
    }
    emit deviceIdChanged();
}

QCoro::Task<QString> Preferences::deviceIdFromFile() {
    const QString key = keys::deviceId;
    // A plain file can be edited: only an id of the shape this client makes is used.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QString id = QSettings(m_deviceIdFile, QSettings::IniFormat).value(key).toString();
    if (shape.match(id).hasMatch())
        co_return id;
    // An id the secure store kept in an earlier run moves over: this computer stays one device.
    id = (co_await m_store.read(keys::deviceId)).value_or(QString());
    if (id.isEmpty())
        id = newDeviceId();
    QSettings file(m_deviceIdFile, QSettings::IniFormat);
    file.setValue(key, id);
    file.sync();
    if (file.status() != QSettings::NoError)
        qCWarning(lcApp, "the device id could not be saved in %s", qPrintable(m_deviceIdFile));
    co_return id;
}

QCoro::Task<> Preferences::setTheme(QString mode) {
    mode = normalTheme(mode);
    const bool changed = mode != m_themeMode;
    m_themeMode = mode;
    co_await m_store.write(keys::theme, mode);
    if (changed)
        emit themeModeChanged();
}

QCoro::Task<> Preferences::setLanguage(QString code) {
    code = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("sw");
    const bool changed = code != m_api.language;
    m_api.language = code;
    co_await m_store.write(keys::language, code);
    if (changed)
        emit languageChanged();
}

QCoro::Task<> Preferences::setAutoConnect(bool on) {
    const bool changed = on != m_autoConnect;
    m_autoConnect = on;
    const QString stored = on ? QStringLiteral("1") : QStringLiteral("0");
    co_await m_store.write(keys::autoConnect, stored);
    if (changed)
        emit autoConnectChanged();
}

void followLanguage(QQmlEngine* engine, Preferences* preferences) {
    auto* translator = new i18n::CatalogueTranslator(engine);
    auto apply = [engine, preferences, translator, current = QString()]() mutable {
        if (preferences->language() == current)
            return;
        current = preferences->language();
        if (current == QLatin1String("sw"))
            QCoreApplication::installTranslator(translator);
        else
            QCoreApplication::removeTranslator(translator);
        engine->retranslate();
    };
    apply();
    QObject::connect(preferences, &Preferences::languageChanged, engine, apply);
}
