#pragma once

#include "core/log.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/prompt.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The server list: search, grouping and sorting, and picking a server.
class ServersScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool embedded MEMBER m_embedded NOTIFY appChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QVariantList favourites READ favouriteList NOTIFY listChanged)
    Q_PROPERTY(QVariantList recent READ recentList NOTIFY listChanged)
    Q_PROPERTY(QVariantList matches READ matchList NOTIFY listChanged)

public:
    enum class Outcome { upgradeOffered, refused, chosen };
    Q_ENUM(Outcome)

    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    QString search() const { return m_search; }
    void setSearch(const QString& text);
    void setEmbedded(bool embedded) { m_embedded = embedded; }

    // The groups, from the catalogue and the search text.
    QList<Server> matches() const;
    QList<Server> favourites() const;
    QList<Server> recent() const;
    static QList<Server> favouritesOf(const QList<Server>& matched);
    QList<Server> recentOf(const QList<Server>& matched) const;

    // Picks a server; nothing means automatic choice of the fastest.
    QCoro::Task<Outcome> pick(std::optional<Server> server);
    Q_INVOKABLE void pickFromView(const QVariant& server);
    Q_INVOKABLE void answerUpgrade(bool upgrade) { m_upgrade.answer(QVariant(upgrade)); }

signals:
    void appChanged();
    void listChanged();
    void searchChanged();
    void toast(const QString& text, bool error);
    void upgradeRequested(const QString& title, const QString& text);
    void closeRequested();
    // Push the page `file` (of this module) with `properties` besides the app.
    void pageRequested(const QString& page, const QVariantMap& properties);

private:
    void recompute();
    QVariantList favouriteList() const { return m_favouriteList; }
    QVariantList recentList() const { return m_recentList; }
    QVariantList matchList() const { return m_matchList; }

    PageApp m_app;
    QMetaObject::Connection m_listener; // the catalogue's changes
    bool m_embedded = true;
    QString m_search;
    QVariantList m_matchList, m_favouriteList, m_recentList;
    Prompt m_upgrade;
};
