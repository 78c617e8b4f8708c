/*
 * Runs a whole AppState against a local HTTP server, a scripted engine and an in-memory store, and
 * lets test scripts steer all three. Setters for account data edit m_account and then refresh, so
 * the app takes new values in through its normal request path; billing data and scripted answers
 * wait until the app next asks. Requests end up in answer(), which records them and picks the
 * reply. Connection states are reached by setting up the engine and store and then running the
 * app's own connect, disconnect or adopt operation. Call reset() between tests, since the one
 * AppState lives as long as the fixture.
 */
#pragma once

#include "app/raw_http_server.h"
#include "core/log.h"
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "settings/store_keys.h"
#include "ui/links.h"

#include <QCoroTask>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTest>
#include <QUrlQuery>

// The state the view tests draw from, driven through its own operations: a scripted
// service answers the account, a scripted engine plays the tunnel.
class ViewFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* app READ app CONSTANT)

public:
    explicit ViewFixture(QObject* parent = nullptr)
        : QObject(parent), m_engine(std::make_shared<ScriptedEngine>()),
          m_store(std::make_shared<MemoryPlatformStore::Shared>()),
          m_app(std::make_unique<MemoryPlatformStore>(m_store), m_engine,
                QUrl(QString::fromLatin1(m_service.baseUrl()))) {
        // The handler, the stored values and the opener must be in place before init() runs, so
        // that whatever it reads or requests finds them.
        m_service.handler = [this](const RawHttpServer::Request& r) { return answer(r); };
        m_store->values.insert(keys::language, QStringLiteral("en"));
        m_store->values.insert(keys::token, QStringLiteral("view-test"));
        setBrowser(true);
        QCoro::waitFor(m_app.init());
    }
    AppState* app() { return &m_app; }

    // The connection goes to Off first, while the old answers still exist; the recorded data is
    // emptied after that, and the refresh then makes the app read an account holding nothing but
    // "ok". Billing data is left alone and lasts until the next setBilling().
    Q_INVOKABLE void reset() {
        setBrowser(true);
        m_opened.clear();
        m_app.api.timeLimit = std::chrono::milliseconds(25000);
        toOff();
        setElevated(true);
        m_answers.clear();
        m_requests.clear();
        m_account = {};
        refresh();
        QCoro::waitFor(m_app.servers()->choose(std::nullopt));
    }
    // Puts the connection in `name` ("off", "connecting", "on", "disconnecting"); a
    // connecting state with `text` shows the progress line of a quiet stored peer.
    Q_INVOKABLE void setStatus(const QString& name, const QString& text = {}) {
        // Each state is built from Off, so calls may come in any order and nothing scripted for
        // the previous state leaks into this one.
        toOff();
        Connection* c = m_app.connection();
        if (name == QLatin1String("on") || name == QLatin1String("disconnecting")) {
            // No connect is run for "on": the engine reports a tunnel that is already up, with a
            // start time 65 seconds back, and the app adopts it. "disconnecting" needs the same
            // tunnel first, so it shares this branch.
            m_engine->up = true;
            m_store->values.insert(
                keys::connectedSince,
                QString::number(QDateTime::currentDateTime().addSecs(-65).toMSecsSinceEpoch()));
            QCoro::waitFor(c->adoptRunningTunnel(Connection::Adoption::atStartup));
        }
        if (name == QLatin1String("disconnecting")) {
            // The delay holds the engine's disconnect for 1.5 seconds, which gives the view time
            // to be seen in this state. The call is detached because waiting for it would return
            // only after the state had passed.
            m_engine->disconnectDelayMs = 1500;
            startDetached(c->disconnect(), lcVpn, "view test disconnect");
            until([c] { return c->status() == VpnStatus::Disconnecting; });
        } else if (name == QLatin1String("connecting")) {
            ensureServer();
            // The lambda below copies this counter and, being mutable, counts in its own copy; the
            // local one stays 0.
            int calls = 0;
            if (!text.isEmpty()) {
                // A stored peer that stays quiet: the fresh one is then waited for.
                const Server target = *m_app.servers()->target();
                // The peer is stored under the target server's id, which is why ensureServer() has
                // to run first: without a server there may be no target to dereference.
                m_store->values.insert(
                    keys::tunnels, QStringLiteral("{\"%1\":{\"private\":\"k\",\"config\":\"x\"}}")
                                       .arg(target.id()));
                m_engine->connectResults = {QStringLiteral("QUIET")};
            }
            // The hook decides which connect attempt hangs. With `text`, attempt 1 gets the
            // "QUIET" result and attempt 2 is held for 600000 ms; without it, attempt 1 is held
            // straight away.
            m_engine->onConnect = [this, calls, quiet = !text.isEmpty()]() mutable {
                if (++calls == (quiet ? 2 : 1))
                    m_engine->connectDelayMs = 600000; // never answers within the test
            };
            startDetached(c->connect(), lcVpn, "view test connect");
            // Status alone is not enough, as the text can change while the status stays
            // Connecting; waiting for both makes sure the wanted progress line is showing.
            until([c, text] {
                return c->status() == VpnStatus::Connecting &&
                       c->statusText() == (text.isEmpty() ? QStringLiteral("Connecting…") : text);
            });
        }
    }
    Q_INVOKABLE void setServers(const QVariantList& list) {
        // Only the "servers" key is replaced; user, plan and other parts set earlier are sent
        // again unchanged.
        m_account.insert(QStringLiteral("servers"), QJsonArray::fromVariantList(list));
        refresh();
    }
    Q_INVOKABLE void choose(const QVariant& id) {
        // Null and undefined both become nullopt, the same value reset() passes to drop an
        // explicit choice.
        QCoro::waitFor(m_app.servers()->choose(
            id.isValid() && !id.isNull() ? std::optional<qint64>(id.toLongLong()) : std::nullopt));
    }
    Q_INVOKABLE void setAccount(const QVariantMap& user, const QVariant& trial) {
        m_account.insert(QStringLiteral("user"), QJsonObject::fromVariantMap(user));
        if (trial.isValid() && !trial.isNull())
            m_account.insert(QStringLiteral("trial"), QJsonObject::fromVariantMap(trial.toMap()));
        else
            m_account.remove(QStringLiteral("trial"));
        refresh();
    }
    Q_INVOKABLE void setParental(const QVariantMap& parental) {
        m_account.insert(QStringLiteral("parental"), QJsonObject::fromVariantMap(parental));
        refresh();
    }
    Q_INVOKABLE void setPlan(const QVariantMap& plan) {
        m_account.insert(QStringLiteral("plan"), QJsonObject::fromVariantMap(plan));
        refresh();
    }
    // Administrator rights, as the engine reports them from start-up on.
    Q_INVOKABLE void setElevated(bool on) {
        // The signal goes out only on a real change, so repeated calls do not make bindings
        // evaluate again.
        if (m_engine->isElevated == on)
            return;
        m_engine->isElevated = on;
        emit m_app.readyChanged();
    }
    // One part of the account answer ("free", "streak"...); an undefined value removes it.
    Q_INVOKABLE void setAccountPart(const QString& key, const QVariant& value) {
        // A script's object arrives wrapped.
        const QVariant plain = value.metaType() == QMetaType::fromType<QJSValue>()
                                   ? value.value<QJSValue>().toVariant()
                                   : value;
        if (plain.isValid() && !plain.isNull())
            m_account.insert(key, QJsonValue::fromVariant(plain));
        else
            m_account.remove(key);
        refresh();
    }
    // The billing answers: the plans page's data, and the payment every payment and status
    // request gets (none: the request is refused).
    Q_INVOKABLE void setBilling(const QVariant& plans, const QVariant& payment) {
        // Values from a script may come as a QJSValue, which toMap() would not read as a plain
        // map, so they are unwrapped first. An undefined payment turns into an empty object, and
        // answer() takes that as a refusal.
        auto plain = [](const QVariant& v) {
            return v.metaType() == QMetaType::fromType<QJSValue>() ? v.value<QJSValue>().toVariant()
                                                                   : v;
        };
        m_billing = QJsonObject::fromVariantMap(plain(plans).toMap());
        m_payment = QJsonObject::fromVariantMap(plain(payment).toMap());
    }
    // Counts from the server's own request list, which reset() does not clear, unlike m_requests;
    // compare the numbers before and after a step.
    Q_INVOKABLE int billingRequests(const QString& action) const {
        int n = 0;
        for (const RawHttpServer::Request& r : m_service.requests)
            if (r.path == "/api/billing" &&
                QJsonDocument::fromJson(r.body).object().value("action").toString() == action)
                ++n;
        return n;
    }
    // The answer of an endpoint the fixture does not script itself ("support", "devices"):
    // `body` with "ok" added (true for status 200); an undefined body removes it.
    Q_INVOKABLE void setAnswer(const QString& endpoint, const QVariant& body, int status = 200) {
        const QVariant plain = body.metaType() == QMetaType::fromType<QJSValue>()
                                   ? body.value<QJSValue>().toVariant()
                                   : body;
        const QByteArray path = "/api/" + endpoint.toUtf8();
        if (!plain.isValid() || plain.isNull()) {
            m_answers.remove(path);
            return;
        }
        QJsonObject o = QJsonObject::fromVariantMap(plain.toMap());
        // Any "ok" in the body is overwritten, so it cannot disagree with the status: 200 gives
        // true, 404 gives false.
        o.insert(QStringLiteral("ok"), status == 200);
        m_answers.insert(path, {status, QJsonDocument(o).toJson(QJsonDocument::Compact)});
    }
    // The running tunnel's server, as a restart finds it.
    Q_INVOKABLE void setConnected(int id) {
        // The id must be stored before adoption reads it. Call this after setStatus("on"), because
        // toOff() removes the stored id.
        m_store->values.insert(keys::connectedServer, QString::number(id));
        QCoro::waitFor(m_app.connection()->adoptRunningTunnel(Connection::Adoption::atStartup));
    }

    // The service's answer to one endpoint ("ip-check"), optionally late, until the next reset.
    Q_INVOKABLE void script(const QString& endpoint, int status, const QString& body,
                            int delayMs = 0) {
        // The body is sent exactly as given, with no "ok" added, so malformed or non-JSON replies
        // can be played too.
        RawHttpServer::Answer a(status, body.toUtf8());
        a.delayMs = delayMs;
        m_answers.insert("/api/" + endpoint.toUtf8(), a);
    }
    // A browser that takes every address (noting the last), or none at all; never a real one.
    Q_INVOKABLE void setBrowser(bool opens) {
        Links::opener = [this, opens](const QUrl& url) {
            // The address is noted even when the browser refuses, so a test can check what would
            // have been opened.
            m_opened = url;
            return opens;
        };
    }
    // The host of the last address handed to the browser, and one of its query values.
    Q_INVOKABLE QString lastOpenedHost() const { return m_opened.host(); }
    Q_INVOKABLE QString lastOpenedQuery(const QString& key) const {
        return QUrlQuery(m_opened).queryItemValue(key, QUrl::FullyDecoded);
    }
    // The client's limit for one call, shortened for a test.
    Q_INVOKABLE void setTimeLimit(int ms) { m_app.api.timeLimit = std::chrono::milliseconds(ms); }

    // The request bodies sent to `endpoint` so far.
    Q_INVOKABLE QVariantList requests(const QString& endpoint) const {
        // Bodies come oldest first. One that is not a JSON object is kept as an empty map, and an
        // endpoint never asked gives an empty list.
        return m_requests.value("/api/" + endpoint.toUtf8());
    }

private:
    RawHttpServer::Answer answer(const RawHttpServer::Request& r) {
        // Recording comes before any reply is chosen, so refused and unknown requests are listed
        // as well.
        m_requests[r.path].append(QJsonDocument::fromJson(r.body).object().toVariantMap());
        // Scripted answers win over the built-in ones below, so a test can make even "account"
        // fail.
        if (auto it = m_answers.constFind(r.path); it != m_answers.constEnd())
            return *it;
        if (r.path == "/api/account") {
            QJsonObject o = m_account;
            o.insert(QStringLiteral("ok"), true);
            return {200, QJsonDocument(o).toJson(QJsonDocument::Compact)};
        }
        if (r.path == "/api/wg-peer")
            return {
                200,
                R"({"ok":true,"tunnel":{"config":"[Interface]\nPrivateKey = __PRIVATE_KEY__\n"}})"};
        if (r.path == "/api/vpn")
            return {200, R"({"ok":true,"connection":{}})"};
        if (r.path == "/api/billing") {
            const QString action =
                QJsonDocument::fromJson(r.body).object().value("action").toString();
            QJsonObject o =
                action == QLatin1String("plans") ? m_billing : QJsonObject{{"payment", m_payment}};
            // Only payment and status actions can be refused; "plans" with no data still answers
            // 200 with just "ok".
            if (action != QLatin1String("plans") && m_payment.isEmpty())
                return {400, R"({"ok":false,"message":"Refused by the test"})"};
            o.insert(QStringLiteral("ok"), true);
            return {200, QJsonDocument(o).toJson(QJsonDocument::Compact)};
        }
        return {404, R"({"ok":false,"message":"not here"})"};
    }
    void refresh() { QCoro::waitFor(m_app.account()->refresh()); }
    // A list set by the test is kept. Otherwise one usable server goes in through the account
    // answer, and it stays there until setServers() or reset() replaces it.
    void ensureServer() {
        if (!m_app.servers()->servers().isEmpty())
            return;
        m_account.insert(QStringLiteral("servers"),
                         QJsonArray{QJsonObject{{"id", 90},
                                                {"name", "Arusha"},
                                                {"status", "online"},
                                                {"allowed", true},
                                                {"wireguard_ready", true}}});
        refresh();
    }
    template <typename F> void until(F condition) {
        // The wait keeps the event loop running, so detached operations can move on. After 5
        // seconds it only warns, and the caller carries on in whatever state was reached.
        if (!QTest::qWaitFor(condition, 5000))
            qWarning("the view fixture did not reach the asked state");
    }
    void toOff() {
        Connection* c = m_app.connection();
        // The hook goes first, so that no later connect attempt can set the long delay again.
        m_engine->onConnect = nullptr;
        m_engine->connectDelayMs = 0;
        m_engine->connectResults.clear();
        // A disconnect already under way is left to finish, which the 1.5 second delay allows
        // within the 5 second limit; a second one is started only if the status is still not Off.
        until([c] { return c->status() != VpnStatus::Disconnecting; });
        m_engine->disconnectDelayMs = 0;
        if (c->status() != VpnStatus::Off)
            QCoro::waitFor(c->disconnect());
        m_engine->up = false;
        // Without these removals the next state could find the old server id or the stored quiet
        // peer.
        m_store->values.remove(keys::connectedServer);
        m_store->values.remove(keys::tunnels);
    }

    // Declaration order matters: the server, engine and store are built before m_app, whose
    // constructor takes the server's address and the two shared pointers.
    RawHttpServer m_service;
    std::shared_ptr<ScriptedEngine> m_engine;
    std::shared_ptr<MemoryPlatformStore::Shared> m_store;
    AppState m_app;
    // The account answer as it stands, without "ok", which answer() adds to a copy each time.
    QJsonObject m_account;
    QUrl m_opened;
    QJsonObject m_billing;
    QJsonObject m_payment;
    QHash<QByteArray, RawHttpServer::Answer> m_answers;
    QHash<QByteArray, QVariantList> m_requests;
};
