#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// Web pages the client opens in the browser. Only http and https addresses are opened
// (some come from the service); when no browser opens, the window offers the address.
class Links : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // True when a browser took the address. `url` is the encoded form (as
    // QUrl::FullyEncoded gives it): a decoded one is not the same address once it holds
    // spaces, "&" or "#". Every false answer shows the window's fallback.
    Q_INVOKABLE bool open(const QString& url);
    Q_INVOKABLE void copy(const QString& text) { toClipboard(text); }
    static void toClipboard(const QString& text);

    // How an address reaches the browser (QDesktopServices); tests replace it.
    static std::function<bool(const QUrl&)> opener;

signals:
    // `url` was not opened: the window shows it with a copy button. `webAddress` is false
    // when it was refused (not an http or https address with a host), true when no browser
    // took it.
    void unopened(const QString& url, bool webAddress);
};
