/*
 * Declares the value types that carry the account answer from the JSON readers to QML. They are
 * gadgets, copied by value and without signals of their own: the object that holds them compares
 * an old and a new value with operator== and announces the change. A new field therefore needs
 * reading in from() and a property if QML is to see it, while the defaulted comparison picks it up
 * by itself.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The parts of the account answer, read once into typed values. A JSON null counts as
// missing; an object that is absent reads as a value whose `present` is false.

struct AccountUser {
    Q_GADGET
    QML_VALUE_TYPE(accountUser)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(bool emailVerified MEMBER emailVerified)
public:
    bool present = false; // the answer had a non-empty user object
    QString name;
    QString email;
    bool emailVerified = false;

    static AccountUser from(const QJsonObject& o);
    // Compares member by member, so a change in one field, such as emailVerified alone, makes the
    // whole value differ.
    bool operator==(const AccountUser&) const = default;
};

struct AccountPlan {
    Q_GADGET
    QML_VALUE_TYPE(accountPlan)
    Q_PROPERTY(QString name READ displayName)
    Q_PROPERTY(QStringList capabilities MEMBER capabilities)
    Q_PROPERTY(QString expiresAt MEMBER expiresAt)
public:
    // Stays empty when the service sent no name. QML never sees that state, as its name property
    // reads displayName(). The comparison does: no name and the name "Free" look the same on
    // screen but count as different plans.
    std::optional<QString> name; // the plan's name as the service words it
    QStringList capabilities;
    QString expiresAt; // "" when the plan never expires

    QString displayName() const { return name.value_or(QStringLiteral("Free")); }
    // Decided by the capability list and not by the plan's name, so a renamed plan keeps the
    // feature.
    bool canBlockAds() const { return capabilities.contains(QStringLiteral("threat_pro")); }
    static AccountPlan from(const QJsonObject& o);
    bool operator==(const AccountPlan&) const = default;
};

struct TrialOffer {
    Q_GADGET
    QML_VALUE_TYPE(trialOffer)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString planName MEMBER planName)
    Q_PROPERTY(int days MEMBER days)
public:
    bool present = false;
    // The defaults for name and length also apply to an offer that leaves them out, so they matter
    // beyond the absent case.
    QString planName = QStringLiteral("Pro");
    int days = 7;

    static TrialOffer from(const std::optional<QJsonObject>& o);
    bool operator==(const TrialOffer&) const = default;
};

struct FreeBundle {
    Q_GADGET
    QML_VALUE_TYPE(freeBundle)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(double remainingMb MEMBER remainingMb)
    Q_PROPERTY(double dailyMb MEMBER dailyMb)
    Q_PROPERTY(double bonusMb MEMBER bonusMb)
    Q_PROPERTY(double usedMb MEMBER usedMb)
    Q_PROPERTY(bool emergencyAvailable MEMBER emergencyAvailable)
    // Undefined when the service sent none.
    Q_PROPERTY(QVariant sessionMinutes READ sessionMinutesValue)
    Q_PROPERTY(QVariant emergencyMinutes READ emergencyMinutesValue)
public:
    bool present = false;
    double remainingMb = 0;
    double dailyMb = 0;
    double bonusMb = 0;
    double usedMb = 0;
    bool emergencyAvailable = false;
    // As received, fraction and all; none when missing.
    std::optional<double> sessionMinutes;
    std::optional<double> emergencyMinutes;

    // The optional is turned into a QVariant because QML cannot read std::optional; an empty one
    // gives an invalid QVariant. A limit of 0 is still a value and arrives as 0.
    QVariant sessionMinutesValue() const {
        return sessionMinutes ? QVariant(*sessionMinutes) : QVariant();
    }
    QVariant emergencyMinutesValue() const {
        return emergencyMinutes ? QVariant(*emergencyMinutes) : QVariant();
    }
    static FreeBundle from(const std::optional<QJsonObject>& o);
    // The amounts are compared exactly, so the smallest change in remainingMb makes the bundles
    // differ.
    bool operator==(const FreeBundle&) const = default;
};

struct CheckinStreak {
    Q_GADGET
    QML_VALUE_TYPE(checkinStreak)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(bool checkedInToday MEMBER checkedInToday)
    Q_PROPERTY(int days MEMBER days)
    Q_PROPERTY(int target MEMBER target)
    Q_PROPERTY(int rewardDays MEMBER rewardDays)
public:
    bool present = false;
    // False also when there is no streak, so it has to be read together with present before
    // concluding that a check-in is due.
    bool checkedInToday = false;
    int days = 0;
    int target = 0;
    int rewardDays = 0;

    static CheckinStreak from(const std::optional<QJsonObject>& o);
    bool operator==(const CheckinStreak&) const = default;
};

struct ParentalRequest {
    Q_GADGET
    QML_VALUE_TYPE(parentalRequest)
    Q_PROPERTY(QString package MEMBER package)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int minutes MEMBER minutes)
    Q_PROPERTY(qint64 created MEMBER created)
    Q_PROPERTY(qint64 until MEMBER until)
public:
    QString package;
    QString name;
    QString status; // "pending", "approved", "denied", "expired"
    int minutes = 0;
    qint64 created = 0; // seconds since the epoch, 0 when missing
    // Also 0 when missing, so test for 0 before treating it as a time.
    qint64 until = 0;

    static ParentalRequest from(const QJsonObject& o);
    bool operator==(const ParentalRequest&) const = default;
};

struct ParentalState {
    Q_GADGET
    QML_VALUE_TYPE(parentalState)
    Q_PROPERTY(bool managed MEMBER managed)
    Q_PROPERTY(bool pinRequired MEMBER pinRequired)
    Q_PROPERTY(bool internetOff MEMBER internetOff)
    Q_PROPERTY(QVariantList requests READ requestList)
public:
    bool managed = false;
    bool pinRequired = false;
    bool internetOff = false;
    QList<ParentalRequest> requests;

    QVariantList requestList() const;
    static ParentalState from(const QJsonObject& o);
    // Compares the requests one by one and in order, which is why ParentalRequest needs its own
    // operator==. The same requests in another order count as a change.
    bool operator==(const ParentalState&) const = default;
};
