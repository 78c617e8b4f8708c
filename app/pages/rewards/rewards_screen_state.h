#pragma once

#include "answers/rewards.h"
#include "core/log.h"
#include "friend_row.h"
#include "root/app_state.h"
#include "ui/page_call.h"

#include <QList>
#include <QObject>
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
    // One `FriendRow` a friend, in the service's order.
    Q_PROPERTY(QVariantList friends READ friendList NOTIFY changed)

public:
    using Translate = std::function<QString(const QString&)>;

    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);

    bool loaded() const { return m_answer.has_value(); }
    QString error() const { return m_answer ? QString() : m_error; }
    QString headline() const { return m_headline; }
    QString code() const { return m_answer ? m_answer->code : QString(); }
    QString shareText() const { return m_answer ? m_answer->shareText : QString(); }
    int joined() const { return m_answer ? m_answer->joined : 0; }
    int paid() const { return m_answer ? m_answer->paid : 0; }
    int daysEarned() const { return m_answer ? m_answer->daysEarned : 0; }
    const QList<FriendRow>& friends() const { return m_friends; }
    QVariantList friendList() const;

    // WhatsApp's web share link with `text`, percent-encoded once (a "+" left as it is would
    // arrive as a blank).
    static QUrl whatsAppLink(const QString& text);
    // "Friends get 14 days free. When they pay, you get 30 days free."
    static QString headlineText(const RewardsOverview& answer, const Translate& t);
    // The row the view draws for one friend.
    static FriendRow friendRow(const InvitedFriend& invited, const Translate& t);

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
    QString t(const QString& text) const { return m_app.t(text); }
    void copy(const QString& text);

    PageApp m_app;
    std::optional<RewardsOverview> m_answer;
    QString m_error;
    LatestCall m_loads;
    QString m_headline;
    QList<FriendRow> m_friends;
};
