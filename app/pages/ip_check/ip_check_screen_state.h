#pragma once

#include "core/log.h"
#include "root/app_state.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The "am I protected?" page: which address websites see, whether it is the VPN's, and a
// way to connect when it is not. The check runs when the app is set; every run shows the
// spinner again until its answer or error arrives.
class IpCheckScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // An answer is held: the card shows; otherwise the status area does.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The last check's error; empty while checking or once answered.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool isProtected READ isProtected NOTIFY changed)
    Q_PROPERTY(Tone tone READ tone NOTIFY changed)
    Q_PROPERTY(QString ip READ ip NOTIFY changed)
    // The answer names the VPN server (a map), perhaps without a name.
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // Not protected and the tunnel not up: the page offers to connect.
    Q_PROPERTY(bool connectOffered READ connectOffered NOTIFY connectOfferedChanged)
    // A connection started here is on its way.
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)

public:
    // Green, red, amber.
    enum class Tone { Protected, Leaking, Unclear };
    Q_ENUM(Tone)

    using QObject::QObject;

    AppState* app() const { return m_app; }
    void setApp(AppState* app);

    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_error; }
    bool isProtected() const { return m_answer && isProtected(*m_answer); }
    Tone tone() const { return m_answer ? toneOf(*m_answer) : Tone::Unclear; }
    QString ip() const;
    bool hasServer() const;
    QString serverName() const;
    QString message() const;
    bool connectOffered() const;
    bool connecting() const { return m_connecting; }

    // Protected when the status says so or `protected` is exactly true.
    static bool isProtected(const QJsonObject& answer);
    static Tone toneOf(const QJsonObject& answer);

    QCoro::Task<> load();
    // Connects, waits for the outcome, and checks again.
    QCoro::Task<> connectAndCheck();

    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "IP check"); }
    Q_INVOKABLE void connectFromView() {
        startDetached(connectAndCheck(), lcApp, "connect from the IP check");
    }

signals:
    void appChanged();
    void changed();
    void connectOfferedChanged();
    void connectingChanged();

private:
    QPointer<AppState> m_app;
    QMetaObject::Connection m_statusListener;
    std::optional<QJsonObject> m_answer;
    QString m_error;
    int m_loads = 0; // an older check's answer is dropped
    bool m_connecting = false;
};
