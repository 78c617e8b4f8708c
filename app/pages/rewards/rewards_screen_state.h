#pragma once

#include "core/log.h"
#include "root/app_state.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// "Invite friends": the invitation code, what inviting brings, sharing, and the friends who
// joined. Every number and text comes from the service's overview; the overview loads when
// the app is set, and a reload keeps the one held.
class RewardsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // An overview is held: the content shows; otherwise the status area does.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The last load's error, while no overview is held.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(int joined READ joined NOTIFY changed)
    Q_PROPERTY(int paid READ paid NOTIFY changed)
    Q_PROPERTY(int daysEarned READ daysEarned NOTIFY changed)
    // One map a friend, in the service's order: initial, name, line.
    Q_PROPERTY(QVariantList friends READ friends NOTIFY changed)

public:
    using Translate = std::function<QString(const QString&)>;

    using QObject::QObject;

    AppState* app() const { return m_app; }
    void setApp(AppState* app);

    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_answer ? QString() : m_error; }
    QString headline() const { return m_headline; }
    QString code() const;
    QString shareText() const;
    int joined() const { return count("joined"); }
    int paid() const { return count("paid"); }
    int daysEarned() const { return count("days_earned"); }
    QVariantList friends() const { return m_friends; }

    // WhatsApp's web share link with `text`, percent-encoded once (a "+" left as it is would
    // arrive as a blank).
    static QUrl whatsAppLink(const QString& text);
    // "Friends get 14 days free. When they pay, you get 30 days free."
    static QString headlineText(const QJsonObject& answer, const Translate& t);
    // The row the view draws for one friend.
    static QVariantMap friendRow(const QJsonObject& friendObject, const Translate& t);

    QCoro::Task<> load();
    Q_INVOKABLE void loadFromView() { startDetached(load(), lcApp, "rewards"); }
    // The code onto the clipboard.
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void shareOnWhatsApp();
    Q_INVOKABLE void shareAnotherWay();

signals:
    void appChanged();
    void changed();
    void toast(const QString& text, bool error);
    void openUrl(const QString& url); // encoded, for Links.open

private:
    void rebuild();
    int count(const char* key) const;
    QString t(const QString& text) const { return m_app ? m_app->t(text) : text; }
    void copy(const QString& text);

    QPointer<AppState> m_app;
    QMetaObject::Connection m_languageListener;
    std::optional<QJsonObject> m_answer;
    QString m_error;
    int m_loads = 0; // an older load's answer is dropped
    QString m_headline;
    QVariantList m_friends;
};
