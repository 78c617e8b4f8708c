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

    // True when a browser took the address.
    Q_INVOKABLE bool open(const QString& url);
    Q_INVOKABLE void copy(const QString& text) { toClipboard(text); }
    static void toClipboard(const QString& text);

    // How an address reaches the browser (QDesktopServices); tests replace it.
    static std::function<bool(const QUrl&)> opener;

signals:
    // No browser opened `url`: the window shows it with a copy button.
    void unopened(const QString& url);
};
