#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

struct ServiceUrlChoice {
    QUrl url;      // valid and ending in "/" when error is empty
    QString error; // why the chosen URL was refused
};

// The service base URL: "--service-url URL" on the command line, else the
// TAVOVPN_SERVICE_URL environment variable, else the build's default. The token
// travels with every call, so plain http is accepted only for a loopback host.
ServiceUrlChoice chooseServiceUrl(const QStringList& arguments, const QProcessEnvironment& env,
                                  const QString& buildDefault);

// The same check on its own.
QString serviceUrlProblem(const QUrl& url);
