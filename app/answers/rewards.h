#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The rewards service's answers, read once where the call returns. A JSON null counts as
// missing.

// A friend who joined with the account's code.
struct InvitedFriend {
    enum class Status { Joined, Rewarded, Capped };

    QString name;
    Status status = Status::Joined; // any status not known here counts as joined
    qint64 rewardDays = 0;          // what their payment brought, when rewarded

    static InvitedFriend read(const QJsonObject& o);
};

// The answer to "overview".
struct RewardsOverview {
    QString code;
    QString shareText; // the whole invitation: text, code and link
    int joined = 0;
    int paid = 0;
    int daysEarned = 0;
    std::optional<qint64> friendTrialDays; // none when missing or not a number
    std::optional<qint64> rewardDays;
    QList<InvitedFriend> friends; // in the service's order; entries not objects left out

    static RewardsOverview read(const QJsonObject& o);
};
