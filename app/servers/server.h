#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "api/json.h"

#include <optional>

// One server of the catalogue; every getter reads the wrapped object on each use.
// A default-made Server stands for "none" in QML (`valid` is false).
class Server {
    Q_GADGET
    QML_VALUE_TYPE(server)
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString country READ country CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString flag READ flag CONSTANT)
    Q_PROPERTY(QString tier READ tier CONSTANT)
    Q_PROPERTY(bool favorite READ favorite CONSTANT)
    Q_PROPERTY(QString endpointText READ endpointText CONSTANT)
    Q_PROPERTY(QString deniedReasonText READ deniedReasonText CONSTANT)
    Q_PROPERTY(int load READ load CONSTANT)
    Q_PROPERTY(int latency READ latency CONSTANT)
    Q_PROPERTY(bool online READ online CONSTANT)
    Q_PROPERTY(bool allowed READ allowed CONSTANT)
    Q_PROPERTY(bool ready READ ready CONSTANT)
    Q_PROPERTY(bool usable READ usable CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)

public:
    Server() = default;
    explicit Server(QJsonObject data) : data(std::move(data)) {}

    // A catalogue object needs a numeric id within 64 bits and a text name.
    static bool wellFormed(const QJsonObject& o);

    qint64 id() const;
    QString name() const;
    QString country() const;
    QString code() const;
    QString flag() const;
    QString tier() const;
    bool favorite() const;
    std::optional<QString> endpoint() const;
    std::optional<QString> deniedReason() const;
    int load() const;
    int latency() const;
    bool online() const;
    bool allowed() const;
    bool ready() const;
    bool usable() const { return online() && allowed() && ready(); }

    // For QML, where "absent" is an empty text.
    QString endpointText() const { return endpoint().value_or(QString()); }
    QString deniedReasonText() const { return deniedReason().value_or(QString()); }
    bool valid() const { return !data.isEmpty(); }

    bool operator==(const Server& other) const { return data == other.data; }

    QJsonObject data;
};

// The flag emoji of a two-letter country code; the globe for anything else.
QString flagOf(const QString& code);
