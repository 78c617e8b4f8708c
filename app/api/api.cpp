#include "api/api.h"

#include "api/json.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

TavoVpnApi::TavoVpnApi(QUrl baseUrl, QObject* parent)
    : QObject(parent), baseUrl(std::move(baseUrl)) {
    m_client.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

namespace {

enum class Transport { slow, offline, unreachable };

Transport classify(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Transport::offline;
    default:
        return Transport::unreachable;
    }
}

QString transportMessage(Transport t, bool sw) {
    switch (t) {
    case Transport::slow:
        return sw ? QStringLiteral("Mtandao ni wa polepole. Jaribu tena.")
                  : QStringLiteral("The network is slow. Please try again.");
    case Transport::offline:
        return sw ? QStringLiteral("Hakuna mtandao. Angalia data au Wi-Fi yako.")
                  : QStringLiteral("No internet. Check your data or Wi-Fi.");
    case Transport::unreachable:
        break;
    }
    return sw ? QStringLiteral("Imeshindwa kufikia TavoVPN. Jaribu tena.")
              : QStringLiteral("Could not reach TavoVPN. Please try again.");
}

struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

} // namespace

QCoro::Task<QJsonObject> TavoVpnApi::call(QString endpoint, QJsonObject body) {
    // Headers are fixed when the call starts; later changes apply to the next call.
    const bool sw = language == QLatin1String("sw");
    QNetworkRequest request(QUrl(baseUrl.toString() + QStringLiteral("api/") + endpoint));
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", language.toUtf8());
    if (token) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setRawHeader("X-TavoVPN-Token", token->toUtf8());
    }
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 3);

    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, LaterDelete> reply(m_client.post(request, payload));

    // Our own flag: an abort for the time limit looks like any other cancel.
    auto timedOut = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply.get());
    QObject::connect(&limit, &QTimer::timeout, [timedOut, guard] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    limit.start(timeLimit);

    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    limit.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut)
        throw ApiException(transportMessage(Transport::slow, sw));
    // Network and proxy failures (codes below 200) count even when a status was seen,
    // as with a redirect that leads nowhere; content and server errors carry an answer.
    const auto error = reply->error();
    if ((error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        !statusAttr.isValid())
        throw ApiException(transportMessage(
            error == QNetworkReply::NoError ? Transport::unreachable : classify(error), sw));
    const int status = statusAttr.toInt();
    const QByteArray raw = reply->readAll();

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        throw ApiException(
            sw ? QStringLiteral("Seva imejibu vibaya (%1). Jaribu baadaye.").arg(status)
               : QStringLiteral("Unexpected answer from the server (%1). Try again later.")
                     .arg(status),
            status);
    }
    QJsonObject answer = doc.object();
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    if (ok.isBool() && ok.toBool())
        co_return answer;

    // A null message counts as none, so the next best text is shown.
    const QString message = json::optionalText(answer, QLatin1String("message"))
                                .value_or(json::optionalText(answer, QLatin1String("error"))
                                              .value_or(QStringLiteral("Error %1").arg(status)));
    const QString code = json::optionalText(answer, QLatin1String("code")).value_or(QString());
    throw ApiException(message, status, code, answer);
}
