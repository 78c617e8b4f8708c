#include "api/api.h"

#include "api/json.h"
#include "api/service_url.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

TavoVpnApi::TavoVpnApi(QUrl baseUrl, QObject* parent)
    : QObject(parent), baseUrl(std::move(baseUrl)) {}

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

constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The token headers and, for 307 and 308, the body go along with a redirect: only the
// request's own origin may receive them, and only over a scheme a service URL may use.
bool redirectAllowed(const QUrl& from, const QUrl& to) {
    const int fromPort = from.port(from.scheme() == QLatin1String("https") ? 443 : 80);
    const int toPort = to.port(to.scheme() == QLatin1String("https") ? 443 : 80);
    return to.scheme() == from.scheme() && to.host() == from.host() && toPort == fromPort &&
           serviceUrlProblem(to).isEmpty();
}

ApiException unexpectedAnswer(int status, bool sw) {
    return ApiException(
        sw ? QStringLiteral("Seva imejibu vibaya (%1). Jaribu baadaye.").arg(status)
           : QStringLiteral("Unexpected answer from the server (%1). Try again later.").arg(status),
        status);
}

struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

} // namespace

QCoro::Task<QJsonObject> TavoVpnApi::call(QString endpoint, QJsonObject body) {
    ApiAnswer answer = co_await callForAnswer(std::move(endpoint), std::move(body));
    co_return std::move(answer.object);
}

QCoro::Task<ApiAnswer> TavoVpnApi::callForAnswer(QString endpoint, QJsonObject body) {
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
    // Redirects are followed below, each one checked before anything is sent to it (Qt 6.4
    // follows a user-verified redirect once more for every redirect before it).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 3);

    QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    bool post = true;
    const QUrl origin = request.url();

    // Our own flag: an abort for the time limit looks like any other cancel.
    auto timedOut = std::make_shared<bool>(false);
    auto current = std::make_shared<QPointer<QNetworkReply>>();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [timedOut, current] {
        *timedOut = true;
        if (*current)
            (*current)->abort();
    });
    limit.start(timeLimit);

    int status = 0;
    std::shared_ptr<QByteArray> raw;
    for (int redirects = 0;; ++redirects) {
        std::unique_ptr<QNetworkReply, LaterDelete> reply(post ? m_client.post(request, payload)
                                                               : m_client.get(request));
        *current = reply.get();
        raw = std::make_shared<QByteArray>();
        // The answer is taken as it arrives, so that one over the limit (by its announced
        // length or by what came) is cut off before it fills memory.
        auto tooLarge = std::make_shared<bool>(false);
        QNetworkReply* r = reply.get();
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, tooLarge] {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (!*tooLarge && length.isValid() && length.toLongLong() > maxAnswerBytes) {
                *tooLarge = true;
                r->abort();
            }
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, tooLarge, raw] {
            if (*tooLarge)
                return;
            *raw += r->read(maxAnswerBytes + 1 - raw->size());
            if (raw->size() > maxAnswerBytes) {
                *tooLarge = true;
                r->abort();
            }
        });
        co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
        if (!*tooLarge && r->isOpen()) { // an aborted reply is closed
            *raw += r->read(maxAnswerBytes + 1 - raw->size());
            *tooLarge = raw->size() > maxAnswerBytes;
        }

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*timedOut)
            throw ApiException(transportMessage(Transport::slow, sw));
        if (*tooLarge)
            throw unexpectedAnswer(statusAttr.toInt(), sw);
        // Network and proxy failures (codes below 200) count even when a status was seen;
        // content and server errors carry an answer.
        const auto error = reply->error();
        if ((error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
            !statusAttr.isValid())
            throw ApiException(transportMessage(
                error == QNetworkReply::NoError ? Transport::unreachable : classify(error), sw));
        status = statusAttr.toInt();

        const QByteArray location = reply->rawHeader("Location");
        if (isRedirect(status) && !location.isEmpty()) {
            const QUrl target = request.url().resolved(QUrl(QString::fromUtf8(location)));
            // A redirect that may not be followed leads nowhere, as a loop does.
            if (redirects == kMaxRedirects || !redirectAllowed(origin, target))
                throw ApiException(transportMessage(Transport::unreachable, sw));
            request.setUrl(target);
            if (status != 307 && status != 308) {
                // The others turn the call into a GET without a body.
                post = false;
                payload.clear();
                request.setRawHeader("Content-Type", QByteArray());
            }
            continue;
        }
        break;
    }

    co_return readAnswer(std::move(*raw), status, sw);
}

ApiAnswer TavoVpnApi::readAnswer(QByteArray raw, int status, bool swahili) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw unexpectedAnswer(status, swahili);
    QJsonObject answer = doc.object();
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    if (ok.isBool() && ok.toBool())
        return ApiAnswer{std::move(answer), std::move(raw)};

    // A null message counts as none, so the next best text is shown.
    const QString message = json::optionalText(answer, QLatin1String("message"))
                                .value_or(json::optionalText(answer, QLatin1String("error"))
                                              .value_or(QStringLiteral("Error %1").arg(status)));
    const QString code = json::optionalText(answer, QLatin1String("code")).value_or(QString());
    throw ApiException(message, status, code, answer);
}
