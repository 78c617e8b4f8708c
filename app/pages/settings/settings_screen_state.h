#pragma once

#include "core/log.h"
#include "root/app_state.h"
#include "threat_row.h"
#include "ui/page_call.h"
#include "ui/parental_guard.h"
#include "ui/prompt.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The account page's logic: the plan summary, the threat-protection rows and their
// choice, the reset of stored tunnels, the service's web pages and sign-out. It keeps
// nothing of its own: every change goes through the app state.
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // Asks for the parent's PIN before protected changes and sign-out.
    Q_PROPERTY(ParentalGuard* guard READ guard CONSTANT)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY summaryChanged)
    Q_PROPERTY(QString planSubtitle READ planSubtitle NOTIFY summaryChanged)
    // One row a level, in order: value, title, subtitle, locked.
    Q_PROPERTY(QList<ThreatRow> threatRows READ threatRows NOTIFY summaryChanged)
    Q_PROPERTY(QString webHost READ webHost NOTIFY appChanged)
    // What the kill switch does on this platform.
    Q_PROPERTY(QString killSwitchText READ killSwitchText NOTIFY summaryChanged)
    // The window whose pushed pages a sign-out closes (its `closePages()`).
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    ParentalGuard* guard() { return &m_guard; }
    QObject* window() const { return m_window; }
    void setWindow(QObject* window);

    QString planTitle() const;
    QString planSubtitle() const;
    QList<ThreatRow> threatRows() const;
    QString webHost() const;
    QString killSwitchText() const;

    // Levels that only plans with the "threat_pro" capability may choose.
    static bool needsPro(const QString& level);

    QCoro::Task<> chooseThreat(QString level);
    QCoro::Task<> resetTunnels();
    QCoro::Task<> signOut();

    // The plans page in the monthly cycle.
    Q_INVOKABLE void openPlans();
    // A page of the service's web site (`path` relative to the service's address).
    Q_INVOKABLE void openWebsite(const QString& path);

    Q_INVOKABLE void chooseThreatFromView(const QString& level) {
        startDetached(chooseThreat(level), lcApp, "threat protection");
    }
    Q_INVOKABLE void resetTunnelsFromView() {
        startDetached(resetTunnels(), lcApp, "reset tunnels");
    }
    Q_INVOKABLE void signOutFromView() { startDetached(signOut(), lcApp, "sign-out"); }
    // The answer to `signOutConfirmRequested`; closing the dialog is a no.
    Q_INVOKABLE void answerSignOut(bool yes) { m_confirm.answer(QVariant(yes)); }

signals:
    void appChanged();
    void summaryChanged();
    void toast(const QString& text, bool error);
    // Push the page `file` (of this module) with `properties` besides the app.
    void pageRequested(const QString& page, const QVariantMap& properties);
    void openUrl(const QString& url); // encoded, for Links.open
    void signOutConfirmRequested();
    void windowChanged();

private:
    PageApp m_app;
    QPointer<QObject> m_window;
    QMetaObject::Connection m_planListener;
    ParentalGuard m_guard;
    Prompt m_confirm;
};
