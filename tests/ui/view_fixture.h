#pragma once

#include "core/app_state.h"
#include "fakes/scripted_engine.h"

#include <QJsonArray>
#include <QObject>

// The state hub the view tests draw from, with fields the tests set directly.
class ViewFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* app READ app CONSTANT)

public:
    explicit ViewFixture(QObject* parent = nullptr)
        : QObject(parent),
          m_app(std::make_unique<MemoryPlatformStore>(), std::make_shared<ScriptedEngine>(),
                QUrl(QStringLiteral("http://127.0.0.1:9/"))) {
        m_app.api.language = QStringLiteral("en");
        m_app.m_ready = true;
    }
    AppState* app() { return &m_app; }

    Q_INVOKABLE void reset() {
        m_app.status = VpnStatus::off;
        m_app.statusText.reset();
        m_app.servers.clear();
        m_app.chosenServerId.reset();
        m_app.connectedServer.reset();
        m_app.connectedAt.reset();
        m_app.user = {};
        m_app.trial.reset();
        m_app.notifyListeners();
    }
    Q_INVOKABLE void setStatus(const QString& name, const QString& text = {}) {
        static const QHash<QString, VpnStatus> byName{{"off", VpnStatus::off},
                                                      {"connecting", VpnStatus::connecting},
                                                      {"on", VpnStatus::on},
                                                      {"disconnecting", VpnStatus::disconnecting}};
        m_app.status = byName.value(name, VpnStatus::off);
        m_app.statusText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        if (m_app.status == VpnStatus::on)
            m_app.connectedAt = QDateTime::currentDateTime().addSecs(-65);
        m_app.notifyListeners();
    }
    Q_INVOKABLE void setServers(const QVariantList& list) {
        m_app.servers.clear();
        for (const QVariant& v : list)
            m_app.servers.append(Server(QJsonObject::fromVariantMap(v.toMap())));
        m_app.notifyListeners();
    }
    Q_INVOKABLE void choose(const QVariant& id) {
        m_app.chosenServerId =
            id.isValid() && !id.isNull() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        m_app.notifyListeners();
    }
    Q_INVOKABLE void setAccount(const QVariantMap& user, const QVariant& trial) {
        m_app.user = QJsonObject::fromVariantMap(user);
        m_app.trial = trial.isValid() && !trial.isNull()
                          ? std::optional<QJsonObject>(QJsonObject::fromVariantMap(trial.toMap()))
                          : std::nullopt;
        m_app.notifyListeners();
    }
    Q_INVOKABLE void setConnected(int id) {
        m_app.connectedServer = m_app.server(id);
        m_app.notifyListeners();
    }

private:
    AppState m_app;
};
