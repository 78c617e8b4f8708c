/*
 * Picks the service's base URL and refuses an unfit one. The sources are laid over one another,
 * each replacing the one before, and the winner is trimmed, closed with a slash and checked. The
 * caller gets a URL or an error text, not both.
 */
#include "api/service_url.h"

#include <QHostAddress>

QString serviceUrlProblem(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The service URL \"%1\" is not a valid URL.").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        QHostAddress address;
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (address.setAddress(host) && address.isLoopback()))
            return {};
        return QStringLiteral("The service URL \"%1\" must use https (plain http is allowed only "
                              "for a loopback address).")
            .arg(url.toString());
    }
    return QStringLiteral("The service URL \"%1\" must use https.").arg(url.toString());
}

ServiceUrlChoice chooseServiceUrl(const QStringList& arguments, const QProcessEnvironment& env,
                                  const QString& buildDefault) {
    QString text = buildDefault;
    if (env.contains(QStringLiteral("TAVOVPN_SERVICE_URL")))
        text = env.value(QStringLiteral("TAVOVPN_SERVICE_URL"));
    // The last occurrence wins; a final `--service-url` with no value after it is ignored.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--service-url") && i + 1 < arguments.size())
            text = arguments.at(i + 1);
        else if (a.startsWith(QLatin1String("--service-url=")))
            text = a.mid(int(qstrlen("--service-url=")));
    }
    text = text.trimmed();
    // QUrl resolves a relative name by replacing what follows the last slash: `vpn` against `/api`
    // gives `/vpn`, against `/api/` it gives `/api/vpn`.
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    QUrl url(text, QUrl::StrictMode);
    ServiceUrlChoice choice;
    choice.error = serviceUrlProblem(url);
    if (choice.error.isEmpty())
        choice.url = url;
    return choice;
}
