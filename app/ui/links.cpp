#include "links.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

std::function<bool(const QUrl&)> Links::opener = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

bool Links::open(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        emit unopened(url, false);
        return false;
    }
    if (opener && opener(parsed))
        return true;
    emit unopened(parsed.toString(QUrl::FullyEncoded), true);
    return false;
}

void Links::toClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
