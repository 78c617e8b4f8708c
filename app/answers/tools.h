#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The tools' answers (link and number checks, IP check, speed-test history), read once where
// the call returns. A JSON null counts as missing.

// The answer of "ip-check": the address websites see and whether it is the VPN's.
struct IpCheck {
    QString ip = QStringLiteral("?"); // "?" when the answer has none
    bool isProtected = false;         // the status says so, or `protected` is exactly true
    bool leaking = false;             // the status says the real address shows
    bool hasServer = false;           // the answer names the VPN server (perhaps unnamed)
    QString serverName;
    QString message;

    static IpCheck read(const QJsonObject& o);
};

// The answer of "link-check" or "scam-lookup" (a number's lookup or its report).
struct CheckAnswer {
    QString verdict;     // a link's: "safe", "caution", "danger"; "" when not text
    QString risk;        // a number's: "safe", "warning", "danger"; "" when not text
    QString host;        // the link's host as the service read it
    QStringList reasons; // null entries left out
    QString number;      // as the service wrote it
    qint64 reports = 0;
    QString category;
    QString message; // said after a report

    static CheckAnswer read(const QJsonObject& o);
};

// One earlier speed test result. The figures are kept as the service wrote them.
struct SpeedResult {
    bool viaVpn = false; // exactly true
    QString download;    // Mbps; "" when neither a number nor a text
    QString upload;
    QString ping; // ms
    QString date; // `created_at`, else `at`
    double downloadMbps = 0;
    double uploadMbps = 0;

    static SpeedResult read(const QJsonObject& o);
};

// The answer of the speed test's history: its `history`, else its `results`.
struct SpeedHistory {
    QList<SpeedResult> results; // an entry that is not an object reads as an empty one

    static SpeedHistory read(const QJsonObject& o);
};

// The answer of saving a speed test result.
struct SpeedTestSaved {
    QString verdict; // the service's word on the result; "" when not text

    static SpeedTestSaved read(const QJsonObject& o);
};
