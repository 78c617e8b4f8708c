#pragma once

#include "answers/tools.h"
#include "core/log.h"
#include "root/app_state.h"
#include "ui/page_call.h"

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

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);

    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_error; }
    bool isProtected() const { return m_answer && m_answer->isProtected; }
    Tone tone() const { return m_answer ? toneOf(*m_answer) : Tone::Unclear; }
    QString ip() const { return m_answer ? m_answer->ip : QString(); }
    bool hasServer() const { return m_answer && m_answer->hasServer; }
    QString serverName() const { return m_answer ? m_answer->serverName : QString(); }
    QString message() const { return m_answer ? m_answer->message : QString(); }
    bool connectOffered() const;
    bool connecting() const { return m_connecting; }

    static Tone toneOf(const IpCheck& answer);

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
    PageApp m_app;
    QMetaObject::Connection m_statusListener;
    std::optional<IpCheck> m_answer;
    QString m_error;
    LatestCall m_loads;
    bool m_connecting = false;
};
