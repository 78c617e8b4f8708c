#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>

// A service refusal or a transport failure; `message` is ready to show.
class ApiException : public std::exception {
public:
    ApiException(QString message, int status = 0, QString code = {}, QJsonObject body = {})
        : message(std::move(message)), status(status), code(std::move(code)), body(std::move(body)),
          m_what(this->message.toStdString()) {}

    const char* what() const noexcept override { return m_what.c_str(); }
    bool signedOut() const { return status == 401 && code == QLatin1String("token"); }

    QString message;
    int status = 0;
    QString code;
    QJsonObject body;

private:
    std::string m_what;
};

// A successful answer with the bytes it was read from, for the maps whose order matters.
struct ApiAnswer {
    QJsonObject object;
    QByteArray raw;
};

// The service client: one JSON POST per call, one connection pool.
class TavoVpnApi : public QObject {
    Q_OBJECT
public:
    explicit TavoVpnApi(QUrl baseUrl, QObject* parent = nullptr);

    QCoro::Task<QJsonObject> call(QString endpoint, QJsonObject body = {});
    // The same call, keeping the answer's bytes.
    QCoro::Task<ApiAnswer> callForAnswer(QString endpoint, QJsonObject body = {});

    // An answer's body as the calls read it: a JSON object with "ok": true, else the refusal
    // it carries (or an unexpected answer) thrown as an ApiException.
    static ApiAnswer readAnswer(QByteArray raw, int status, bool swahili);

    QUrl baseUrl;                 // ends in "/"
    std::optional<QString> token; // absent: signed out
    QString language = QStringLiteral("sw");
    // The whole exchange must end within this; tests shorten it.
    std::chrono::milliseconds timeLimit{25000};
    // A longer answer is refused as it arrives, before it is all in memory.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

    QNetworkAccessManager& client() { return m_client; }

private:
    QNetworkAccessManager m_client;
};
